// The daemon's handlers of the leaderboard, server-browser, game-server and cloud-file calls.
// Server-browser responses live in the engine process: the daemon's client gets a stand-in that
// hears nothing, and the items the universe queues (carrying the request or query) travel to the
// engine, whose own dispatch reaches the real response.
#include <string>

#include "engine/online/local/daemon/server/DaemonCalls.h"

namespace qv::daemon_calls {

namespace {

// Answers leaderboard, server-browser, cloud-file and game-server messages through the matching
// interfaces of the client. ServeServersAndFiles tries four handlers in turn until one returns
// something other than kNotMine; a handler without a matching case reads and writes nothing, so
// the next one finds the message intact. A matching case reads its arguments in wire order and
// gives Serve a lambda that makes the call and fills the reply. The browser calls that need a
// response object get this class, which implements all three response interfaces with empty
// bodies, as one shared instance from StandIn.
class StandInResponse final : public IServerListResponse, public IServerRulesResponse, public IServerPingResponse {
 public:
  void ServerResponded(ServerListRequest, uint32_t) override {}
  void ServerFailedToRespond(ServerListRequest, uint32_t) override {}
  void RefreshComplete(ServerListRequest, ServerListResult) override {}
  void RulesResponded(const char*, const char*) override {}
  void RulesFailedToRespond() override {}
  void RulesRefreshComplete() override {}
  void ServerResponded(const ServerDetails&) override {}
  void ServerFailedToRespond() override {}
};

// The instance is a function-local static: it is built on first use and lasts until the process
// ends, so a browser that keeps the pointer after the handler has returned still points at a live
// object. Sharing it among requests works because it has no state.
StandInResponse& StandIn() {
  static StandInResponse response;
  return response;
}

Served ServeLeaderboards(PlatformUserStats* stats, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using M = DaemonMessage;
  using S = PlatformUserStats;
  switch (type) {
    case M::kFindLeaderboard: {
      const std::string name = in.GetText();
      return Serve(stats, in, out, [&](S& s) { out.PutU64(s.FindLeaderboard(name.c_str())); });
    }
    case M::kUploadLeaderboardScore: {
      const LeaderboardHandle board = in.GetU64();
      const auto method = static_cast<LeaderboardUploadMethod>(in.GetU32());
      const int32_t score = in.GetI32();
      const uint32_t count = in.GetU32();
      // Failing the reader here also stops the loop below before its first pass, so an oversized
      // count reads no words.
      if (count > kLeaderboardMaxDetails) in.Fail("more detail words than a leaderboard keeps");
      std::vector<int32_t> details;
      // The list grows word by word as the words are read, so the count in the message never sizes
      // an allocation. The test of Failed() also ends the loop when the message runs out: a count
      // of 5 with only 2 words behind it stops early.
      for (uint32_t i = 0; i < count && !in.Failed(); ++i) details.push_back(in.GetI32());
      return Serve(stats, in, out, [&](S& s) {
        // Passes the number of words gathered, not the count the message announced.
        out.PutU64(s.UploadLeaderboardScore(board, method, score, details.data(), static_cast<uint32_t>(details.size())));
      });
    }
    case M::kDownloadLeaderboardEntries: {
      const LeaderboardHandle board = in.GetU64();
      const auto request = static_cast<LeaderboardDataRequest>(in.GetU32());
      const int32_t first = in.GetI32();
      const int32_t last = in.GetI32();
      return Serve(stats, in, out, [&](S& s) { out.PutU64(s.DownloadLeaderboardEntries(board, request, first, last)); });
    }
    case M::kDownloadLeaderboardEntriesForUsers: {
      const LeaderboardHandle board = in.GetU64();
      const uint32_t count = in.GetU32();
      // Follows the same pattern as the detail words: an excessive count fails the reader, the
      // loop is skipped, and Serve gets the failed reader.
      if (count > kMaxUsersPerRequest) in.Fail("too many users in one request");
      std::vector<OnlineId> users;
      for (uint32_t i = 0; i < count && !in.Failed(); ++i) users.push_back(in.GetId());
      return Serve(stats, in, out, [&](S& s) {
        out.PutU64(s.DownloadLeaderboardEntriesForUsers(board, users.data(), static_cast<uint32_t>(users.size())));
      });
    }
    case M::kGetDownloadedLeaderboardEntry: {
      const LeaderboardEntriesHandle entries = in.GetU64();
      const uint32_t index = in.GetU32();
      // Clipped because the array in the lambda has room for just kLeaderboardMaxDetails words,
      // and this number tells the call how many it may write.
      const uint32_t maxDetails = std::min(in.GetU32(), kLeaderboardMaxDetails);
      return Serve(stats, in, out, [&](S& s) {
        LeaderboardEntry entry;
        int32_t details[kLeaderboardMaxDetails] = {};
        const bool ok = s.GetDownloadedLeaderboardEntry(entries, index, &entry, details, maxDetails);
        out.PutBool(ok);
        out.PutId(entry.user);
        out.PutI32(entry.globalRank);
        out.PutI32(entry.score);
        out.PutU32(entry.detailCount);
        // Two counts go out: how many words the entry has and how many follow here. An entry with
        // 10 words asked for with a maximum of 4 sends 10, then 4, then four words. A failed call
        // sends 0 as the second count and no words.
        const uint32_t copied = ok ? std::min(entry.detailCount, maxDetails) : 0;
        out.PutU32(copied);
        for (uint32_t i = 0; i < copied; ++i) out.PutI32(details[i]);
      });
    }
    case M::kGetLeaderboardEntryCount: {
      const LeaderboardHandle board = in.GetU64();
      return Serve(stats, in, out, [&](S& s) { out.PutI32(s.GetLeaderboardEntryCount(board)); });
    }
    default:
      return Served::kNotMine;
  }
}

Served ServeBrowser(PlatformServerBrowser* browser, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using M = DaemonMessage;
  using B = PlatformServerBrowser;
  switch (type) {
    case M::kRequestLanServerList: {
      const uint32_t app = in.GetU32();
      // The 64-bit result is the request that the later count, details, cancel and release
      // messages name, so it has to reach the other side unchanged.
      return Serve(browser, in, out, [&](B& b) { out.PutU64(b.RequestLanServerList(app, &StandIn())); });
    }
    case M::kGetServerDetails: {
      const ServerListRequest request = in.GetU64();
      const uint32_t server = in.GetU32();
      return Serve(browser, in, out, [&](B& b) {
        ServerDetails details;
        out.PutBool(b.GetServerDetails(request, server, &details));
        // Written whether or not the server was found, so the details of a failed call are those
        // of a default ServerDetails, unless the call changed them.
        PutServerDetails(out, details);
      });
    }
    case M::kGetServerCount: {
      const ServerListRequest request = in.GetU64();
      return Serve(browser, in, out, [&](B& b) { out.PutU32(b.GetServerCount(request)); });
    }
    case M::kReleaseRequest: {
      const ServerListRequest request = in.GetU64();
      return Serve(browser, in, out, [&](B& b) { b.ReleaseRequest(request); });
    }
    case M::kCancelQuery: {
      const ServerListRequest request = in.GetU64();
      return Serve(browser, in, out, [&](B& b) { b.CancelQuery(request); });
    }
    case M::kServerRules: {
      const uint32_t ip = in.GetU32();
      const uint16_t port = in.GetU16();
      // The query number goes back as a signed I32, not as the U64 used for a list request.
      return Serve(browser, in, out, [&](B& b) { out.PutI32(b.ServerRules(ip, port, &StandIn())); });
    }
    case M::kPingServer: {
      const uint32_t ip = in.GetU32();
      const uint16_t port = in.GetU16();
      return Serve(browser, in, out, [&](B& b) { out.PutI32(b.PingServer(ip, port, &StandIn())); });
    }
    default:
      return Served::kNotMine;
  }
}

Served ServeFiles(PlatformRemoteStorage* files, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using M = DaemonMessage;
  using F = PlatformRemoteStorage;
  switch (type) {
    case M::kGetFileSize: {
      const std::string name = in.GetText();
      return Serve(files, in, out, [&](F& f) { out.PutI32(f.GetFileSize(name.c_str())); });
    }
    case M::kFileRead: {
      const std::string name = in.GetText();
      const int32_t capacity = in.GetI32();
      if (capacity < 0) in.Fail("a negative capacity");
      // The reader has already failed on a negative capacity, but this line still runs. Without
      // the max, -1 would become 4294967295 in the cast and ask for a buffer of that size; with
      // it, the buffer request is 0.
      std::vector<char> data = Buffer(static_cast<uint32_t>(std::max(capacity, 0)));
      return Serve(files, in, out, [&](F& f) {
        const int32_t read = f.FileRead(name.c_str(), data.data(), static_cast<int32_t>(Capacity(data)));
        out.PutI32(read);
        // The sign is tested before the cast. A result of -1 would otherwise turn into a huge
        // unsigned number, be clipped to the capacity and send a full buffer that holds no file
        // data. The signed result above still tells the other side what the call returned.
        out.PutBytes(data.data(), read > 0 ? std::min(static_cast<uint32_t>(read), Capacity(data)) : 0);
      });
    }
    case M::kFileWrite: {
      const std::string name = in.GetText();
      const std::vector<uint8_t> data = in.GetBytes(kMaxBufferRequest);
      return Serve(files, in, out, [&](F& f) {
        out.PutBool(f.FileWrite(name.c_str(), data.data(), static_cast<int32_t>(data.size())));
      });
    }
    case M::kGetFileCount:
      return Serve(files, in, out, [&](F& f) { out.PutI32(f.GetFileCount()); });
    case M::kGetFileNameAndSize: {
      const int32_t index = in.GetI32();
      std::vector<char> name = Buffer(in.GetU32());
      return Serve(files, in, out, [&](F& f) {
        // Sent back after the name even when the index finds no file, hence the initial zero.
        int32_t size = 0;
        out.PutBool(f.GetFileNameAndSize(index, name.data(), Capacity(name), &size));
        PutBufferText(out, name);
        out.PutI32(size);
      });
    }
    default:
      return Served::kNotMine;
  }
}

Served ServeGameServer(PlatformGameServer* gs, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using M = DaemonMessage;
  using G = PlatformGameServer;
  switch (type) {
    // These four messages share a payload of one text, so they share the read, and the lambda
    // picks the setter by type. A label added to this group also needs its own test below, or the
    // message would be accepted without any effect.
    case M::kGsSetProduct:
    case M::kGsSetGameDescription:
    case M::kGsSetModDir:
    case M::kGsSetServerName: {
      const std::string text = in.GetText();
      return Serve(gs, in, out, [&](G& g) {
        if (type == M::kGsSetProduct) g.SetProduct(text.c_str());
        if (type == M::kGsSetGameDescription) g.SetGameDescription(text.c_str());
        if (type == M::kGsSetModDir) g.SetModDir(text.c_str());
        if (type == M::kGsSetServerName) g.SetServerName(text.c_str());
      });
    }
    case M::kGsLogOnAnonymous:
      return Serve(gs, in, out, [&](G& g) { g.LogOnAnonymous(); });
    case M::kGsLogOff:
      return Serve(gs, in, out, [&](G& g) { g.LogOff(); });
    case M::kGsSetMaxPlayerCount:
    case M::kGsSetBotPlayerCount: {
      const uint32_t count = in.GetU32();
      return Serve(gs, in, out, [&](G& g) {
        if (type == M::kGsSetMaxPlayerCount) g.SetMaxPlayerCount(count);
        else g.SetBotPlayerCount(count);
      });
    }
    case M::kGsSetPasswordProtected:
    case M::kGsEnableHeartbeats: {
      const bool flag = in.GetBool();
      return Serve(gs, in, out, [&](G& g) {
        if (type == M::kGsSetPasswordProtected) g.SetPasswordProtected(flag);
        else g.EnableHeartbeats(flag);
      });
    }
    case M::kGsSetKeyValue: {
      const std::string key = in.GetText();
      const std::string value = in.GetText();
      return Serve(gs, in, out, [&](G& g) { g.SetKeyValue(key.c_str(), value.c_str()); });
    }
    case M::kGsGetPublicIp:
      return Serve(gs, in, out, [&](G& g) { out.PutU32(g.GetPublicIp()); });
    case M::kGsGetServerId:
      return Serve(gs, in, out, [&](G& g) { out.PutId(g.GetServerId()); });
    case M::kGsBeginAuthSession: {
      // Uses kMaxTextBytes as its limit, not the kMaxBufferRequest of file writes. The ticket is
      // raw bytes, so its length travels with it instead of a terminator.
      const std::vector<uint8_t> ticket = in.GetBytes(kMaxTextBytes);
      const OnlineId user = in.GetId();
      return Serve(gs, in, out, [&](G& g) {
        out.PutU32(static_cast<uint32_t>(g.BeginAuthSession(ticket.data(), static_cast<uint32_t>(ticket.size()), user)));
      });
    }
    case M::kGsEndAuthSession: {
      const OnlineId user = in.GetId();
      return Serve(gs, in, out, [&](G& g) { g.EndAuthSession(user); });
    }
    default:
      return Served::kNotMine;
  }
}

}  // namespace

// The interface of a group is fetched from the client only when the groups before it have
// declined. A result of kNotMine after the last one goes to the caller, which learns that none of
// the four knows the type.
Served ServeServersAndFiles(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  Served served = ServeLeaderboards(client.UserStats(), type, in, out);
  if (served == Served::kNotMine) served = ServeBrowser(client.ServerBrowser(), type, in, out);
  if (served == Served::kNotMine) served = ServeFiles(client.RemoteStorage(), type, in, out);
  if (served == Served::kNotMine) served = ServeGameServer(client.GameServer(), type, in, out);
  return served;
}

}  // namespace qv::daemon_calls
