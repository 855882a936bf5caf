#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/net/mesh/group/GroupMessages.h"
#include "tests/net/mesh/group/GroupHarness.h"

namespace qv::test {
namespace {

// Every group in session holds one member per node, each with the identity of the user whose
// node it is, and no member twice.
void ExpectOneMemberPerNode(CGroupHarness& h, size_t users) {
  std::map<uint8_t, uint64_t> expected;
  for (size_t i = 0; i < users; ++i) expected[h[i].Node()] = h[i].Id();
  ASSERT_EQ(expected.size(), users) << "node ids are unique";
  for (size_t i = 0; i < users; ++i) {
    const std::vector<MemberRef> members = h[i].group->GetMembers().Snapshot();
    std::map<uint8_t, uint64_t> seen;
    for (const MemberRef& member : members) {
      EXPECT_TRUE(seen.emplace(member->node, member->player.GetPlatformUser().ToU64()).second)
          << "user " << i << " holds node " << int{member->node} << " twice";
    }
    EXPECT_EQ(seen, expected) << "user " << i;
  }
}

size_t Count(const std::vector<uint64_t>& ids, uint64_t id) { return std::count(ids.begin(), ids.end(), id); }

TEST(NetGroup, CreateJoinAndExchangeMembers) {
  CGroupHarness h;
  ASSERT_TRUE(h.FormGroup(3));
  // Two more join at once.
  h.Add();
  h.Add();
  ASSERT_TRUE(h.Join(h[3], h[0]));
  ASSERT_TRUE(h.Join(h[4], h[0]));
  ASSERT_TRUE(h.RunUntil([&] {
    return h[3].group->GetState() == kNetGroupInSession && h[4].group->GetState() == kNetGroupInSession;
  }));
  h.RunFor(1000);

  EXPECT_EQ(h[0].events.created, std::vector<bool>{true});
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(h[i].group->IsInSession()) << i;
    EXPECT_EQ(h[i].group->IsHost(), i == 0);
    EXPECT_EQ(h[i].group->GetLocalPlayer().GetPlatformUser().ToU64(), h[i].Id()) << i;
    if (i > 0) {
      ASSERT_EQ(h[i].events.joined.size(), 1u) << i;
      EXPECT_TRUE(h[i].events.joined[0].success);
    }
    // Everyone else joined this user's group exactly once, and nobody reported itself.
    for (size_t j = 0; j < 5; ++j)
      EXPECT_EQ(Count(h[i].events.memberJoined, h[j].Id()), i == j ? 0u : 1u) << i << j;
  }
  ExpectOneMemberPerNode(h, 5);

  // A node announcing itself again adds nothing anywhere.
  CNetMessageRead* again = MakeGroupIdentityMessage(kGroupAnnounce, h[2].Player());
  ASSERT_TRUE(h[2].group->GetMesh()->SendToOthers(again, true, false, false));
  again->Release();
  h.RunFor(1000);
  ExpectOneMemberPerNode(h, 5);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Count(h[i].events.memberJoined, h[2].Id()), i == 2 ? 0u : 1u) << i;
}

enum class Stage { kIdle, kCreating, kJoining, kInSession, kEnding };

TEST(NetGroup, LeaveEndsWithTheKindOfTheStepItInterrupts) {
  struct Case {
    Stage stage;
    bool leaves;
    // Expected report on the leaving user once torn down.
    int created;  // -1 none, else the success value
    int joined;
    int ended;  // number of OnSessionEnded
  };
  const Case cases[] = {
      {Stage::kIdle, false, -1, -1, 0},  {Stage::kCreating, true, 0, -1, 0},
      {Stage::kJoining, true, -1, 0, 0}, {Stage::kInSession, true, -1, 1, 1},
      {Stage::kEnding, false, -1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stage));
    CGroupHarness h;
    h.Add();
    CGroupHarness::User& user = h.Add();
    switch (c.stage) {
      case Stage::kIdle:
        break;
      case Stage::kCreating:
        ASSERT_TRUE(h.Create(h[1]));
        break;
      case Stage::kJoining:
        ASSERT_TRUE(h.FormGroup(1));
        ASSERT_TRUE(h.Join(user, h[0]));
        break;
      case Stage::kInSession:
        ASSERT_TRUE(h.FormGroup(2));
        break;
      case Stage::kEnding:
        ASSERT_TRUE(h.FormGroup(2));
        ASSERT_TRUE(user.group->Leave());
        break;
    }
    const uint32_t stateBefore = user.group->GetState();
    EXPECT_EQ(user.group->Leave(), c.leaves) << "state " << stateBefore;
    ASSERT_TRUE(h.RunUntil([&] { return user.group->IsIdle(); }));
    h.RunFor(500);
    EXPECT_EQ(user.group->GetMesh(), nullptr);
    if (c.created < 0) {
      EXPECT_TRUE(user.events.created.empty());
    } else {
      EXPECT_EQ(user.events.created, std::vector<bool>{c.created != 0});
    }
    if (c.joined < 0) {
      EXPECT_TRUE(user.events.joined.empty());
    } else {
      ASSERT_EQ(user.events.joined.size(), 1u);
      EXPECT_EQ(user.events.joined[0].success, c.joined != 0);
    }
    EXPECT_EQ(user.events.ended.size(), static_cast<size_t>(c.ended));
    // Nothing of the session is left behind: the user is in no lobby any more.
    if (c.stage != Stage::kIdle) {
      const uint32_t session = h.SessionOf(h[0]);
      const TestSession* lobby = session != 0 ? h.Online().FindSession(session) : nullptr;
      if (lobby != nullptr) {
        EXPECT_EQ(std::count_if(lobby->members.begin(), lobby->members.end(),
                                [&](const OnlineId& id) { return id.ToU64() == user.Id(); }),
                  0);
      }
      // The host of an untouched group keeps only itself.
      if (c.stage == Stage::kJoining) {
        EXPECT_EQ(h[0].group->GetMembers().Count(), 1u);
      }
    }
  }
}

TEST(NetGroup, RefusedAndFailedProviderRequestsEndWithTheStepsKind) {
  // Creating and joining are queued whatever the provider will say: a provider that refuses them
  // answers with a null record. The registration is refused by the facade itself (the provider's
  // sign-in state 0). A platform without peer-to-peer networking (kCount: the provider closed)
  // has the join refused before it starts.
  struct Case {
    bool creating;
    TestSessionRequest request;
    bool refuse;  // else: the completion reports failure
    bool callResult;
  };
  const Case cases[] = {
      {true, TestSessionRequest::kCreateSession, true, true},
      {true, TestSessionRequest::kCreateSession, false, true},
      {true, TestSessionRequest::kAddLocalUser, true, true},
      {true, TestSessionRequest::kAddLocalUser, false, true},
      {false, TestSessionRequest::kJoinSearchResult, true, true},
      {false, TestSessionRequest::kJoinSearchResult, false, true},
      {false, TestSessionRequest::kAddLocalUser, true, true},
      {false, TestSessionRequest::kAddLocalUser, false, true},
      {false, TestSessionRequest::kCount, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "creating " << c.creating << " request " << static_cast<int>(c.request)
                                    << " refuse " << c.refuse);
    CGroupHarness h;
    if (!c.creating) {
      ASSERT_TRUE(h.FormGroup(1));
    }
    CGroupHarness::User& user = h.Add();
    if (c.request == TestSessionRequest::kCount) {
      user.service->Close();
    } else if (c.refuse) {
      user.service->SetRefuse(c.request, true);
    } else {
      user.service->SetFail(c.request, true);
    }
    EXPECT_EQ(c.creating ? h.Create(user) : h.Join(user, h[0]), c.callResult);
    ASSERT_TRUE(h.RunUntil([&] { return user.group->IsIdle(); }));
    h.RunFor(2000);
    EXPECT_TRUE(user.group->IsIdle());
    if (c.creating) {
      EXPECT_EQ(user.events.created, std::vector<bool>{false});
      EXPECT_TRUE(user.events.joined.empty());
    } else if (!c.callResult) {
      // A join that never started reports nothing.
      EXPECT_TRUE(user.events.joined.empty());
    } else {
      ASSERT_EQ(user.events.joined.size(), 1u);
      EXPECT_FALSE(user.events.joined[0].success);
      EXPECT_EQ(user.events.joined[0].reason, 0u);
    }
    if (!c.creating) {
      EXPECT_EQ(h[0].group->GetMembers().Count(), 1u) << "the failed joiner is no member";
      EXPECT_TRUE(h[0].events.memberJoined.empty());
    }
  }
}

TEST(NetGroup, LockedGroupRefusesJoinsAndOnlyAnUnlockedHostLocks) {
  CGroupHarness h;
  ASSERT_TRUE(h.FormGroup(2));
  CGroupHarness::User& host = h[0];
  CGroupHarness::User& member = h[1];

  EXPECT_FALSE(member.group->Lock()) << "not the host";
  EXPECT_FALSE(member.group->Unlock());
  EXPECT_FALSE(host.group->Unlock()) << "not locked";
  h.RunFor(500);
  EXPECT_EQ(member.events.locked + member.events.unlocked, 0) << "a refused call sends nothing";

  EXPECT_TRUE(host.group->Lock());
  EXPECT_TRUE(host.group->IsLocked());
  EXPECT_EQ(host.events.locked, 1);
  EXPECT_FALSE(host.group->Lock()) << "already locked";
  EXPECT_FALSE(host.group->SetOpen(false)) << "the open flag waits for the unlock";
  ASSERT_TRUE(h.RunUntil([&] { return member.group->IsLocked(); }));
  h.RunFor(500);
  EXPECT_EQ(member.events.locked, 1) << "one lock sent, however often it was asked";

  CGroupHarness::User& late = h.Add();
  ASSERT_TRUE(h.Join(late, host));
  ASSERT_TRUE(h.RunUntil([&] { return !late.events.joined.empty(); }));
  EXPECT_FALSE(late.events.joined[0].success);
  EXPECT_EQ(late.events.joined[0].reason, uint32_t{kMeshEndJoinRefused});
  EXPECT_EQ(late.events.joined[0].detail, 0);
  EXPECT_EQ(host.group->GetMembers().Count(), 2u);

  EXPECT_TRUE(host.group->Unlock());
  ASSERT_TRUE(h.RunUntil([&] { return !member.group->IsLocked(); }));
  EXPECT_EQ(member.events.unlocked, 1);
  ASSERT_TRUE(h.RunUntil([&] { return late.group->IsIdle(); }));
  ASSERT_TRUE(h.Join(late, host));
  ASSERT_TRUE(h.RunUntil([&] { return late.group->GetState() == kNetGroupInSession; }));
  h.RunFor(1000);
  ExpectOneMemberPerNode(h, 3);

  // The open flag travels from the host; members keep the host's value.
  EXPECT_TRUE(host.group->SetOpen(false));
  ASSERT_TRUE(h.RunUntil([&] { return !member.group->IsOpen() && !late.group->IsOpen(); }));
}

TEST(NetGroup, HostLeavingEndsEveryGroupWithEachMemberReportedLeft) {
  CGroupHarness h;
  ASSERT_TRUE(h.FormGroup(3));
  ASSERT_TRUE(h[0].group->Leave());
  ASSERT_TRUE(
      h.RunUntil([&] { return h[0].group->IsIdle() && h[1].group->IsIdle() && h[2].group->IsIdle(); }));
  h.RunFor(1000);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(h[i].events.ended.size(), 1u);
    EXPECT_TRUE(h[i].events.joined.size() + h[i].events.created.size() == 1u) << "no failure reported";
    EXPECT_EQ(h[i].events.memberLeft.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(std::count_if(h[i].events.memberLeft.begin(), h[i].events.memberLeft.end(),
                              [&](const GroupEvents::Left& left) { return left.player == h[j].Id(); }),
                1)
          << "member " << j;
    }
    EXPECT_EQ(h[i].group->GetMembers().Count(), 0u);
  }
  EXPECT_EQ(h[1].events.ended[0].reason, uint32_t{kMeshEndHostClosed});
  EXPECT_EQ(h[2].events.ended[0].reason, uint32_t{kMeshEndHostClosed});
}

// The service answers an unregistration many frames after it was asked. By then the player may be
// back in the group: the late answer concerns the record that left, never the new one.
TEST(NetGroup, LateUnregistrationKeepsAPlayerWhoCameBack) {
  CGroupHarness h;
  ASSERT_TRUE(h.FormGroup(2));
  CGroupHarness::User& host = h[0];
  CGroupHarness::User& member = h[1];
  host.service->SetHold(TestSessionRequest::kRemoveRemotePlayer, true);
  ASSERT_TRUE(member.group->Leave());
  ASSERT_TRUE(h.RunUntil([&] { return member.group->IsIdle() && host.group->GetMembers().Count() == 1u; }));
  ASSERT_TRUE(h.Join(member, host));
  ASSERT_TRUE(h.RunUntil([&] { return member.group->GetState() == kNetGroupInSession; }));
  h.RunFor(1000);
  ExpectOneMemberPerNode(h, 2);

  host.service->SetHold(TestSessionRequest::kRemoveRemotePlayer, false);
  h.RunFor(500);
  EXPECT_EQ(host.service->GetPendingCompletionCount(), 0u);
  ExpectOneMemberPerNode(h, 2);
  CNetMessageRead* hello = MakeGameMessage(7);
  ASSERT_TRUE(member.group->SendToHost(hello));
  hello->Release();
  h.RunFor(500);
  ASSERT_EQ(host.events.messages.size(), 1u);
  EXPECT_EQ(host.events.messages[0].sender, member.Id());
}

// A game that creates a new group as soon as the last creation ended. The registration it asked
// for in the first session is answered only after the group left that session.
TEST(NetGroup, RegistrationAnsweredAfterLeaveDoesNotSpoilTheNextCreation) {
  struct Retrying final : INetGroupListener {
    CNetGroup* group = nullptr;
    ISessionSettingsSource* settings = nullptr;
    std::vector<bool> created;
    bool retried = false;
    void OnSessionCreated(bool success) override {
      created.push_back(success);
      if (!success && !retried) {
        retried = true;
        EXPECT_TRUE(group->CreateSession(settings));
      }
    }
  };
  Retrying events;  // outlives the group
  CGroupHarness h;
  CGroupHarness::User& user = h.Add();
  events.group = user.group.get();
  events.settings = &h.Settings();
  user.group->SetListener(&events);
  user.service->SetHold(TestSessionRequest::kAddLocalUser, true);
  ASSERT_TRUE(h.Create(user));
  ASSERT_TRUE(h.RunUntil([&] { return user.group->GetSession() != nullptr; }));
  ASSERT_TRUE(user.group->Leave());
  h.RunFor(1000);
  user.service->SetHold(TestSessionRequest::kAddLocalUser, false);
  ASSERT_TRUE(h.RunUntil([&] { return events.created.size() == 2u; }));
  h.RunFor(500);
  EXPECT_EQ(events.created, (std::vector<bool>{false, true}));
  ASSERT_EQ(user.group->GetState(), uint32_t{kNetGroupInSession});
  const TestSession* lobby = h.Online().FindSession(CGroupHarness::LobbyOf(user));
  ASSERT_NE(lobby, nullptr);
  EXPECT_TRUE(lobby->host.Equals(user.service->GetLocalUserId()));
  EXPECT_EQ(lobby->registered.size(), 1u) << "the local user registered in the new session";
  EXPECT_EQ(h.Online().FindSessionsHostedBy(user.service->GetLocalUserId()).size(), 1u)
      << "the first session was ended";
}

// The user's online service shuts down under the group (the user signed out, the platform went
// away). What it had taken on still gets its answer, and the group gets back to idle with the
// end of the step it was in.
TEST(NetGroup, ServiceShuttingDownUnderTheGroupLetsItEnd) {
  enum class Stage { kCreating, kJoining, kInSession };
  for (Stage stage : {Stage::kCreating, Stage::kJoining, Stage::kInSession}) {
    SCOPED_TRACE(static_cast<int>(stage));
    CGroupHarness h;
    CGroupHarness::User* user = nullptr;
    switch (stage) {
      case Stage::kCreating:
        user = &h.Add();
        ASSERT_TRUE(h.Create(*user));
        break;
      case Stage::kJoining:
        ASSERT_TRUE(h.FormGroup(1));
        user = &h.Add();
        ASSERT_TRUE(h.Join(*user, h[0]));
        break;
      case Stage::kInSession:
        ASSERT_TRUE(h.FormGroup(2));
        user = &h[1];
        break;
    }
    user->service->Close();
    if (stage == Stage::kInSession) {
      ASSERT_TRUE(user->group->Leave());
    }
    if (!h.RunUntil([&] { return user->group->IsIdle(); })) {
      ADD_FAILURE() << "the group never got back to idle";
      continue;
    }
    EXPECT_EQ(user->events.created,
              stage == Stage::kCreating ? std::vector<bool>{false} : std::vector<bool>{});
    if (stage == Stage::kJoining) {
      ASSERT_EQ(user->events.joined.size(), 1u);
      EXPECT_FALSE(user->events.joined[0].success);
    }
    EXPECT_EQ(user->events.ended.size(), stage == Stage::kInSession ? 1u : 0u);
    EXPECT_EQ(user->service->GetPendingCompletionCount(), 0u);
  }
}

TEST(NetGroup, GameMessagesCarryTheSendersIdentity) {
  CGroupHarness h;
  ASSERT_TRUE(h.FormGroup(3));
  auto send = [&](bool sent) { ASSERT_TRUE(sent); };
  CNetMessageRead* toAll = MakeGameMessage(1);
  CNetMessageRead* toHost = MakeGameMessage(2);
  CNetMessageRead* toPlayer = MakeGameMessage(3);
  send(h[0].group->SendToAll(toAll));
  send(h[1].group->SendToHost(toHost));
  send(h[0].group->SendToPlayer(toPlayer, h[2].Player()));
  toAll->Release();
  toHost->Release();
  toPlayer->Release();
  h.RunFor(1000);

  using M = GroupEvents::Message;
  auto has = [](const std::vector<M>& messages, uint64_t sender, uint32_t value) {
    return std::count_if(messages.begin(), messages.end(), [&](const M& m) {
      return m.id == kMeshMessagePrefixed && m.sender == sender && m.value == value;
    });
  };
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(has(h[i].events.messages, h[0].Id(), 1), 1) << "to all reaches " << i;
  EXPECT_EQ(has(h[0].events.messages, h[1].Id(), 2), 1);
  EXPECT_EQ(has(h[2].events.messages, h[0].Id(), 3), 1);
  EXPECT_EQ(h[0].events.messages.size(), 2u);
  EXPECT_EQ(h[1].events.messages.size(), 1u);
  EXPECT_EQ(h[2].events.messages.size(), 2u);
}

// A node in the group's mesh that is no member (a bare mesh of its own user) sends what a member
// could: only what it may claim is taken.
TEST(NetGroup, ForgedClaimsFromANodeAreDropped) {
  CGroupHarness h;
  ASSERT_TRUE(h.FormGroup(3));
  CGroupHarness::User& intruder = h.Add(true);
  h.JoinBare(intruder, h[0]);
  ASSERT_TRUE(h.RunUntil([&] { return intruder.mesh->GetState() == kMeshConnected; }));
  h.RunFor(1000);

  auto sendToOthers = [&](CNetMessageRead* message, bool prefix) {
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(intruder.mesh->SendToOthers(message, true, prefix, false));
    message->Release();
  };
  // The intruder's own platform id, under a kind that is not the platform's or with the valid
  // flag clear: neither is an identity the platform vouches for.
  auto ownIdOfKind = [&](uint32_t kind) {
    OnlinePlayerId player = intruder.Player();
    player.kind = kind;
    return player;
  };
  OnlinePlayerId ownIdInvalid = intruder.Player();
  ownIdInvalid.valid = 0;
  const struct {
    const char* what;
    CNetMessageRead* message;
    bool prefix;
  } forged[] = {
      {"lock from a node that is not the host", MakeGroupFlagMessage(kGroupLock, true), false},
      {"open flag from a node that is not the host", MakeGroupFlagMessage(kGroupOpen, false), false},
      {"announcement naming another player", MakeGroupIdentityMessage(kGroupAnnounce, h[1].Player()), false},
      {"answer naming the host", MakeGroupIdentityMessage(kGroupAnswer, h[0].Player()), false},
      {"announcement with no platform identity", MakeGroupIdentityMessage(kGroupAnnounce, OnlinePlayerId{}),
       false},
      {"answer of another kind carrying its own id", MakeGroupIdentityMessage(kGroupAnswer, ownIdOfKind(9)),
       false},
      {"announcement of its own id flagged invalid", MakeGroupIdentityMessage(kGroupAnnounce, ownIdInvalid),
       false},
      {"game message from a node that is no member", MakeGameMessage(9), true},
  };
  for (const auto& f : forged) {
    SCOPED_TRACE(f.what);
    sendToOthers(f.message, f.prefix);
    h.RunFor(500);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_FALSE(h[i].group->IsLocked()) << i;
      EXPECT_TRUE(h[i].group->IsOpen()) << i;
      EXPECT_EQ(h[i].events.locked, 0) << i;
      EXPECT_EQ(h[i].group->GetMembers().FindByNode(intruder.Node()), nullptr) << i;
      EXPECT_EQ(h[i].group->GetMembers().Count(), 3u) << i;
      EXPECT_TRUE(h[i].events.messages.empty()) << i;
    }
  }

  // Its own identity is taken, and from then on its game messages are its own.
  sendToOthers(MakeGroupIdentityMessage(kGroupAnnounce, intruder.Player()), false);
  sendToOthers(MakeGameMessage(5), true);
  h.RunFor(1000);
  for (size_t i = 0; i < 3; ++i) {
    const CNetGroupMember* member = h[i].group->GetMembers().FindByNode(intruder.Node());
    ASSERT_NE(member, nullptr) << i;
    EXPECT_EQ(member->player.GetPlatformUser().ToU64(), intruder.Id());
    ASSERT_EQ(h[i].events.messages.size(), 1u) << i;
    EXPECT_EQ(h[i].events.messages[0].sender, intruder.Id());
    EXPECT_EQ(h[i].events.messages[0].value, 5u);
  }
}

TEST(NetGroup, InvitationsAndVoiceNeedTheSession) {
  CGroupHarness h;
  ASSERT_TRUE(h.FormGroup(3));
  CGroupHarness::User& outsider = h.Add();
  const OnlinePlayerId invitee = outsider.Player();
  outsider.group->InviteToSession(invitee, u"a", u"b");
  outsider.service->SetVoiceOffered(true);
  outsider.group->EnableSessionVoice();
  h.RunFor(200);
  EXPECT_EQ(outsider.service->GetInvitationCount(), 0u) << "no session, no invitation";
  EXPECT_EQ(outsider.service->GetVoiceEnableCalls(), 0u);

  // The service's answer, sent or not, reaches the group's listener.
  CGroupHarness::User& member = h[1];
  member.group->InviteToSession(invitee, u"a", nullptr);
  h.RunFor(200);
  member.service->SetInvitationsSent(false);
  member.group->InviteToSession(invitee, nullptr, nullptr);
  h.RunFor(200);
  EXPECT_EQ(member.service->GetInvitationCount(), 2u);
  ASSERT_EQ(member.events.invitations.size(), 2u);
  EXPECT_EQ(member.events.invitations[0].invitee, outsider.Id());
  EXPECT_TRUE(member.events.invitations[0].sent);
  EXPECT_FALSE(member.events.invitations[1].sent);

  member.group->EnableSessionVoice();
  EXPECT_EQ(member.service->GetVoiceEnableCalls(), 0u) << "voice not offered";
  member.service->SetVoiceOffered(true);
  member.group->EnableSessionVoice();
  member.group->SetLocalSpeaking();
  EXPECT_EQ(member.service->GetVoiceEnableCalls(), 1u);
  EXPECT_EQ(member.service->GetSpeaking(), 1u);
}

// A group made without a service of its own takes the process's "INetOnlineService.Default" (the
// newest registration). The process's own facade runs over the provider without services, which
// has no peer-to-peer networking: the group refuses to create or join and hears nothing.
TEST(NetGroup, WithoutAServiceOfItsOwnTheGroupTakesTheProcesss) {
  CGroupHarness h;
  CGroupHarness::User& user = h.Add(true);
  MeshEnvironment environment = user.environment;
  environment.transport.online = nullptr;
  {
    const CInterfaceRegistration registration(user.service->Online(), kNetOnlineServiceName);
    CNetGroup group(environment);
    EXPECT_EQ(group.GetOnlineService(), user.service->Online());
  }
  CNetGroup group(environment);
  ASSERT_NE(group.GetOnlineService(), nullptr);
  EXPECT_NE(group.GetOnlineService(), user.service->Online());
  GroupEvents events;
  group.SetListener(&events);
  CTestSearchResult result = h.Online().MakeSearchResult(1);
  EXPECT_FALSE(group.CreateSession(&h.Settings()));
  EXPECT_FALSE(group.JoinSession(&result, nullptr));
  for (int i = 0; i < 10; ++i) {
    group.Update();
    group.GetOnlineService()->Update(IOnlineListener::kAnySide);
  }
  EXPECT_TRUE(group.IsIdle());
  EXPECT_TRUE(events.created.empty() && events.joined.empty());
}

TEST(NetGroup, DestroyedWithRequestsPendingHearsNothing) {
  enum class Pending { kCreate, kRegistration, kJoin, kUnregistration };
  for (Pending pending :
       {Pending::kCreate, Pending::kRegistration, Pending::kJoin, Pending::kUnregistration}) {
    SCOPED_TRACE(static_cast<int>(pending));
    CGroupHarness h;
    if (pending == Pending::kJoin || pending == Pending::kUnregistration) {
      ASSERT_TRUE(h.FormGroup(1));
    }
    CGroupHarness::User& user = h.Add();
    switch (pending) {
      case Pending::kCreate:
        ASSERT_TRUE(h.Create(user));
        break;
      case Pending::kRegistration:
        ASSERT_TRUE(h.Create(user));
        ASSERT_TRUE(h.RunUntil([&] { return user.group->GetSession() != nullptr; }));
        break;
      case Pending::kJoin:
        ASSERT_TRUE(h.Join(user, h[0]));
        break;
      case Pending::kUnregistration:
        ASSERT_TRUE(h.Join(user, h[0]));
        ASSERT_TRUE(h.RunUntil([&] { return user.group->GetState() == kNetGroupInSession; }));
        ASSERT_TRUE(user.group->Leave());
        // Only the group runs, so the unregistrations it asks for once its mesh is idle wait.
        for (int i = 0; i < 10 && user.group->GetMesh()->GetState() != kMeshIdle; ++i) user.group->Update();
        ASSERT_EQ(user.group->GetMesh()->GetState(), uint32_t{kMeshIdle});
        break;
    }
    ASSERT_NE(user.service->GetPendingCompletionCount(), 0u);
    const size_t heard = user.events.created.size() + user.events.joined.size() + user.events.ended.size() +
                         user.events.memberLeft.size();
    user.group.reset();
    // The service's completions for the dead group are dropped (a use after free would stop
    // the sanitizer here).
    h.RunFor(2000);
    EXPECT_EQ(user.service->GetPendingCompletionCount(), 0u);
    EXPECT_EQ(user.events.created.size() + user.events.joined.size() + user.events.ended.size() +
                  user.events.memberLeft.size(),
              heard);
    // What the dead group had created or joined is left, and every record it got released.
    const OnlineId id = user.service->GetLocalUserId();
    EXPECT_TRUE(h.Online().FindSessionsHostedBy(id).empty());
    if (const TestSession* lobby = h.Online().FindSession(h.SessionOf(h[0]))) {
      EXPECT_TRUE(std::none_of(lobby->members.begin(), lobby->members.end(),
                               [&](const OnlineId& member) { return member.Equals(id); }));
    }
    EXPECT_EQ(user.service->Provider().GetLiveRecordCount(), 0u);
  }
}

}  // namespace
}  // namespace qv::test
