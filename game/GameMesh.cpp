/*
 * Hosts or joins one session mesh, over UDP or over the online service, as the console values
 * choose. Start creates the mesh and installs this object as its listener; Frame then ticks it,
 * reports changes in its nodes and, on an online mesh, sends this user's id to the nodes that have
 * not answered. OnNodeMessage checks a claimed id before it enters users_, and answers a sender
 * that asked. TellUserId works from the node list that ReportNodes stored, hence their order in
 * Frame. Stop ends the mesh and deletes it.
 */
#include "game/GameMesh.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/client/EngineClientInterface.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/net/online/NetOnlineService.h"
#include "game/GameOnline.h"
#include "game/MeshAddressText.h"
#include "game/MeshUserClaim.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

qv::CConsoleVarUInt g_meshHost("Game.Mesh.Host", 0,
                               "UDP port (1 to 65535) on which the game hosts a session mesh of up to 8 "
                               "processes (0 = no mesh hosted)");
qv::CConsoleVarString g_meshJoin("Game.Mesh.Join", "",
                                 "Address (IPv4 address:port) of a session mesh for the game to join");
qv::CConsoleVarUInt g_meshHostOnline("Game.Mesh.HostOnline", 0,
                                     "1: the game hosts a session mesh of up to 8 processes over the online "
                                     "service's peer-to-peer links (0 = no such mesh hosted)");
qv::CConsoleVarString g_meshJoinUser(
    "Game.Mesh.JoinUser", "",
    "Online user id (decimal) of the host of a peer-to-peer session mesh for "
    "the game to join");
qv::CConsoleVarUInt g_meshPort("Game.Mesh.Port", 0,
                               "Local UDP port a game joining a session mesh binds (0 = any free port)");

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr uint32_t kMeshMaxNodes = 8;
constexpr uint32_t kHighestPort = 0xFFFF;
constexpr uint64_t kAnyMesh = ~uint64_t{0};
// The game's node message that tells the other nodes the sender's online user id (64 bits).
constexpr uint32_t kUserIdMessage = 1;
// Leaves room for message numbers 0 to 15.
constexpr uint32_t kMessageIdBits = 4;
constexpr uint32_t kUserIdBits = 64;
// How often a node asks the nodes that have not answered yet.
constexpr auto kTellPause = std::chrono::milliseconds(500);
// A leaving or closing node flushes its notices on its next tick; these bound the wait for that.
constexpr int kLeaveTicks = 50;
// With 50 ticks, Stop sleeps for about half a second at worst.
constexpr auto kLeaveTickPause = std::chrono::milliseconds(10);

// The arguments reach Print with the types they have here, so callers cast a 64-bit id to unsigned
// long long to match %llu.
template <typename... Args>
void Report(const char* format, Args... args) {
  qv::GetConsoleRepository().Print(kGameColour, 0, format, args...);
}

// A mesh that lost its host still counts as up, so nodes are still reported and user ids exchanged
// while it has none.
bool IsUp(uint32_t state) { return state == qv::kMeshConnected || state == qv::kMeshHostLost; }

}  // namespace

void CGameMesh::Start(qv::IEngineClient& engine) {
  const uint32_t hostPort = g_meshHost.Get();
  // Get may return null, which counts as an empty value, that is, not set.
  const std::string join = g_meshJoin.Get() != nullptr ? g_meshJoin.Get() : "";
  const bool hostOnline = g_meshHostOnline.Get() != 0;
  const std::string joinUser = g_meshJoinUser.Get() != nullptr ? g_meshJoinUser.Get() : "";
  // Each term adds 0 or 1: a host port together with a join address gives 2, and no mesh is made.
  // With 0 the game goes on without a word.
  const int asked = (hostPort != 0) + !join.empty() + hostOnline + !joinUser.empty();
  if (asked == 0) return;
  if (asked > 1) {
    Report(
        "Game: more than one of Game.Mesh.Host, Game.Mesh.Join, Game.Mesh.HostOnline and "
        "Game.Mesh.JoinUser is set; no mesh\n");
    return;
  }
  // Kept because SendUserId creates its messages through the engine.
  engine_ = &engine;
  if (hostOnline || !joinUser.empty()) {
    StartOnline(engine, hostOnline, joinUser);
    return;
  }
  // Checked before the cast to 16 bits below, which would turn port 65537 into 1.
  if (hostPort > kHighestPort) {
    Report("Game: Game.Mesh.Host %u is not a UDP port (1 to %u); no mesh\n", hostPort, kHighestPort);
    return;
  }
  qv::MeshAddress hostAddress;
  const uint32_t localPort = g_meshPort.Get();
  if (!join.empty()) {
    if (!ParseMeshAddress(join.c_str(), &hostAddress)) {
      Report("Game: Game.Mesh.Join \"%s\" is not an IPv4 address and UDP port (a.b.c.d:port); no mesh\n",
             join.c_str());
      return;
    }
    // Checked only for a join; a hosted mesh binds hostPort and does not use this value.
    if (localPort > kHighestPort) {
      Report("Game: Game.Mesh.Port %u is not a UDP port (0 to %u); no mesh\n", localPort, kHighestPort);
      return;
    }
  }
  mesh_ = engine.CreateNetMesh();
  if (mesh_ == nullptr) {
    Report("Game: the engine made no mesh\n");
    return;
  }
  // Installed before Host or Join, so that an event raised during those calls is not missed.
  mesh_->SetListener(this);
  if (hostPort != 0) {
    if (mesh_->Host(kMeshMaxNodes, static_cast<uint16_t>(hostPort), true, kAnyMesh)) {
      Report("Game: mesh hosting on UDP port %u (up to %u nodes)\n", hostPort, kMeshMaxNodes);
      // Prints the first node list at once instead of at the first Frame.
      ReportNodes();
      return;
    }
    Report("Game: mesh could not host on UDP port %u\n", hostPort);
  } else {
    joinAddress_ = join;
    mesh_->Join(hostAddress, static_cast<uint16_t>(localPort), nullptr, true, kAnyMesh);
    // The state tells whether the attempt is under way; its outcome comes later through
    // OnJoinResult.
    if (mesh_->GetState() == qv::kMeshJoining) {
      Report("Game: mesh joining %s\n", join.c_str());
      return;
    }
    Report("Game: mesh could not join %s (local UDP port %u)\n", join.c_str(), localPort);
  }
  // Reached only when hosting or joining failed, since both successes return above. With mesh_
  // null again, Frame and Stop do nothing.
  delete mesh_;
  mesh_ = nullptr;
}

void CGameMesh::StartOnline(qv::IEngineClient& engine, bool host, const std::string& joinUser) {
  uint64_t hostUser = 0;
  // The id is parsed for a join only, and before online_ is set, so this way out has nothing to
  // undo.
  if (!host && !ParseMeshUserId(joinUser.c_str(), &hostUser)) {
    Report("Game: Game.Mesh.JoinUser \"%s\" is not a user id (decimal, not 0); no mesh\n", joinUser.c_str());
    return;
  }
  // A non-null online_ also marks the mesh as the peer-to-peer kind: TellUserId and OnNodeMessage
  // do nothing without it. That is why each failure below sets it back to null.
  online_ = OnlineService();
  const qv::OnlineId local = online_ != nullptr ? online_->GetLocalUserId() : qv::OnlineId{};
  if (!local.IsValid()) {
    Report("Game: the online service has no signed-in user; no peer-to-peer mesh\n");
    online_ = nullptr;
    return;
  }
  localUser_ = local.ToU64();
  if (!host && hostUser == localUser_) {
    Report("Game: Game.Mesh.JoinUser %llu is this process's own user; no mesh\n",
           static_cast<unsigned long long>(hostUser));
    online_ = nullptr;
    return;
  }
  mesh_ = engine.CreateNetMesh();
  if (mesh_ == nullptr) {
    Report("Game: the engine made no mesh\n");
    online_ = nullptr;
    return;
  }
  mesh_->SetListener(this);
  const auto localText = static_cast<unsigned long long>(localUser_);
  if (host) {
    // The port means nothing to the peer-to-peer kind: the user id is the address.
    if (mesh_->Host(kMeshMaxNodes, 0, false, kAnyMesh)) {
      Report("Game: mesh hosting over the online service as user %llu (up to %u nodes)\n", localText,
             kMeshMaxNodes);
      ReportNodes();
      return;
    }
    Report("Game: mesh could not host over the online service\n");
  } else {
    joinAddress_ = "user " + std::to_string(hostUser);
    // Remembered so that OnNodeMessage can hold the admitting node's claim against the user this
    // process set out to join.
    hostUser_ = hostUser;
    mesh_->Join(qv::MeshAddress::FromU64(hostUser), 0, nullptr, false, kAnyMesh);
    if (mesh_->GetState() == qv::kMeshJoining) {
      Report("Game: mesh joining %s as user %llu\n", joinAddress_.c_str(), localText);
      return;
    }
    Report("Game: mesh could not join %s\n", joinAddress_.c_str());
  }
  delete mesh_;
  mesh_ = nullptr;
  online_ = nullptr;
}

void CGameMesh::Frame() {
  // ReportNodes tests mesh_ itself, but TellUserId uses it unchecked and relies on this line.
  if (mesh_ == nullptr) return;
  mesh_->Tick();
  ReportNodes();
  TellUserId();
}

void CGameMesh::Stop() {
  if (mesh_ == nullptr) return;
  if (mesh_->GetState() != qv::kMeshIdle) {
    // The host closes the mesh (every other node is told it ended); any other node leaves it.
    // Either notice goes out on the next tick, which ends the local mesh.
    const bool host = mesh_->IsHost();
    if (host) {
      mesh_->Close();
    } else {
      mesh_->Leave();
    }
    // Ends as soon as the mesh is idle. If it never gets there, the mesh is deleted after the last
    // tick all the same.
    for (int tick = 0; tick < kLeaveTicks && mesh_->GetState() != qv::kMeshIdle; ++tick) {
      mesh_->Tick();
      if (mesh_->GetState() != qv::kMeshIdle) std::this_thread::sleep_for(kLeaveTickPause);
    }
    Report(host ? "Game: mesh closed\n" : "Game: mesh left\n");
  }
  // No more events: the mesh is going.
  mesh_->SetListener(nullptr);
  delete mesh_;
  mesh_ = nullptr;
  online_ = nullptr;
  // What was learned about these nodes must not carry over to a later mesh, where the same node
  // ids can stand for other users.
  users_.clear();
  answered_.clear();
  refused_.clear();
  hostUser_ = 0;
  joinedHost_ = qv::kMeshNoNode;
}

void CGameMesh::ReportNodes() {
  if (mesh_ == nullptr || !IsUp(mesh_->GetState())) return;
  uint8_t ids[qv::kMeshAllNodes] = {};
  const uint32_t count = mesh_->GetNodeIds(ids, qv::kMeshAllNodes);
  // In id order, so that every node prints the same set alike.
  std::vector<uint8_t> nodes(ids, ids + count);
  std::sort(nodes.begin(), nodes.end());
  const uint8_t host = mesh_->GetHostNodeId();
  const uint8_t local = mesh_->GetLocalNodeId();
  // This runs in every frame, so an unchanged mesh prints nothing. A change of host or of the
  // local id counts as well as a change in the set.
  if (nodes == nodes_ && host == host_ && local == local_) return;
  nodes_ = nodes;
  host_ = host;
  local_ = local;
  std::string list;
  for (uint8_t id : nodes) list += (list.empty() ? "" : ", ") + std::to_string(id);
  const std::string hostText = host == qv::kMeshNoNode ? "none" : std::to_string(host);
  Report("Game: mesh nodes {%s}, host %s, local %u\n", list.c_str(), hostText.c_str(), unsigned{local});
  // Forget the nodes that are gone (a later node may reuse the id).
  const auto gone = [&nodes](uint8_t id) { return std::find(nodes.begin(), nodes.end(), id) == nodes.end(); };
  // erase returns the next valid iterator, so the loop never steps on from a removed entry.
  for (auto it = users_.begin(); it != users_.end();) it = gone(it->first) ? users_.erase(it) : std::next(it);
  std::erase_if(answered_, gone);
  // The entries are pairs of node and claimed user, so all claims of a node that is gone are
  // dropped, and a new node with its id is reported afresh.
  std::erase_if(refused_, [&gone](const std::pair<uint8_t, uint64_t>& claim) { return gone(claim.first); });
}

void CGameMesh::TellUserId() {
  if (online_ == nullptr || engine_ == nullptr || !IsUp(mesh_->GetState())) return;
  // A message to or from a node still joining may be refused or dropped, so the ask is repeated
  // until the node answers.
  const auto now = std::chrono::steady_clock::now();
  // The steady clock keeps the pause at half a second even when the system time is changed.
  if (now < nextTell_) return;
  nextTell_ = now + kTellPause;
  for (uint8_t id : nodes_) {
    // Skips this node itself and those that answered, so the asking dies out once every other node
    // has replied.
    if (id != local_ && answered_.count(id) == 0) SendUserId(id, true);
  }
}

// Sends 69 bits: 4 for the message number, 64 for the local user id and 1 that asks for an answer.
// If no message can be made it returns silently; an unanswered ask is repeated by TellUserId.
void CGameMesh::SendUserId(uint8_t node, bool ask) {
  qv::CNetMessageWrite* writer = nullptr;
  if (engine_->CreateWriteMessage(&writer, 0, 0, 0) != 0 || writer == nullptr) return;
  writer->WriteBits(kUserIdMessage, kMessageIdBits);
  // The id goes in as its low and its high 32 bits: 0x0000000100000002 is passed as 2 and 1.
  writer->WriteBits64(static_cast<uint32_t>(localUser_), static_cast<uint32_t>(localUser_ >> 32),
                      kUserIdBits);
  writer->WriteBits(ask ? 1u : 0u, 1);
  if (qv::CNetMessageRead* message = writer->CreateReadMessage()) {
    // The result of the send is not looked at, because a lost ask or answer is made up for by the
    // next ask.
    mesh_->SendToNode(node, message, true, false, true);
    message->Release();
  }
  writer->Release();
}

void CGameMesh::OnNodeMessage(qv::CNetMessageRead* message, uint32_t id, uint8_t sender, qv::INetMesh* mesh) {
  if (id != kUserIdMessage || online_ == nullptr || message == nullptr || sender == mesh->GetLocalNodeId())
    return;
  // Claims wait for the mesh to be up (a joining node asks again), so that the node that admitted
  // this one is known.
  if (!IsUp(mesh->GetState()) || message->BitsLeft() < kUserIdBits + 1) return;
  // The length test above asks for 65 bits, the user id and the ask flag; the message number has
  // already come in as id.
  const uint64_t user = message->ReadBits64(kUserIdBits);
  const bool ask = message->ReadBits(1) != 0;
  // An answer tells that the sender took this node's user id: no more asking it.
  if (!ask) answered_.insert(sender);
  // A claim equal to the one on record skips the checks and the report, and is only answered if it
  // asks.
  const auto known = users_.find(sender);
  if (known == users_.end() || known->second != user) {
    // What a node says arrives over an unchecked peer (MeshUserClaim.h tells what is taken).
    qv::P2PSessionState state;
    MeshUserClaim claim;
    claim.user = user;
    claim.sender = sender;
    claim.localUser = localUser_;
    claim.joinedUser = hostUser_;
    // The host may have changed since this node joined, so the one that admitted it is preferred.
    // A process that hosts has no joinedHost_ and falls back on the current host.
    claim.admitter = joinedHost_ != qv::kMeshNoNode ? joinedHost_ : mesh->GetHostNodeId();
    // state is looked at only if the call succeeded, and a session still connecting counts too.
    claim.sessionWithUser = online_->GetP2PSessionState(qv::OnlineId::FromU64(user), &state) &&
                            (state.active || state.connecting);
    if (!IsUserClaimTaken(claim)) {
      // second is true only when the pair is new, so a claim repeated every half second is
      // reported once.
      if (refused_.insert({sender, user}).second) {
        Report("Game: mesh node %u claims user %llu, which its peer-to-peer link does not confirm; ignored\n",
               unsigned{sender}, static_cast<unsigned long long>(user));
      }
      // Leaves without answering, so the sender goes on asking and its claim can still be taken
      // once the checks pass.
      return;
    }
    users_[sender] = user;
    Report("Game: mesh node %u is user %llu\n", unsigned{sender}, static_cast<unsigned long long>(user));
  }
  // The answer carries no ask of its own, which keeps two nodes from replying to each other
  // without end.
  if (ask) SendUserId(sender, false);
}

void CGameMesh::OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, qv::INetMesh* mesh) {
  // An idle mesh, or the loss of the local node, means that the whole mesh is over for this
  // process and not just one peer.
  if (mesh->GetState() == qv::kMeshIdle || node == mesh->GetLocalNodeId()) {
    Report("Game: mesh ended (end type %u, detail %u)\n", endType, unsigned{detail});
    // Clearing the list and the ids below makes ReportNodes print again for a later mesh. The mesh
    // object itself stays for Stop to delete, since this can run inside its Tick.
    nodes_.clear();
    users_.clear();
    answered_.clear();
    refused_.clear();
    joinedHost_ = qv::kMeshNoNode;
    host_ = local_ = qv::kMeshNoNode;
    return;
  }
  Report("Game: mesh node %u gone (end type %u, detail %u)\n", unsigned{node}, endType, unsigned{detail});
  // Without a vote asked for now, losing the host would reset the whole mesh.
  if (node == mesh->GetHostNodeId()) {
    Report("Game: mesh host lost, voting for a new host\n");
    mesh->RequestHostVote();
  }
}

void CGameMesh::OnJoinResult(qv::INetMesh* mesh, uint32_t joined, uint32_t endType, uint8_t detail) {
  if (joined != 0) {
    // Taken now, while the host is still the node that let this one in; OnNodeMessage uses it as
    // the admitter after later host changes.
    joinedHost_ = mesh->GetHostNodeId();
    Report("Game: mesh joined %s as node %u\n", joinAddress_.c_str(), unsigned{mesh->GetLocalNodeId()});
  } else {
    Report("Game: mesh join %s failed (end type %u, detail %u)\n", joinAddress_.c_str(), endType,
           unsigned{detail});
  }
}

// Only reports. joinedHost_ is left alone, because a new host is not the node that admitted this
// one.
void CGameMesh::OnHostChanged(uint8_t host, qv::INetMesh* /*mesh*/) {
  if (host == qv::kMeshNoNode) {
    Report("Game: mesh host lost\n");
  } else {
    Report("Game: mesh host changed to %u\n", unsigned{host});
  }
}

}  // namespace game
