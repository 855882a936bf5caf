// The client's pump: what arrives, when, and to whom.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

// Posts items to a user's mailbox, pumps the client on the test's own thread, and then checks what
// the receiver structs recorded. The fixture gives a test a new universe, one user and a client
// that is not signed in yet, so the test calls Init itself before it posts anything it wants
// delivered. Receivers are declared ahead of the callbacks that point at them and so outlive them.
// No test sleeps or starts a thread; the order of Post, RunCallbacks and Unregister alone decides
// the outcome.
struct Recorder {
  std::vector<uint32_t> flags;
  void OnPersona(const PersonaStateChanged& changed) { flags.push_back(changed.changeFlags); }
};

struct TicketWaiter {
  LocalClient* client = nullptr;
  std::vector<std::pair<PlatformResult, bool>> seen;
  // Starts at a value no test expects, so a later check for 0 passes only if the handler ran and
  // stored a count.
  size_t registrationsInHandler = 99;
  void OnTicket(const EncryptedTicketResult& result, bool ioFailure) {
    seen.emplace_back(result.result, ioFailure);
    // Counted inside the handler, since a count taken after the pump could not tell whether the
    // registration went before or after this call.
    registrationsInHandler = client->Dispatch().GetRegistrationCount();
  }
};

class LocalClientPumpTest : public ::testing::Test {
 protected:
  // Keep this order: user_ is created by universe_, and client_ takes both. Destruction runs
  // backwards, so the client goes before its universe.
  LocalUniverse universe_;
  OnlineId user_ = universe_.CreateUser("Ann");
  LocalClient client_{universe_, user_};

  // Only fills the mailbox, under the universe's lock; handlers wait for a later RunCallbacks.
  void Post(OnlineId to, UniverseItem item) {
    universe_.Locked([&](UniverseState&, UniverseContext& context) { context.Post(to, std::move(item)); });
  }
  // Draws a handle without starting a request, so a test can answer it by hand, late, twice or not
  // at all.
  PlatformCallHandle NewHandle() {
    return universe_.Locked([](UniverseState&, UniverseContext& context) { return context.NewCallHandle(); });
  }
};

TEST_F(LocalClientPumpTest, InitNeedsAKnownUserAndAccessorsLiveOnlyBetweenInitAndShutdown) {
  // This id is built by hand and was not created by universe_, so Init has no user to sign in.
  LocalClient stranger(universe_, OnlineId{77, (1u << 24) | (1u << 20) | 1u});
  EXPECT_FALSE(stranger.Init());
  EXPECT_FALSE(stranger.IsClientPresent());
  EXPECT_TRUE(stranger.IsRunning());

  EXPECT_EQ(client_.User(), nullptr);
  EXPECT_EQ(client_.Friends(), nullptr);
  ASSERT_TRUE(client_.Init());
  EXPECT_TRUE(client_.IsClientPresent());
  EXPECT_NE(client_.User(), nullptr);
  EXPECT_NE(client_.Friends(), nullptr);
  EXPECT_NE(client_.Utils(), nullptr);
  EXPECT_NE(client_.Apps(), nullptr);
  EXPECT_NE(client_.RemoteStorage(), nullptr);
  // Init alone gives no game server, unlike the other accessors.
  EXPECT_EQ(client_.GameServer(), nullptr);
  client_.Shutdown();
  EXPECT_FALSE(client_.IsClientPresent());
  // The list is built after Shutdown, so it holds fresh answers and not pointers kept from before.
  // The casts let one loop check unrelated types.
  for (void* accessor :
       {static_cast<void*>(client_.User()), static_cast<void*>(client_.Friends()),
        static_cast<void*>(client_.Utils()), static_cast<void*>(client_.Apps()),
        static_cast<void*>(client_.RemoteStorage()), static_cast<void*>(client_.GameServer())})
    EXPECT_EQ(accessor, nullptr);
  EXPECT_FALSE(client_.InitGameServer(GameServerParams{}));
}

TEST_F(LocalClientPumpTest, CallbacksArriveOnlyInsideThePumpAndOnlyForTheirId) {
  ASSERT_TRUE(client_.Init());
  Recorder a, b;
  TPlatformCallback<Recorder, PersonaStateChanged> first(&a, &Recorder::OnPersona);
  TPlatformCallback<Recorder, PersonaStateChanged> second(&b, &Recorder::OnPersona);
  first.Register(client_);
  second.Register(client_);
  Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, 1}));
  Post(user_, UniverseItem::Callback(ContentInstalled{5}));  // nobody listens for it
  Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, 2}));
  EXPECT_TRUE(a.flags.empty());
  client_.RunCallbacks();
  // Both receivers get both items in the order they were posted, and the unheard item between them
  // does not stop the pump.
  EXPECT_EQ(a.flags, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(b.flags, (std::vector<uint32_t>{1, 2}));
  client_.RunCallbacks();
  EXPECT_EQ(a.flags.size(), 2u);  // each item once

  second.Unregister();
  // Posted after second left, so only a grows: a ends with 3 while b stays at two entries.
  Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, 3}));
  client_.RunCallbacks();
  EXPECT_EQ(a.flags.back(), 3u);
  EXPECT_EQ(b.flags.size(), 2u);
  first.Unregister();
  EXPECT_EQ(client_.Dispatch().GetRegistrationCount(), 0u);
}

TEST_F(LocalClientPumpTest, CallResultReachesItsHandleOnceAndIsUnregisteredBeforeItsHandler) {
  ASSERT_TRUE(client_.Init());
  TicketWaiter waiter;
  waiter.client = &client_;
  TPlatformCallResult<TicketWaiter, EncryptedTicketResult> result;
  const PlatformCallHandle mine = NewHandle();
  const PlatformCallHandle other = NewHandle();
  EXPECT_NE(mine, kInvalidPlatformCall);
  EXPECT_NE(mine, other);
  // Ties the handler to this one handle; a result for any other handle must not reach it.
  result.Set(client_, mine, &waiter, &TicketWaiter::OnTicket);
  EXPECT_EQ(client_.Dispatch().GetRegistrationCount(), 1u);

  EncryptedTicketResult ok;
  ok.result = PlatformResult::kOk;
  Post(user_, UniverseItem::CallResult(other, ok));  // not waited for: dropped
  Post(user_, UniverseItem::CallResult(mine, ok));
  Post(user_, UniverseItem::CallResult(mine, ok));  // a second answer finds nobody
  client_.RunCallbacks();
  ASSERT_EQ(waiter.seen.size(), 1u);
  EXPECT_EQ(waiter.seen[0].first, PlatformResult::kOk);
  EXPECT_FALSE(waiter.seen[0].second);
  EXPECT_EQ(waiter.registrationsInHandler, 0u);
  EXPECT_FALSE(result.IsPending());

  // An input/output failure reaches the handler as such, with an empty structure.
  const PlatformCallHandle failing = NewHandle();
  // The same object can be set again, because its first call is finished and no longer pending.
  result.Set(client_, failing, &waiter, &TicketWaiter::OnTicket);
  Post(user_, UniverseItem::CallResult(failing, ok, /*ioFailure=*/true));
  client_.RunCallbacks();
  ASSERT_EQ(waiter.seen.size(), 2u);
  // The posted structure said kOk, so kNone shows that its contents were not passed on along with
  // the failure.
  EXPECT_EQ(waiter.seen[1].first, PlatformResult::kNone);
  EXPECT_TRUE(waiter.seen[1].second);
}

// A handler that pumps again, unregisters its neighbour, and registers a newcomer.
struct Meddler {
  LocalClient* client = nullptr;
  TPlatformCallback<Recorder, PersonaStateChanged>* neighbour = nullptr;
  std::vector<uint32_t> flags;
  void OnPersona(const PersonaStateChanged& changed) {
    flags.push_back(changed.changeFlags);
    client->RunCallbacks();  // must not deliver the next item from inside this one
    // Runs for both posted items, so the second time it unregisters a neighbour that is already
    // gone, which must do no harm.
    if (neighbour != nullptr) neighbour->Unregister();
  }
};

TEST_F(LocalClientPumpTest, HandlersMayPumpAndUnregisterWithoutReentrantDelivery) {
  ASSERT_TRUE(client_.Init());
  Recorder late;
  TPlatformCallback<Recorder, PersonaStateChanged> neighbour(&late, &Recorder::OnPersona);
  Meddler meddler;
  meddler.client = &client_;
  meddler.neighbour = &neighbour;
  TPlatformCallback<Meddler, PersonaStateChanged> first(&meddler, &Meddler::OnPersona);
  // The order matters: the meddler registers first, so its handler runs for item 1 before the
  // neighbour's would.
  first.Register(client_);
  neighbour.Register(client_);
  Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, 1}));
  Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, 2}));
  client_.RunCallbacks();
  // The nested pump neither loses nor repeats an item: 1 and 2 are each recorded once.
  EXPECT_EQ(meddler.flags, (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(late.flags.empty());  // unregistered by the handler before its turn
}

struct Quitter {
  LocalClient* client = nullptr;
  int calls = 0;
  void OnPersona(const PersonaStateChanged&) {
    ++calls;
    client->Shutdown();  // from inside the pump: no wait for itself
  }
};

TEST_F(LocalClientPumpTest, AHandlerMayShutTheClientDown) {
  ASSERT_TRUE(client_.Init());
  Quitter quitter{&client_};
  TPlatformCallback<Quitter, PersonaStateChanged> callback(&quitter, &Quitter::OnPersona);
  callback.Register(client_);
  Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, 1}));
  client_.RunCallbacks();
  // The pump returns normally although its handler signed the client out, and the client then
  // looks the same as after a Shutdown from outside.
  EXPECT_EQ(quitter.calls, 1);
  EXPECT_FALSE(client_.IsClientPresent());
  EXPECT_EQ(client_.User(), nullptr);
}

TEST_F(LocalClientPumpTest, ItemsForASignedOutUserAreDropped) {
  Recorder recorder;
  TPlatformCallback<Recorder, PersonaStateChanged> callback(&recorder, &Recorder::OnPersona);
  // Registered before either post, so an empty recorder cannot be put down to a late registration.
  callback.Register(client_);
  Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, 1}));  // before Init
  ASSERT_TRUE(client_.Init());
  client_.RunCallbacks();
  EXPECT_TRUE(recorder.flags.empty());
  Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, 2}));
  // The item is still waiting when the user signs out; signing in again must not bring it back.
  client_.Shutdown();
  ASSERT_TRUE(client_.Init());
  client_.RunCallbacks();
  EXPECT_TRUE(recorder.flags.empty());
}

// A signed-in client that never pumps (a daemon connection whose reader stopped reading, while
// others chat in its lobby) must not grow the universe without bound: its mailbox keeps the
// oldest kMaxMailboxItems items and drops later ones.
TEST_F(LocalClientPumpTest, AClientThatNeverPumpsHoldsABoundedMailbox) {
  ASSERT_TRUE(client_.Init());
  // Goes 10 past the limit and numbers the items from 0, so the front item shows which end was
  // dropped.
  for (uint32_t i = 0; i < kMaxMailboxItems + 10; ++i)
    Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, i}));
  std::vector<UniverseItem> items;
  // Empties the mailbox directly, without the client's pump, so the items themselves can be
  // counted and inspected.
  universe_.TakeItems(user_, items);
  ASSERT_EQ(items.size(), kMaxMailboxItems);
  PersonaStateChanged first{};
  // The payload is plain bytes, so it is copied into a typed structure rather than read through a
  // cast pointer.
  std::memcpy(&first, items.front().payload.data(), sizeof(first));
  EXPECT_EQ(first.changeFlags, 0u);  // the oldest are kept
  // Once taken, the mailbox has room again.
  Post(user_, UniverseItem::Callback(PersonaStateChanged{user_, 7}));
  // Cleared so that the next count covers the new item alone.
  items.clear();
  universe_.TakeItems(user_, items);
  EXPECT_EQ(items.size(), 1u);
}

}  // namespace
}  // namespace qv
