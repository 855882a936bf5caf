// The matchmaking and peer-to-peer interfaces of a RemoteClient. A packet's sender is what the
// daemon answers: the universe stamps it from the sending connection, never from packet bytes.
#include <string>

#include "engine/online/local/daemon/client/RemoteInterfaces.h"

namespace qv::remote {
namespace {

using M = DaemonMessage;
using Args = std::function<void(DaemonWriter&)>;

// Forwards lobby and peer-to-peer calls to the daemon, one request each, over a connection that
// both classes borrow. Creating, joining and listing lobbies return a call handle, while the other
// lobby calls are answered within the request itself. Search filters are separate requests and are
// not remembered here, so they have to be sent before RequestLobbyList, which carries no
// arguments. Chat messages and packets travel as byte blocks whose size is checked before anything
// is sent.
class RemoteMatchmaking final : public PlatformMatchmaking {
 public:
  explicit RemoteMatchmaking(const Link& link) : c_(link.connection) {}

  PlatformCallHandle CreateLobby(LobbyType type, uint32_t maxMembers) override {
    return Handle(M::kCreateLobby, [&](DaemonWriter& w) {
      w.PutU32(static_cast<uint32_t>(type));
      w.PutU32(maxMembers);
    });
  }
  PlatformCallHandle JoinLobby(OnlineId lobby) override {
    return Handle(M::kJoinLobby, [&](DaemonWriter& w) { w.PutId(lobby); });
  }
  void LeaveLobby(OnlineId lobby) override { c_.Call(M::kLeaveLobby, [&](DaemonWriter& w) { w.PutId(lobby); }, nullptr); }
  // A null value is sent as empty text, so the daemon cannot tell it from "".
  bool SetLobbyData(OnlineId lobby, const char* key, const char* value) override {
    return Flag(M::kSetLobbyData, [&](DaemonWriter& w) {
      w.PutId(lobby);
      w.PutText(OrEmpty(key));
      w.PutText(OrEmpty(value));
    });
  }
  bool GetLobbyData(OnlineId lobby, const char* key, char* value, uint32_t capacity) override {
    bool ok = false;
    std::vector<uint8_t> text;
    c_.Call(
        M::kGetLobbyData,
        [&](DaemonWriter& w) {
          w.PutId(lobby);
          w.PutText(OrEmpty(key));
          w.PutU32(Ask(capacity));
        },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          text = r.GetBytes(kMaxBufferRequest);
        });
    // Done even when the answer is false, so a buffer with room ends up terminated; after a failed
    // call it holds an empty text.
    CopyText(text, value, capacity);
    return ok;
  }
  uint32_t GetLobbyDataCount(OnlineId lobby) override {
    return Number(M::kGetLobbyDataCount, [&](DaemonWriter& w) { w.PutId(lobby); });
  }
  bool GetLobbyDataByIndex(OnlineId lobby, uint32_t index, char* key, uint32_t keyCapacity, char* value,
                           uint32_t valueCapacity) override {
    bool ok = false;
    std::vector<uint8_t> keyText;
    std::vector<uint8_t> valueText;
    c_.Call(
        M::kGetLobbyDataByIndex,
        [&](DaemonWriter& w) {
          w.PutId(lobby);
          w.PutU32(index);
          // Each text has its own capacity, sent in the same key-then-value order in which the
          // answer returns them.
          w.PutU32(Ask(keyCapacity));
          w.PutU32(Ask(valueCapacity));
        },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          keyText = r.GetBytes(kMaxBufferRequest);
          valueText = r.GetBytes(kMaxBufferRequest);
        });
    // Each text is cut on its own. With keyCapacity 4, an answered key "mapname" is stored as
    // "map", which GetLobbyData would then look up as a different key, so callers need room for
    // the whole key.
    CopyText(keyText, key, keyCapacity);
    CopyText(valueText, value, valueCapacity);
    return ok;
  }
  void SetLobbyGameServer(OnlineId lobby, uint32_t ip, uint16_t port, OnlineId server) override {
    c_.Call(
        M::kSetLobbyGameServer,
        [&](DaemonWriter& w) {
          w.PutId(lobby);
          w.PutU32(ip);
          w.PutU16(port);
          w.PutId(server);
        },
        nullptr);
  }
  bool GetLobbyGameServer(OnlineId lobby, uint32_t* ip, uint16_t* port, OnlineId* server) override {
    bool ok = false;
    uint32_t gotIp = 0;
    uint16_t gotPort = 0;
    OnlineId gotServer;
    c_.Call(
        M::kGetLobbyGameServer, [&](DaemonWriter& w) { w.PutId(lobby); },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          gotIp = r.GetU32();
          gotPort = r.GetU16();
          gotServer = r.GetId();
        });
    // Unlike the text getters, a false result leaves the caller's outputs as they were. On
    // success, each null pointer is skipped and the others are still filled.
    if (!ok) return false;
    if (ip != nullptr) *ip = gotIp;
    if (port != nullptr) *port = gotPort;
    if (server != nullptr) *server = gotServer;
    return true;
  }
  bool SetLobbyMemberLimit(OnlineId lobby, uint32_t limit) override {
    return Flag(M::kSetLobbyMemberLimit, [&](DaemonWriter& w) {
      w.PutId(lobby);
      w.PutU32(limit);
    });
  }
  uint32_t GetLobbyMemberLimit(OnlineId lobby) override {
    return Number(M::kGetLobbyMemberLimit, [&](DaemonWriter& w) { w.PutId(lobby); });
  }
  uint32_t GetNumLobbyMembers(OnlineId lobby) override {
    return Number(M::kGetNumLobbyMembers, [&](DaemonWriter& w) { w.PutId(lobby); });
  }
  // Each member is a request of its own, so members can come or go between GetNumLobbyMembers and
  // this call; an index taken from an earlier count may no longer fit.
  OnlineId GetLobbyMemberByIndex(OnlineId lobby, uint32_t index) override {
    return Id(M::kGetLobbyMemberByIndex, [&](DaemonWriter& w) {
      w.PutId(lobby);
      w.PutU32(index);
    });
  }
  PlatformCallHandle RequestLobbyList() override { return Handle(M::kRequestLobbyList, nullptr); }
  void AddRequestLobbyListNumericalFilter(const char* key, int32_t value, LobbyComparison comparison) override {
    c_.Call(
        M::kAddLobbyNumericalFilter,
        [&](DaemonWriter& w) {
          w.PutText(OrEmpty(key));
          w.PutI32(value);
          // Sent signed, unlike the lobby type in CreateLobby, so a negative comparison value
          // keeps its sign. Both typed filters use this form, and the daemon's reader has to match
          // it.
          w.PutI32(static_cast<int32_t>(comparison));
        },
        nullptr);
  }
  void AddRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison comparison) override {
    c_.Call(
        M::kAddLobbyStringFilter,
        [&](DaemonWriter& w) {
          w.PutText(OrEmpty(key));
          w.PutText(OrEmpty(value));
          w.PutI32(static_cast<int32_t>(comparison));
        },
        nullptr);
  }
  void AddRequestLobbyListNearValueFilter(const char* key, int32_t value) override {
    c_.Call(
        M::kAddLobbyNearValueFilter,
        [&](DaemonWriter& w) {
          w.PutText(OrEmpty(key));
          w.PutI32(value);
        },
        nullptr);
  }
  void AddRequestLobbyListResultCountFilter(uint32_t count) override {
    c_.Call(M::kAddLobbyResultCountFilter, [&](DaemonWriter& w) { w.PutU32(count); }, nullptr);
  }
  OnlineId GetLobbyByIndex(uint32_t index) override {
    return Id(M::kGetLobbyByIndex, [&](DaemonWriter& w) { w.PutU32(index); });
  }
  bool RequestLobbyData(OnlineId lobby) override {
    return Flag(M::kRequestLobbyData, [&](DaemonWriter& w) { w.PutId(lobby); });
  }
  bool SendLobbyChatMsg(OnlineId lobby, const void* data, uint32_t size) override {
    // Too large a message is refused whole, without a request, rather than cut: the receiver could
    // not tell a cut message from a complete one.
    if (size > kMaxBufferRequest) return false;
    return Flag(M::kSendLobbyChatMsg, [&](DaemonWriter& w) {
      w.PutId(lobby);
      // The size is dropped along with a null pointer, so null data with size 20 sends an empty
      // block instead of reading from null.
      w.PutBytes(data, data != nullptr ? size : 0);
    });
  }
  uint32_t GetLobbyChatEntry(OnlineId lobby, uint32_t index, OnlineId* sender, void* data, uint32_t capacity,
                             ChatEntryType* type) override {
    uint32_t copied = 0;
    OnlineId from;
    uint8_t entryType = 0;
    std::vector<uint8_t> bytes;
    // The result of Call is tested here because the answer has no bool of its own. On failure the
    // sender, type and buffer stay untouched and the count is 0.
    if (!c_.Call(
            M::kGetLobbyChatEntry,
            [&](DaemonWriter& w) {
              w.PutId(lobby);
              w.PutU32(index);
              w.PutU32(Ask(capacity));
            },
            [&](DaemonReader& r) {
              copied = r.GetU32();
              from = r.GetId();
              entryType = r.GetU8();
              bytes = r.GetBytes(kMaxBufferRequest);
            }))
      return 0;
    if (sender != nullptr) *sender = from;
    if (type != nullptr) *type = static_cast<ChatEntryType>(entryType);
    // The returned count of CopyBytes is not used: the result below comes from the daemon's count
    // and the bytes that came with it.
    CopyBytes(bytes, data, capacity);
    // Never reports more than the answer carried: a stated count of 10 with 6 bytes attached gives
    // 6.
    return std::min(copied, static_cast<uint32_t>(bytes.size()));
  }

 private:
  // The handle starts as kInvalidPlatformCall, so a failed call cannot be mistaken for a pending
  // one. The lambda may write to this local because Call runs `read` before it returns.
  PlatformCallHandle Handle(M type, const Args& args) {
    PlatformCallHandle handle = kInvalidPlatformCall;
    c_.Call(type, args, [&](DaemonReader& r) { handle = r.GetU64(); });
    return handle;
  }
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
  // A failed call gives a default-constructed id, the same value for a lobby as for a member.
  OnlineId Id(M type, const Args& args) {
    OnlineId id;
    c_.Call(type, args, [&](DaemonReader& r) { id = r.GetId(); });
    return id;
  }
  RemoteConnection& c_;
};

// Holds no packets in this process: each read asks the daemon, so polling an empty channel still
// costs a round trip and takes a turn on the shared connection.
class RemoteNetworking final : public PlatformNetworking {
 public:
  explicit RemoteNetworking(const Link& link) : c_(link.connection) {}

  bool SendP2PPacket(OnlineId peer, const void* data, uint32_t size, P2PSendType type, int32_t channel) override {
    // The limit is the same for each send type. A larger packet is refused before the connection
    // is used, so it does not disturb later calls.
    if (size > kMaxBufferRequest) return false;
    bool ok = false;
    c_.Call(
        M::kSendP2PPacket,
        [&](DaemonWriter& w) {
          w.PutId(peer);
          w.PutBytes(data, data != nullptr ? size : 0);
          w.PutU32(static_cast<uint32_t>(type));
          w.PutI32(channel);
        },
        [&](DaemonReader& r) { ok = r.GetBool(); });
    return ok;
  }
  bool ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender, int32_t channel) override {
    bool ok = false;
    uint32_t full = 0;
    OnlineId from;
    std::vector<uint8_t> bytes;
    c_.Call(
        M::kReadP2PPacket,
        [&](DaemonWriter& w) {
          // The capped capacity tells the daemon how much it may return; the caller's real
          // capacity is used again below to decide whether the packet fits.
          w.PutU32(Ask(capacity));
          w.PutI32(channel);
        },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          // The packet's full size is sent apart from its bytes, since the two differ when the
          // packet does not fit the buffer.
          full = r.GetU32();
          from = r.GetId();
          bytes = r.GetBytes(kMaxBufferRequest);
        });
    // With no packet, or after a failed call, the buffer, size and sender are left unchanged.
    if (!ok) return false;
    // An oversize packet was taken off the channel by the daemon: its size, nothing stored.
    if (full <= capacity) CopyBytes(bytes, buffer, capacity);
    // The size can exceed the capacity although the result is true. A packet of 1500 bytes read
    // with capacity 1200 gives true, size 1500 and an unchanged buffer, so the caller has to
    // compare the two before using the data. That packet cannot be read again with a larger
    // buffer.
    if (size != nullptr) *size = full;
    if (sender != nullptr) *sender = from;
    return true;
  }
  bool AcceptP2PSessionWithUser(OnlineId peer) override {
    bool ok = false;
    c_.Call(M::kAcceptP2PSessionWithUser, [&](DaemonWriter& w) { w.PutId(peer); }, [&](DaemonReader& r) { ok = r.GetBool(); });
    return ok;
  }
  bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) override {
    bool ok = false;
    // The fields are read even when the bool is false, which keeps the answer's layout fixed; the
    // caller's state is replaced only on success.
    P2PSessionState got;
    c_.Call(
        M::kGetP2PSessionState, [&](DaemonWriter& w) { w.PutId(peer); },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          got.active = r.GetBool();
          got.connecting = r.GetBool();
          got.error = r.GetU8();
        });
    if (ok && state != nullptr) *state = got;
    return ok;
  }
  bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) override {
    bool ok = false;
    c_.Call(
        M::kCloseP2PChannelWithUser,
        [&](DaemonWriter& w) {
          w.PutId(peer);
          w.PutI32(channel);
        },
        [&](DaemonReader& r) { ok = r.GetBool(); });
    return ok;
  }
  // The count is 64 bits wide, so it is read with GetU64. A failed call gives 0, just as if no
  // packet had been dropped.
  uint64_t GetOversizePacketsDropped() override {
    uint64_t count = 0;
    c_.Call(M::kGetOversizePacketsDropped, nullptr, [&](DaemonReader& r) { count = r.GetU64(); });
    return count;
  }

 private:
  RemoteConnection& c_;
};

}  // namespace

// The caller owns the new object but not what the link refers to. Interfaces made from the same
// link share its connection, so a slow lobby call also delays packet reads on other threads.
std::unique_ptr<PlatformMatchmaking> MakeMatchmaking(const Link& link) {
  return std::make_unique<RemoteMatchmaking>(link);
}
std::unique_ptr<PlatformNetworking> MakeNetworking(const Link& link) { return std::make_unique<RemoteNetworking>(link); }

}  // namespace qv::remote
