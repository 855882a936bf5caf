// The friends interface of a RemoteClient: persona, presence, friends and overlay by request.
#include <string>

#include "engine/online/local/daemon/client/RemoteInterfaces.h"

namespace qv::remote {
namespace {

using M = DaemonMessage;

// Turns each friends call into one daemon request: the arguments are written in a fixed order, the
// calling thread waits in Call, and the answer is read into locals that become the result. Text,
// Number and Flag cover the common answer shapes; calls with another answer, or with none to read,
// use the connection directly. No answer is cached, so two calls in a row are two round trips and
// may see different states. A call that fails before its answer is read gives the local's starting
// value: false, 0 or a default id.
class RemoteFriends final : public PlatformFriends {
 public:
  // Keeps the connection and leaves the dispatch, since no friends call registers a response for
  // later delivery.
  explicit RemoteFriends(const Link& link) : c_(link.connection) {}

  bool GetPersonaName(char* name, uint32_t capacity) override {
    return Text(M::kGetPersonaName, nullptr, name, capacity);
  }
  PersonaState GetPersonaState() override {
    // The daemon's number is cast as it comes; a failed call gives the state numbered 0.
    return static_cast<PersonaState>(Number(M::kGetPersonaState, nullptr));
  }
  uint32_t GetFriendCount(FriendFlags flags) override {
    return Number(M::kGetFriendCount, [&](DaemonWriter& w) { w.PutU32(static_cast<uint32_t>(flags)); });
  }
  // Count and lookup are separate requests, so the list can change between them. A failed call
  // leaves the id default-constructed.
  OnlineId GetFriendByIndex(uint32_t index, FriendFlags flags) override {
    OnlineId id;
    c_.Call(
        M::kGetFriendByIndex,
        [&](DaemonWriter& w) {
          w.PutU32(index);
          w.PutU32(static_cast<uint32_t>(flags));
        },
        [&](DaemonReader& r) { id = r.GetId(); });
    return id;
  }
  bool GetFriendPersonaName(OnlineId user, char* name, uint32_t capacity) override {
    return Text(M::kGetFriendPersonaName, [&](DaemonWriter& w) { w.PutId(user); }, name, capacity);
  }
  PersonaState GetFriendPersonaState(OnlineId user) override {
    return static_cast<PersonaState>(Number(M::kGetFriendPersonaState, [&](DaemonWriter& w) { w.PutId(user); }));
  }
  bool GetFriendGamePlayed(OnlineId user, FriendGameInfo* game) override {
    bool ok = false;
    // Filled apart from the caller's struct, which is therefore written only after a true answer.
    // The fields are read even when the bool is false, so the daemon has to send the full layout
    // in both cases.
    FriendGameInfo info;
    c_.Call(
        M::kGetFriendGamePlayed, [&](DaemonWriter& w) { w.PutId(user); },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          info.gameId = r.GetU64();
          info.gameIp = r.GetU32();
          info.gamePort = r.GetU16();
          info.queryPort = r.GetU16();
          info.lobby = r.GetId();
        });
    if (ok && game != nullptr) *game = info;
    return ok;
  }
  bool GetFriendRichPresence(OnlineId user, const char* key, char* value, uint32_t capacity) override {
    return Text(
        M::kGetFriendRichPresence,
        [&](DaemonWriter& w) {
          w.PutId(user);
          w.PutText(OrEmpty(key));
        },
        value, capacity);
  }
  bool SetRichPresence(const char* key, const char* value) override {
    return Flag(M::kSetRichPresence, [&](DaemonWriter& w) {
      w.PutText(OrEmpty(key));
      w.PutText(OrEmpty(value));
    });
  }
  FriendRelationship GetFriendRelationship(OnlineId user) override {
    return static_cast<FriendRelationship>(Number(M::kGetFriendRelationship, [&](DaemonWriter& w) { w.PutId(user); }));
  }
  bool HasFriend(OnlineId user, FriendFlags flags) override {
    return Flag(M::kHasFriend, [&](DaemonWriter& w) {
      w.PutId(user);
      w.PutU32(static_cast<uint32_t>(flags));
    });
  }
  int32_t GetMediumFriendAvatar(OnlineId user) override {
    return static_cast<int32_t>(Number(M::kGetMediumFriendAvatar, [&](DaemonWriter& w) { w.PutId(user); }));
  }
  uint32_t GetUserRestrictions() override { return Number(M::kGetUserRestrictions, nullptr); }
  // The null `read` means the answer is ignored, not that the call is asynchronous: it still waits
  // for the daemon, for as long as kCallTimeoutMs.
  void SetInGameVoiceSpeaking(OnlineId user, bool speaking) override {
    c_.Call(
        M::kSetInGameVoiceSpeaking,
        [&](DaemonWriter& w) {
          w.PutId(user);
          w.PutBool(speaking);
        },
        nullptr);
  }
  void SetPlayedWith(OnlineId user) override {
    c_.Call(M::kSetPlayedWith, [&](DaemonWriter& w) { w.PutId(user); }, nullptr);
  }
  bool InviteUserToLobby(OnlineId user, OnlineId lobby) override {
    return Flag(M::kInviteUserToLobby, [&](DaemonWriter& w) {
      w.PutId(user);
      w.PutId(lobby);
    });
  }
  void ActivateGameOverlay(const char* dialog) override {
    c_.Call(M::kActivateGameOverlay, [&](DaemonWriter& w) { w.PutText(OrEmpty(dialog)); }, nullptr);
  }
  void ActivateGameOverlayToUser(const char* dialog, OnlineId user) override {
    c_.Call(
        M::kActivateGameOverlayToUser,
        [&](DaemonWriter& w) {
          // The dialog goes before the user here, while other requests in this class put the user
          // first; the order is part of the protocol.
          w.PutText(OrEmpty(dialog));
          w.PutId(user);
        },
        nullptr);
  }
  void ActivateGameOverlayToStore(uint32_t appId, uint32_t flag) override {
    c_.Call(
        M::kActivateGameOverlayToStore,
        [&](DaemonWriter& w) {
          w.PutU32(appId);
          w.PutU32(flag);
        },
        nullptr);
  }

 private:
  using Args = std::function<void(DaemonWriter&)>;
  // A call answering bool then a text, whose capacity is sent last.
  bool Text(M type, const Args& args, char* out, uint32_t capacity) {
    bool ok = false;
    std::vector<uint8_t> text;
    c_.Call(
        type,
        [&](DaemonWriter& w) {
          // Calling an empty std::function throws, so requests without arguments of their own,
          // such as GetPersonaName, skip this and send the capacity alone.
          if (args) args(w);
          w.PutU32(Ask(capacity));
        },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          text = r.GetBytes(kMaxBufferRequest);
        });
    // Runs whatever `ok` is, so a failed call still leaves an empty, terminated text in a buffer
    // that has room. With capacity 4, an answer of "Alice" is stored as "Ali" and the terminator.
    CopyText(text, out, capacity);
    return ok;
  }
  // A 0 can be the daemon's answer or a failed call; the result alone does not tell them apart.
  uint32_t Number(M type, const Args& args) {
    uint32_t value = 0;
    c_.Call(type, args, [&](DaemonReader& r) { value = r.GetU32(); });
    return value;
  }
  bool Flag(M type, const Args& args) {
    bool value = false;
    c_.Call(type, args, [&](DaemonReader& r) { value = r.GetBool(); });
    return value;
  }
  // Borrowed, not owned: the connection has to outlive this object.
  RemoteConnection& c_;
};

}  // namespace

std::unique_ptr<PlatformFriends> MakeFriends(const Link& link) { return std::make_unique<RemoteFriends>(link); }

}  // namespace qv::remote
