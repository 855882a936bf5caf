// The leaderboard, server-browser, cloud-file and game-server interfaces of a RemoteClient. The
// browser's responses are registered in this process's dispatch under the request or query the
// daemon answered, inside the call, so no pump can take that request's items before.
#include <string>

#include "engine/online/local/daemon/client/RemoteInterfaces.h"

namespace qv::remote {
namespace {

using M = DaemonMessage;
using Args = std::function<void(DaemonWriter&)>;

// Forwards leaderboard, server-browser, cloud-file and game-server calls to the daemon over one
// shared connection. Leaderboard searches, uploads and downloads give a call handle, or
// kInvalidPlatformCall on failure; downloaded entries are then fetched one by one by entries
// handle and index. The browser also uses the dispatch, which holds a caller's response under the
// daemon's id until ReleaseRequest or CancelQuery forgets it. File contents travel whole in one
// message, so kMaxBufferRequest bounds them. Game-server setters wait for the daemon but ignore
// its answer.
PlatformCallHandle Handle(RemoteConnection& c, M type, const Args& args) {
  PlatformCallHandle handle = kInvalidPlatformCall;
  c.Call(type, args, [&](DaemonReader& r) { handle = r.GetU64(); });
  return handle;
}

class RemoteUserStats final : public PlatformUserStats {
 public:
  explicit RemoteUserStats(const Link& link) : c_(link.connection) {}

  PlatformCallHandle FindLeaderboard(const char* name) override {
    return Handle(c_, M::kFindLeaderboard, [&](DaemonWriter& w) { w.PutText(OrEmpty(name)); });
  }
  PlatformCallHandle UploadLeaderboardScore(LeaderboardHandle board, LeaderboardUploadMethod method, int32_t score,
                                            const int32_t* details, uint32_t detailCount) override {
    // Worked out once so that the count sent and the number of words after it agree. Null details
    // with detailCount 3 gives 0 and sends no words; a count above kLeaderboardMaxDetails is cut
    // to it.
    const uint32_t count = details != nullptr ? std::min(detailCount, kLeaderboardMaxDetails) : 0;
    return Handle(c_, M::kUploadLeaderboardScore, [&](DaemonWriter& w) {
      w.PutU64(board);
      w.PutU32(static_cast<uint32_t>(method));
      w.PutI32(score);
      w.PutU32(count);
      for (uint32_t i = 0; i < count; ++i) w.PutI32(details[i]);
    });
  }
  PlatformCallHandle DownloadLeaderboardEntries(LeaderboardHandle board, LeaderboardDataRequest request, int32_t first,
                                                int32_t last) override {
    return Handle(c_, M::kDownloadLeaderboardEntries, [&](DaemonWriter& w) {
      w.PutU64(board);
      w.PutU32(static_cast<uint32_t>(request));
      // Both ends of the range are sent signed, so a negative bound reaches the daemon unchanged.
      w.PutI32(first);
      w.PutI32(last);
    });
  }
  PlatformCallHandle DownloadLeaderboardEntriesForUsers(LeaderboardHandle board, const OnlineId* users,
                                                        uint32_t count) override {
    // Too many users are refused, not cut, so the caller never takes a partial download for a full
    // one. A null list passes only with count 0, which sends an empty list.
    if (count > kMaxUsersPerRequest || (users == nullptr && count > 0)) return kInvalidPlatformCall;
    return Handle(c_, M::kDownloadLeaderboardEntriesForUsers, [&](DaemonWriter& w) {
      w.PutU64(board);
      w.PutU32(count);
      for (uint32_t i = 0; i < count; ++i) w.PutId(users[i]);
    });
  }
  bool GetDownloadedLeaderboardEntry(LeaderboardEntriesHandle entries, uint32_t index, LeaderboardEntry* entry,
                                     int32_t* details, uint32_t maxDetails) override {
    bool ok = false;
    LeaderboardEntry got;
    std::vector<int32_t> words;
    c_.Call(
        M::kGetDownloadedLeaderboardEntry,
        [&](DaemonWriter& w) {
          w.PutU64(entries);
          w.PutU32(index);
          // Asks for no detail words when there is nowhere to put them, whatever maxDetails says.
          w.PutU32(details != nullptr ? std::min(maxDetails, kLeaderboardMaxDetails) : 0);
        },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          got.user = r.GetId();
          got.globalRank = r.GetI32();
          got.score = r.GetI32();
          // This count belongs to the entry and is handed to the caller; the next number says how
          // many words this answer carries. They are separate values, and only the second drives
          // the loop.
          got.detailCount = r.GetU32();
          const uint32_t n = r.GetU32();
          // Checked before the loop, so a wrong count marks the answer as failed instead of
          // growing the vector. The loop tests Failed as well, so an answer that ends early stops
          // it at once.
          if (n > kLeaderboardMaxDetails) r.Fail("too many detail words");
          for (uint32_t i = 0; i < n && !r.Failed(); ++i) words.push_back(r.GetI32());
        });
    if (!ok) return false;
    if (entry != nullptr) *entry = got;
    // Writes only the words that came. With 2 words and maxDetails 4, details[0] and details[1]
    // are set and the other two keep their old values.
    for (size_t i = 0; i < words.size() && i < maxDetails && details != nullptr; ++i) details[i] = words[i];
    return true;
  }
  int32_t GetLeaderboardEntryCount(LeaderboardHandle board) override {
    int32_t count = 0;
    c_.Call(M::kGetLeaderboardEntryCount, [&](DaemonWriter& w) { w.PutU64(board); },
            [&](DaemonReader& r) { count = r.GetI32(); });
    return count;
  }

 private:
  RemoteConnection& c_;
};

// Uses both halves of the link: the connection for requests and the dispatch for the responses
// that later items are delivered to. Responses are kept as plain pointers, so a caller's object
// has to stay alive while it is registered.
class RemoteServerBrowser final : public PlatformServerBrowser {
 public:
  explicit RemoteServerBrowser(const Link& link) : c_(link.connection), dispatch_(link.dispatch) {}

  ServerListRequest RequestLanServerList(uint32_t appId, IServerListResponse* response) override {
    // Without a response nobody could receive the servers, so no request is started and 0, the "no
    // request" value, is returned.
    if (response == nullptr) return 0;
    ServerListRequest request = 0;
    c_.Call(M::kRequestLanServerList, [&](DaemonWriter& w) { w.PutU32(appId); },
            [&](DaemonReader& r) {
              request = r.GetU64();
              // An unreadable id or 0 is not registered: no items would follow under it, and the
              // entry would be left behind. This has to stay inside the lambda, while the
              // connection is held; after Call returns, another thread could already take the
              // first items.
              if (!r.Failed() && request != 0) dispatch_.RegisterServerListResponse(request, response);
            });
    return request;
  }
  bool GetServerDetails(ServerListRequest request, uint32_t server, ServerDetails* details) override {
    bool ok = false;
    ServerDetails got;
    c_.Call(
        M::kGetServerDetails,
        [&](DaemonWriter& w) {
          w.PutU64(request);
          w.PutU32(server);
        },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          // The qv:: is needed: inside this class the plain name finds the member function, which
          // hides the free function that reads the fields.
          qv::GetServerDetails(r, got);
        });
    if (ok && details != nullptr) *details = got;
    return ok;
  }
  uint32_t GetServerCount(ServerListRequest request) override {
    uint32_t count = 0;
    c_.Call(M::kGetServerCount, [&](DaemonWriter& w) { w.PutU64(request); },
            [&](DaemonReader& r) { count = r.GetU32(); });
    return count;
  }
  void ReleaseRequest(ServerListRequest request) override {
    // Forgotten locally first, so items that arrive while the daemon handles the release no longer
    // find this response. It also takes effect when the connection is broken and the call below
    // fails.
    dispatch_.ForgetServerListResponse(request);
    c_.Call(M::kReleaseRequest, [&](DaemonWriter& w) { w.PutU64(request); }, nullptr);
  }
  void CancelQuery(ServerListRequest request) override {
    // Cancelling drops the response too, so the caller hears nothing more through it about this
    // request. Here the two calls differ only in the message sent.
    dispatch_.ForgetServerListResponse(request);
    c_.Call(M::kCancelQuery, [&](DaemonWriter& w) { w.PutU64(request); }, nullptr);
  }
  ServerQuery ServerRules(uint32_t ip, uint16_t queryPort, IServerRulesResponse* response) override {
    if (response == nullptr) return kInvalidServerQuery;
    ServerQuery query = kInvalidServerQuery;
    c_.Call(
        M::kServerRules,
        [&](DaemonWriter& w) {
          w.PutU32(ip);
          w.PutU16(queryPort);
        },
        [&](DaemonReader& r) {
          // Query ids are signed 32-bit numbers with kInvalidServerQuery as "none", unlike list
          // requests, which are 64 bits wide and use 0.
          query = r.GetI32();
          if (!r.Failed() && query != kInvalidServerQuery) dispatch_.RegisterRulesResponse(query, response);
        });
    return query;
  }
  // Same steps as ServerRules, but registered as a ping response, since the dispatch takes the two
  // kinds through separate functions.
  ServerQuery PingServer(uint32_t ip, uint16_t queryPort, IServerPingResponse* response) override {
    if (response == nullptr) return kInvalidServerQuery;
    ServerQuery query = kInvalidServerQuery;
    c_.Call(
        M::kPingServer,
        [&](DaemonWriter& w) {
          w.PutU32(ip);
          w.PutU16(queryPort);
        },
        [&](DaemonReader& r) {
          query = r.GetI32();
          if (!r.Failed() && query != kInvalidServerQuery) dispatch_.RegisterPingResponse(query, response);
        });
    return query;
  }

 private:
  RemoteConnection& c_;
  // Borrowed like the connection. It has to be the dispatch that handles the items taken from this
  // same connection, or the registered ids would match nothing.
  ClientDispatch& dispatch_;
};

class RemoteStorage final : public PlatformRemoteStorage {
 public:
  explicit RemoteStorage(const Link& link) : c_(link.connection) {}

  // A result of 0 can also mean that the call failed, so it does not prove an empty file.
  int32_t GetFileSize(const char* name) override {
    int32_t size = 0;
    c_.Call(M::kGetFileSize, [&](DaemonWriter& w) { w.PutText(OrEmpty(name)); },
            [&](DaemonReader& r) { size = r.GetI32(); });
    return size;
  }
  int32_t FileRead(const char* name, void* data, int32_t capacity) override {
    // Needed before the casts below: as unsigned, a capacity of -1 would become 4294967295.
    if (capacity <= 0 || data == nullptr) return 0;
    int32_t read = 0;
    std::vector<uint8_t> bytes;
    c_.Call(
        M::kFileRead,
        [&](DaemonWriter& w) {
          w.PutText(OrEmpty(name));
          // Capped at kMaxBufferRequest. The request has no offset, so a single read returns at
          // most that many bytes from the file.
          w.PutI32(static_cast<int32_t>(Ask(static_cast<uint32_t>(capacity))));
        },
        [&](DaemonReader& r) {
          read = r.GetI32();
          bytes = r.GetBytes(kMaxBufferRequest);
        });
    // Zero and negative answers are passed on as they are. For a positive one the result is the
    // number of bytes copied, so an answer that says 40 but carries 32 bytes gives 32.
    if (read <= 0) return read;
    return static_cast<int32_t>(CopyBytes(bytes, data, static_cast<uint32_t>(capacity)));
  }
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    // The sign is tested first because the cast would turn a negative size into a huge one. Too
    // large a file is refused whole, so no shortened file is written.
    if (size < 0 || static_cast<uint32_t>(size) > kMaxBufferRequest) return false;
    bool ok = false;
    c_.Call(
        M::kFileWrite,
        [&](DaemonWriter& w) {
          w.PutText(OrEmpty(name));
          // Null data is sent as an empty block whatever the size says.
          w.PutBytes(data, data != nullptr ? static_cast<size_t>(size) : 0);
        },
        [&](DaemonReader& r) { ok = r.GetBool(); });
    return ok;
  }
  int32_t GetFileCount() override {
    int32_t count = 0;
    c_.Call(M::kGetFileCount, nullptr, [&](DaemonReader& r) { count = r.GetI32(); });
    return count;
  }
  bool GetFileNameAndSize(int32_t index, char* name, uint32_t capacity, int32_t* size) override {
    bool ok = false;
    std::vector<uint8_t> text;
    int32_t got = 0;
    c_.Call(
        M::kGetFileNameAndSize,
        [&](DaemonWriter& w) {
          w.PutI32(index);
          w.PutU32(Ask(capacity));
        },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          text = r.GetBytes(kMaxBufferRequest);
          got = r.GetI32();
        });
    // On failure the name buffer is not even terminated, unlike the lobby and friends text
    // getters, so callers have to check the result before reading it.
    if (!ok) return false;
    CopyText(text, name, capacity);
    if (size != nullptr) *size = got;
    return true;
  }

 private:
  RemoteConnection& c_;
};

// Each setter is its own blocking request, so settings reach the daemon in the order of the calls,
// and setting several costs as many round trips. None of them reports a failure to the caller.
class RemoteGameServer final : public PlatformGameServer {
 public:
  explicit RemoteGameServer(const Link& link) : c_(link.connection) {}

  void SetProduct(const char* product) override { Text(M::kGsSetProduct, product); }
  void SetGameDescription(const char* description) override { Text(M::kGsSetGameDescription, description); }
  void LogOnAnonymous() override { c_.Call(M::kGsLogOnAnonymous, nullptr, nullptr); }
  void LogOff() override { c_.Call(M::kGsLogOff, nullptr, nullptr); }
  void SetModDir(const char* dir) override { Text(M::kGsSetModDir, dir); }
  void SetMaxPlayerCount(uint32_t count) override {
    c_.Call(M::kGsSetMaxPlayerCount, [&](DaemonWriter& w) { w.PutU32(count); }, nullptr);
  }
  void SetBotPlayerCount(uint32_t count) override {
    c_.Call(M::kGsSetBotPlayerCount, [&](DaemonWriter& w) { w.PutU32(count); }, nullptr);
  }
  void SetServerName(const char* name) override { Text(M::kGsSetServerName, name); }
  void SetPasswordProtected(bool protectedFlag) override {
    c_.Call(M::kGsSetPasswordProtected, [&](DaemonWriter& w) { w.PutBool(protectedFlag); }, nullptr);
  }
  void EnableHeartbeats(bool enable) override {
    c_.Call(M::kGsEnableHeartbeats, [&](DaemonWriter& w) { w.PutBool(enable); }, nullptr);
  }
  void SetKeyValue(const char* key, const char* value) override {
    c_.Call(
        M::kGsSetKeyValue,
        [&](DaemonWriter& w) {
          w.PutText(OrEmpty(key));
          w.PutText(OrEmpty(value));
        },
        nullptr);
  }
  uint32_t GetPublicIp() override {
    uint32_t ip = 0;
    c_.Call(M::kGsGetPublicIp, nullptr, [&](DaemonReader& r) { ip = r.GetU32(); });
    return ip;
  }
  OnlineId GetServerId() override {
    OnlineId id;
    c_.Call(M::kGsGetServerId, nullptr, [&](DaemonReader& r) { id = r.GetId(); });
    return id;
  }
  BeginAuthResult BeginAuthSession(const void* ticket, uint32_t size, OnlineId user) override {
    // A ticket is held to kMaxTextBytes, the limit for request texts, and not to kMaxBufferRequest
    // as file data is. A longer one is answered here without asking the daemon.
    if (size > kMaxTextBytes) return BeginAuthResult::kInvalidTicket;
    // Starts as a refusal, so a broken connection or a missing answer never looks like an accepted
    // player.
    uint32_t result = static_cast<uint32_t>(BeginAuthResult::kInvalidTicket);
    c_.Call(
        M::kGsBeginAuthSession,
        [&](DaemonWriter& w) {
          w.PutBytes(ticket, ticket != nullptr ? size : 0);
          w.PutId(user);
        },
        [&](DaemonReader& r) { result = r.GetU32(); });
    return static_cast<BeginAuthResult>(result);
  }
  void EndAuthSession(OnlineId user) override {
    c_.Call(M::kGsEndAuthSession, [&](DaemonWriter& w) { w.PutId(user); }, nullptr);
  }

 private:
  // Sends one text and reads nothing back. Null becomes empty, and a long text is cut by OrEmpty
  // so that the daemon does not refuse the request.
  void Text(M type, const char* text) {
    c_.Call(type, [&](DaemonWriter& w) { w.PutText(OrEmpty(text)); }, nullptr);
  }
  RemoteConnection& c_;
};

}  // namespace

std::unique_ptr<PlatformUserStats> MakeUserStats(const Link& link) { return std::make_unique<RemoteUserStats>(link); }
// The browser keeps references to both the connection and the dispatch, so both have to outlive
// it; the Link itself may be a temporary.
std::unique_ptr<PlatformServerBrowser> MakeServerBrowser(const Link& link) {
  return std::make_unique<RemoteServerBrowser>(link);
}
std::unique_ptr<PlatformRemoteStorage> MakeRemoteStorage(const Link& link) {
  return std::make_unique<RemoteStorage>(link);
}
std::unique_ptr<PlatformGameServer> MakeGameServer(const Link& link) { return std::make_unique<RemoteGameServer>(link); }

}  // namespace qv::remote
