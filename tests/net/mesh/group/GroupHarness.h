// Net groups of several users in one process: each is its own user of one local universe, its
// packets carried over one simulated network, on one virtual clock, and everything is ticked in
// lockstep (every group's Update, every service's Update, then the state machines).
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/net/environment/SeededRandom.h"
#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/mesh/Mesh.h"
#include "engine/net/mesh/group/NetGroup.h"
#include "engine/net/netmessage/NetMessage.h"
#include "tests/online/universeusers/UniverseTestUsers.h"

namespace qv::test {

// Game messages in these tests: a 16-bit value.
inline CNetMessageRead* MakeGameMessage(uint32_t value) {
  CNetMessageWrite* write = CNetMessageWritePlain::Make();
  write->AddRef();
  write->WriteBits(value, 16);
  CNetMessageRead* read = write->CreateReadMessage();
  write->Release();
  return read;
}

struct GroupEvents final : public INetGroupListener {
  struct Joined {
    bool success;
    uint32_t reason;
    uint8_t detail;
  };
  struct Ended {
    uint32_t reason;
    uint8_t detail;
  };
  struct Left {
    uint64_t player;
    uint32_t reason;
  };
  struct Message {
    uint32_t id;
    uint64_t sender;
    uint32_t value;
  };
  std::vector<bool> created;
  std::vector<Joined> joined;
  std::vector<Ended> ended;
  std::vector<uint64_t> memberJoined;
  std::vector<Left> memberLeft;
  std::vector<Message> messages;
  int locked = 0;
  int unlocked = 0;
  struct Invitation {
    uint64_t invitee;
    bool sent;
  };
  std::vector<Invitation> invitations;

  void OnSessionCreated(bool success) override { created.push_back(success); }
  void OnSessionJoined(bool success, uint32_t reason, uint8_t detail) override {
    joined.push_back({success, reason, detail});
  }
  void OnSessionEnded(uint32_t reason, uint8_t detail) override { ended.push_back({reason, detail}); }
  void OnMemberJoined(OnlinePlayerId player) override {
    memberJoined.push_back(player.GetPlatformUser().ToU64());
  }
  void OnMemberLeft(OnlinePlayerId player, uint32_t reason, uint8_t) override {
    memberLeft.push_back({player.GetPlatformUser().ToU64(), reason});
  }
  void OnMessage(CNetMessageRead* message, uint32_t id, OnlinePlayerId sender) override {
    messages.push_back({id, sender.GetPlatformUser().ToU64(), message->ReadBits(16)});
  }
  void OnLocked() override { ++locked; }
  void OnUnlocked() override { ++unlocked; }
  void OnInvitationSent(OnlinePlayerId invitee, bool sent) override {
    invitations.push_back({invitee.GetPlatformUser().ToU64(), sent});
  }
};

class CGroupHarness {
 public:
  explicit CGroupHarness(uint64_t seed = 1)
      : clock_(1000), sleeper_(clock_), random_(seed), network_(clock_, seed), online_(network_, clock_) {}
  ~CGroupHarness() {
    // Groups and meshes first: they hold on to their services.
    for (auto& user : users_) {
      user->group.reset();
      user->mesh.reset();
    }
    users_.clear();
  }

  struct User {
    std::unique_ptr<CUniverseTestUser> service;
    MeshEnvironment environment;
    std::unique_ptr<CNetGroup> group;
    // A bare mesh of this user instead of a group (a node that speaks the mesh but is no member).
    std::unique_ptr<INetMesh> mesh;
    GroupEvents events;
    std::unique_ptr<CTestSearchResult> searchResult;

    uint64_t Id() const { return service->GetLocalUserId().ToU64(); }
    OnlinePlayerId Player() const { return OnlinePlayerId::ForPlatformUser(service->GetLocalUserId()); }
    uint8_t Node() const {
      INetMesh* m = group != nullptr ? group->GetMesh() : mesh.get();
      return m != nullptr ? m->GetLocalNodeId() : kMeshNoNode;
    }
  };

  // A user with a service and an idle group (or, with `bare`, no group).
  User& Add(bool bare = false) {
    auto user = std::make_unique<User>();
    user->service = std::make_unique<CUniverseTestUser>(online_);
    user->environment.transport.net = NetEnvironment{&clock_, &sleeper_, &random_, &network_};
    user->environment.transport.online = user->service->Online();
    if (!bare) {
      user->group = std::make_unique<CNetGroup>(user->environment);
      user->group->SetListener(&user->events);
    }
    users_.push_back(std::move(user));
    return *users_.back();
  }
  User& operator[](size_t i) { return *users_[i]; }

  CTestSessionSettings& Settings() { return settings_; }
  bool Create(User& user) { return user.group->CreateSession(&settings_); }
  // The lobby a group holds (0: none).
  static uint32_t LobbyOf(const User& user) { return TestSessionHandle(user.group->GetSession()); }
  uint32_t SessionOf(const User& host) {
    const std::vector<uint32_t> sessions = online_.FindSessionsHostedBy(host.service->GetLocalUserId());
    return sessions.empty() ? 0 : sessions.back();
  }
  bool Join(User& user, const User& host) {
    user.searchResult = std::make_unique<CTestSearchResult>(online_.MakeSearchResult(SessionOf(host)));
    return user.group->JoinSession(user.searchResult.get(), nullptr);
  }
  // A bare mesh of `user` joins the host's group mesh as a group member's mesh would.
  void JoinBare(User& user, const User& host) {
    user.mesh.reset(CreateNetMesh(kNetGroupConnectionFlags, kNetGroupChannel, user.environment));
    user.mesh->Join(MeshAddress::FromU64(host.Id()), kNetGroupPort, nullptr, false, kNetGroupMeshId);
  }

  void Step(uint32_t ms = 10) {
    for (size_t i = 0; i < users_.size(); ++i) {
      if (users_[i]->group != nullptr) users_[i]->group->Update();
      if (users_[i]->mesh != nullptr) users_[i]->mesh->Tick();
    }
    for (size_t i = 0; i < users_.size(); ++i) users_[i]->service->Update();
    UpdateNetStateMachines();
    clock_.Advance(ms);
  }
  void RunFor(uint32_t totalMs, uint32_t stepMs = 10) {
    for (uint32_t t = 0; t < totalMs; t += stepMs) Step(stepMs);
  }
  template <class Done>
  bool RunUntil(Done done, uint32_t limitMs = 60000, uint32_t stepMs = 10) {
    for (uint32_t t = 0; t < limitMs; t += stepMs) {
      if (done()) return true;
      Step(stepMs);
    }
    return done();
  }

  // Hosts a group on the first user and joins every other one, one after the other; true when
  // every group is in session.
  bool FormGroup(size_t count) {
    while (users_.size() < count) Add();
    if (!Create(*users_[0])) return false;
    if (!RunUntil([&] {
          return users_[0]->group->IsInSession() && users_[0]->group->GetState() == kNetGroupInSession;
        }))
      return false;
    for (size_t i = 1; i < count; ++i) {
      if (!Join(*users_[i], *users_[0])) return false;
      if (!RunUntil([&] { return users_[i]->group->GetState() == kNetGroupInSession; })) return false;
    }
    // Let the announcements and answers settle.
    RunFor(1000);
    return true;
  }

  CSimulatedNetwork& Network() { return network_; }
  CUniverseTestNetwork& Online() { return online_; }

 private:
  CVirtualClock clock_;
  CVirtualSleeper sleeper_;
  CSeededRandom random_;
  CSimulatedNetwork network_;
  CUniverseTestNetwork online_;
  CTestSessionSettings settings_{8, true};
  std::vector<std::unique_ptr<User>> users_;
};

}  // namespace qv::test
