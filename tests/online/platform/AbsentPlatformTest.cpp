// The platform of a machine without an online service, and the call-result and callback holders
// a provider keeps its pending platform calls in.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/online/platform/AbsentPlatform.h"

namespace qv {
namespace {

// The absent platform is one shared object. The three calls without a result check merely that
// they return when nothing was started; the interfaces must be null so that a provider can tell
// they are missing.
TEST(AbsentPlatformTest, NothingRunsAndNoInterfaceIsAvailable) {
  AbsentPlatform& platform = GetAbsentPlatform();
  EXPECT_EQ(&platform, &GetAbsentPlatform());
  EXPECT_FALSE(platform.Init());
  EXPECT_FALSE(platform.IsRunning());
  EXPECT_FALSE(platform.IsClientPresent());
  EXPECT_FALSE(platform.InitGameServer(GameServerParams{}));
  platform.RunCallbacks();
  platform.Shutdown();
  platform.ShutdownGameServer();

  EXPECT_EQ(platform.User(), nullptr);
  EXPECT_EQ(platform.Friends(), nullptr);
  EXPECT_EQ(platform.Utils(), nullptr);
  EXPECT_EQ(platform.Apps(), nullptr);
  EXPECT_EQ(platform.UserStats(), nullptr);
  EXPECT_EQ(platform.Matchmaking(), nullptr);
  EXPECT_EQ(platform.ServerBrowser(), nullptr);
  EXPECT_EQ(platform.Networking(), nullptr);
  EXPECT_EQ(platform.RemoteStorage(), nullptr);
  EXPECT_EQ(platform.GameServer(), nullptr);
}

// Keeps registrations as a platform would and delivers results the way RunCallbacks does: the
// registration of a call result ends before its handler runs.
class ScriptedPlatform final : public AbsentPlatform {
 public:
  void RegisterCallback(PlatformCallback* callback) override { callbacks.push_back(callback); }
  void UnregisterCallback(PlatformCallback* callback) override { std::erase(callbacks, callback); }
  void RegisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) override {
    calls[handle] = result;
  }
  // Notes the handle as well, so a test can tell a call that was dropped from one that completed.
  void UnregisterCallResult(PlatformCallResult*, PlatformCallHandle handle) override {
    calls.erase(handle);
    dropped.push_back(handle);
  }

  // Erases the entry before running the receiver, so a handler that starts a new call doesn't have
  // it erased afterwards. An unknown or dropped handle is ignored.
  template <typename Result>
  void Complete(PlatformCallHandle handle, const Result& result, bool ioFailure) {
    auto it = calls.find(handle);
    if (it == calls.end()) return;
    PlatformCallResult* receiver = it->second;
    calls.erase(it);
    receiver->Run(&result, sizeof(result), ioFailure, handle);
  }

  // Walks a copy of the list, since a handler may register or unregister while it runs. Passing a
  // smaller size plays a notification cut short.
  template <typename Notification>
  void Notify(const Notification& notification, uint32_t size = sizeof(Notification)) {
    for (PlatformCallback* callback : std::vector<PlatformCallback*>(callbacks)) {
      if (callback->GetId() == Notification::kId) callback->Run(&notification, size);
    }
  }

  std::vector<PlatformCallback*> callbacks;
  std::map<PlatformCallHandle, PlatformCallResult*> calls;
  std::vector<PlatformCallHandle> dropped;
};

struct LobbyOwner {
  void OnCreated(const LobbyCreatedResult& result, bool ioFailure) {
    pendingInHandler = created.IsPending();
    seen.push_back({result.lobby.low, ioFailure});
  }
  void OnChat(const LobbyChatMessage& message) { chats.push_back(message.entryIndex); }

  struct Seen {
    uint32_t lobby;
    bool ioFailure;
    bool operator==(const Seen&) const = default;
  };
  TPlatformCallResult<LobbyOwner, LobbyCreatedResult> created;
  // Bound to this object's address, so an owner must stay where it was built.
  TPlatformCallback<LobbyOwner, LobbyChatMessage> chat{this, &LobbyOwner::OnChat};
  // Starts true, so finding false afterwards proves that the handler ran and saw its call already
  // cleared.
  bool pendingInHandler = true;
  std::vector<Seen> seen;
  std::vector<uint32_t> chats;
};

// Follows one holder through a replaced call, a success, an input/output failure, a call that was
// never made and its own destruction. Of lobbies 70, 80 and 90 just 80 reaches the handler; the
// failed call arrives as lobby 0 with the failure flag.
TEST(PlatformCallResultTest, OneCallAtATimeClearedBeforeItsHandler) {
  // Declared before the owner so that it is destroyed after it: a holder still waiting at the end
  // unregisters from a live platform.
  ScriptedPlatform platform;
  LobbyOwner owner;

  owner.created.Set(platform, 7, &owner, &LobbyOwner::OnCreated);
  owner.created.Set(platform, 8, &owner, &LobbyOwner::OnCreated);  // drops call 7
  EXPECT_EQ(platform.dropped, std::vector<PlatformCallHandle>{7});
  platform.Complete(7, LobbyCreatedResult{PlatformResult::kOk, OnlineId{70, 0}},
                    false);  // no longer waited for
  EXPECT_TRUE(owner.seen.empty());

  platform.Complete(8, LobbyCreatedResult{PlatformResult::kOk, OnlineId{80, 0}}, false);
  EXPECT_FALSE(owner.pendingInHandler);
  EXPECT_FALSE(owner.created.IsPending());

  // An input/output failure hands over an empty result.
  owner.created.Set(platform, 9, &owner, &LobbyOwner::OnCreated);
  // The platform passes lobby 90 along with the failure, and the expected {0, true} shows that the
  // holder doesn't hand it on.
  platform.Complete(9, LobbyCreatedResult{PlatformResult::kOk, OnlineId{90, 0}}, true);
  // A call that could not be made (handle 0) waits for nothing.
  owner.created.Set(platform, kInvalidPlatformCall, &owner, &LobbyOwner::OnCreated);
  EXPECT_FALSE(owner.created.IsPending());
  EXPECT_TRUE(platform.calls.empty());

  const std::vector<LobbyOwner::Seen> expected = {{80, false}, {0, true}};
  EXPECT_EQ(owner.seen, expected);

  // Destroying the holder drops the call it waits for.
  {
    // Ends with this scope while call 10 is pending; its destructor has to unregister, or the
    // platform would keep a dangling pointer.
    TPlatformCallResult<LobbyOwner, LobbyCreatedResult> pending;
    pending.Set(platform, 10, &owner, &LobbyOwner::OnCreated);
  }
  EXPECT_TRUE(platform.calls.empty());
}

// Four notifications are sent but only entry 3 arrives: entry 4 is cut to 4 bytes, the invite is
// of another kind, and entry 5 comes after Unregister.
TEST(PlatformCallbackTest, DeliversItsOwnKindWhileRegistered) {
  ScriptedPlatform platform;
  LobbyOwner owner;
  owner.chat.Register(platform);
  platform.Notify(LobbyChatMessage{{}, {}, ChatEntryType::kChatMessage, 3});
  platform.Notify(LobbyChatMessage{{}, {}, ChatEntryType::kChatMessage, 4}, 4);  // too short to read
  platform.Notify(LobbyInvite{});
  owner.chat.Unregister();
  platform.Notify(LobbyChatMessage{{}, {}, ChatEntryType::kChatMessage, 5});
  EXPECT_EQ(owner.chats, std::vector<uint32_t>{3});
  EXPECT_TRUE(platform.callbacks.empty());
}

}  // namespace
}  // namespace qv
