/*
 * Holds the node list and host state of one mesh, decides from them who may be sent to and whose
 * host changes are believed, and passes events on to listeners. Sends of messages and control
 * codes end in QueueOnNode, which checks the mesh state, the main connection and the node state
 * before the node's connection gets the bits. Leave, Close and KickNode change those same states,
 * so they must send first and change state afterwards. The listener methods call the owner first
 * and then the state machines registered for this mesh.
 */
#include "engine/net/mesh/core/NetMesh.h"

#include <cstdio>

#include "engine/core/platform/Platform.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {

CNetMesh::CNetMesh(uint32_t flags, int32_t channel, const MeshEnvironment& environment)
    : environment_(environment), manager_(flags, channel, environment.transport) {
  manager_.SetProtocolWord(kMeshProtocolWord);
}

CNetMesh::~CNetMesh() {
  // The state machines are registered under this mesh, so they go first, while its nodes and
  // connections still exist. The nodes then drop their connection references before the manager
  // drops its own.
  UnregisterMeshStateMachines(this);
  joinData_.Reset();
  pending_.clear();
  nodes_.clear();
  manager_.Reset();
}

// Messages are handled before Update, so Update sees the state they leave behind in the same
// frame.
void CNetMesh::Tick() {
  ProcessMessages();
  Update();
}

uint32_t CNetMesh::GetNowMs() { return environment_.transport.net.clock->NowMs(); }

uint64_t CNetMesh::GetPerformanceCounter() {
  // A counter supplied by the environment takes the place of the platform's, which lets the caller
  // control the ids NewRandomId makes.
  if (environment_.performanceCounter != nullptr) {
    return environment_.performanceCounter(environment_.performanceCounterContext);
  }
  return static_cast<uint64_t>(::qv::GetPerformanceCounter());
}

// Mixes the counter by shifts and exclusive ors, the last step on the low 32 bits only. A counter
// of 1 becomes 0x2001, then 0x2041, and ends as 0x40822041. Equal counter values give equal ids.
uint64_t CNetMesh::NewRandomId() {
  uint64_t x = GetPerformanceCounter();
  x ^= x << 13;
  x ^= x >> 7;
  const uint32_t low = static_cast<uint32_t>(x);
  x = (x & 0xffffffff00000000ull) | static_cast<uint32_t>(low ^ (low << 17));
  return x;
}

// Ids come in list order and stop at the capacity without a sign that more were left, so a result
// equal to the capacity may be incomplete.
uint32_t CNetMesh::GetNodeIds(uint8_t* ids, uint32_t capacity) {
  uint32_t count = 0;
  for (const MeshNode& node : nodes_) {
    if (count >= capacity || count >= kMeshAllNodes) break;
    ids[count++] = node.id;
  }
  return count;
}

float CNetMesh::GetNodePing(uint8_t id) {
  CNetConnection* connection = GetNodeConnection(id);
  // An unknown or unconnected node answers 200, so callers comparing pings need no special case
  // for it.
  if (connection == nullptr || !connection->IsConnected()) return 200.0f;
  return connection->GetRoundTripTime();
}

int CNetMesh::FindNodeIndex(uint8_t id) const {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The pointer leads into nodes_, so it must not be kept across calls that add or remove nodes.
MeshNode* CNetMesh::FindNode(uint8_t id) {
  const int index = FindNodeIndex(id);
  return index < 0 ? nullptr : &nodes_[index];
}

MeshNode* CNetMesh::FindNodeByAddress(const MeshAddress& address) {
  for (MeshNode& node : nodes_) {
    if (node.connection && node.connection->MatchesAddress(address)) return &node;
  }
  return nullptr;
}

CNetConnection* CNetMesh::GetNodeConnection(uint8_t id) {
  MeshNode* node = FindNode(id);
  return node != nullptr ? node->connection.Get() : nullptr;
}

// The socket kind answers with the port the manager bound, so the socket has to be open first. The
// other kind needs an online service and otherwise gives a default address.
MeshAddress CNetMesh::GetLocalAddress() {
  if (socketKind_) return MeshAddress::FromSocket(kMeshLocalIpv4, manager_.GetBoundPort());
  INetOnlineService* online = environment_.transport.online;
  if (online == nullptr) return MeshAddress{};
  return MeshAddress::FromU64(online->GetLocalUserId().ToU64());
}

MeshNode* CNetMesh::AddNode(uint8_t id, const MeshAddress& address, uint32_t joinTime, const char* text1,
                            const char* text2) {
  if (id == kMeshAllNodes || id == kMeshNoNode) return nullptr;
  // Both the id and the address must be new. This keeps lookups by either one unambiguous.
  if (FindNode(id) != nullptr || FindNodeByAddress(address) != nullptr) return nullptr;
  TCountedRef<CNetConnection> connection;
  if (socketKind_) {
    // CreateConnection hands over a reference, which Adopt takes without adding another;
    // AddConnection then takes the list's own.
    connection = TCountedRef<CNetConnection>::Adopt(manager_.CreateConnection(address, true));
    if (!connection) return nullptr;
    manager_.AddConnection(connection.Get(), false);
  } else {
    // FindOrCreateConnection leaves the caller no reference, so this one is not adopted. It may
    // also return a connection that was already listed for the address.
    connection = TCountedRef<CNetConnection>(manager_.FindOrCreateConnection(address, false));
    if (!connection) return nullptr;
  }
  MeshNode node;
  node.connection = std::move(connection);
  node.id = id;
  // localId_ and hostId_ must be set before their nodes are added, or those nodes start as joining
  // and need ActivateNode.
  node.state = (id == localId_ || id == hostId_) ? kMeshNodeActive : kMeshNodeJoining;
  node.joinTime = joinTime;
  // The texts are cut to fit and always terminated, and null becomes an empty text. Passing them
  // through a format of their own keeps a percent sign in a text from being read as a conversion.
  snprintf(node.text1, sizeof node.text1, "%s", text1 != nullptr ? text1 : "");
  snprintf(node.text2, sizeof node.text2, "%s", text2 != nullptr ? text2 : "");
  nodes_.push_back(std::move(node));
  return &nodes_.back();
}

void CNetMesh::ActivateNode(uint8_t id) {
  MeshNode* node = FindNode(id);
  // A node already removed or leaving stays on its way out: activation never revives it.
  if (node == nullptr || (node->state != kMeshNodeJoining && node->state != kMeshNodeActive)) return;
  node->state = kMeshNodeActive;
  // Listeners are told on each call, also when the node was active already.
  OnNodeActivated(id, this);
}

bool CNetMesh::IsActiveNode(uint8_t id) {
  const MeshNode* node = FindNode(id);
  return node != nullptr && node->state == kMeshNodeActive;
}

bool CNetMesh::IsJoinRunning(uint8_t id) {
  const MeshNode* node = FindNode(id);
  if (node == nullptr) return false;
  // A joining node is enough by itself; the machines are searched because a join can still be
  // running after its node has become active.
  if (node->state == kMeshNodeJoining) return true;
  for (const NetStateMachineRef& machine : GetMeshStateMachines(this)) {
    const NSMTypeId type = machine->GetTypeId();
    // The start parameter of these two machine types is compared with the node id, so joins of
    // other nodes do not count.
    if ((type == kNSMTypeJoinMesh || type == kNSMTypePeerJoin) && machine->GetStartParameter() == id &&
        machine->GetStatus() == kNSMStatusRunning && !machine->IsAborted()) {
      return true;
    }
  }
  return false;
}

// A node that is missing, has no connection or is on its way out counts as quiet. The local node,
// while joining or active, never does, whatever its connection reports.
bool CNetMesh::IsLinkQuiet(uint8_t id) {
  MeshNode* node = FindNode(id);
  if (node == nullptr || !node->connection) return true;
  if (node->state != kMeshNodeJoining && node->state != kMeshNodeActive) return true;
  if (id == localId_) return false;
  CNetConnection* connection = node->connection.Get();
  return !connection->IsConnected() || connection->GetTimeSinceReceive() >= kMeshQuietLinkMs;
}

bool CNetMesh::HasLostHost() {
  if (state_ == kMeshHostLost || voteRequested_) return true;
  // A node that is its own host cannot lose it by silence, though the lost state and a requested
  // vote above still count.
  if (hostId_ == localId_) return false;
  return IsLinkQuiet(hostId_);
}

bool CNetMesh::AcceptsHostVoteFrom(uint8_t sender) {
  if (state_ != kMeshConnected && state_ != kMeshHostLost) return false;
  if (sender == localId_) return false;
  const MeshNode* from = FindNode(sender);
  // This test comes before the exception for the host, so a host that is still joining or already
  // leaving cannot call a vote either.
  if (from == nullptr || from->state != kMeshNodeActive) return false;
  // The host may call an election at any time; anyone else only once this node has lost the host
  // too, so that no member can unseat a host that everyone still hears.
  return sender == hostId_ || HasLostHost();
}

bool CNetMesh::AcceptsMigrationFrom(uint8_t sender, uint8_t newHost) {
  if (state_ != kMeshConnected && state_ != kMeshHostLost) return false;
  if (sender == localId_ || newHost == kMeshAllNodes || newHost == kMeshNoNode) return false;
  if (FindNode(sender) == nullptr || FindNode(newHost) == nullptr) return false;
  // The current host may name any listed node. Anyone else must match the remembered vote exactly:
  // with initiator 3 and winner 5, node 3 naming 5 is taken, while node 3 naming 4 is refused and
  // the vote stays remembered.
  if (sender == hostId_) return true;
  if (sender != votedInitiator_ || newHost != votedWinner_) return false;
  // The vote hands the mesh over once: its initiator cannot replay the migration later. (The
  // winner may already be this node's host, when this node kept its host at the result while the
  // initiator had lost it: that migration is still taken, so that the initiator switches too.)
  ForgetVoteResult();
  return true;
}

// The lost state and the election mark are cleared even when the id is unknown or unchanged; only
// hostId_ then stays. Listeners are not told here, that is left to OnHostChanged.
void CNetMesh::SetHost(uint8_t id) {
  if (state_ == kMeshHostLost) state_ = kMeshConnected;
  otherElection_ = false;
  if (id != hostId_ && FindNode(id) != nullptr) hostId_ = id;
}

bool CNetMesh::QueueOnNode(uint8_t id, const CMessageReader& bits, bool reliable, bool allowWhileJoining) {
  // Leaving and closing are missing from this list, so once either state is set nothing more can
  // be queued.
  const bool stateAllows = state_ == kMeshConnected || state_ == kMeshHostLost ||
                           (state_ == kMeshJoining && allowWhileJoining);
  if (!stateAllows) return false;
  // Socket-kind nodes send through the main connection's socket, so all of them wait until that
  // connection is connected.
  if (socketKind_) {
    CNetConnection* main = manager_.GetMainConnection();
    if (main == nullptr || !main->IsConnected()) return false;
  }
  MeshNode* node = FindNode(id);
  if (node == nullptr || !node->connection) return false;
  // Permission to send while joining covers both sides: this mesh still joining, checked above,
  // and the target node still joining.
  if (!(node->state == kMeshNodeActive || (node->state == kMeshNodeJoining && allowWhileJoining))) return false;
  return node->connection->QueueMessage(bits, reliable);
}

bool CNetMesh::SendToNode(uint8_t id, CNetMessageRead* message, bool reliable, bool prefix,
                          bool allowWhileJoining) {
  if (message == nullptr) return false;
  CMessageWriter writer;
  // The 4-bit mark goes in front of the caller's bits, so a prefixed message is 4 bits longer and
  // the rest starts off a byte boundary.
  if (prefix) writer.WriteBits(kMeshMessagePrefixed, 4);
  writer.WriteMessage(message->GetReader());
  CMessageReader bits(writer);
  return QueueOnNode(id, bits, reliable, allowWhileJoining);
}

bool CNetMesh::SendToHost(CNetMessageRead* message, bool reliable, bool prefix, bool allowWhileJoining) {
  return SendToNode(hostId_, message, reliable, prefix, allowWhileJoining);
}

bool CNetMesh::SendToAll(CNetMessageRead* message, bool reliable, bool prefix, bool allowWhileJoining) {
  bool all = true;
  std::vector<uint8_t> ids;
  for (const MeshNode& node : nodes_) ids.push_back(node.id);
  // The send stands before the && so that it runs for every id. The other way round, the first
  // failure would keep the remaining nodes from being sent to. The local node is in the list too.
  for (uint8_t id : ids) all = SendToNode(id, message, reliable, prefix, allowWhileJoining) && all;
  return all;
}

bool CNetMesh::SendToOthers(CNetMessageRead* message, bool reliable, bool prefix, bool allowWhileJoining) {
  bool all = true;
  std::vector<uint8_t> ids;
  for (const MeshNode& node : nodes_) {
    if (node.id != localId_) ids.push_back(node.id);
  }
  for (uint8_t id : ids) all = SendToNode(id, message, reliable, prefix, allowWhileJoining) && all;
  return all;
}

void CNetMesh::SendControlTo(uint8_t target, uint32_t code, uint8_t node, const MeshEndReason& reason,
                             bool reliable) {
  CMessageWriter writer;
  WriteControlMessage(writer, code, node, reason);
  CMessageReader bits(writer);
  // Joining nodes are allowed, since control messages are part of joining. The result is dropped,
  // so the caller does not learn of a refusal.
  QueueOnNode(target, bits, reliable, true);
}

void CNetMesh::SendControlToOthers(uint32_t code, uint8_t node, const MeshEndReason& reason) {
  std::vector<uint8_t> ids;
  for (const MeshNode& other : nodes_) {
    if (other.id != localId_) ids.push_back(other.id);
  }
  for (uint8_t id : ids) SendControlTo(id, code, node, reason, true);
}

void CNetMesh::Leave() {
  // The notice must be queued before the state changes, because QueueOnNode refuses everything
  // while leaving. It is unreliable, so the host may never see it.
  if (state_ == kMeshConnected) SendControlTo(hostId_, kMeshLeaveNotice, kMeshNoNode, {}, false);
  state_ = kMeshLeaving;
}

void CNetMesh::Close() {
  // Only the host can end the mesh for everyone; any other node just leaves.
  if (!IsHost()) {
    Leave();
    return;
  }
  std::vector<uint8_t> ids;
  for (const MeshNode& node : nodes_) {
    if (node.id != localId_) ids.push_back(node.id);
  }
  // Each node is told of its own removal, not of the others'. This too has to come before the
  // closing state, which blocks sending.
  for (uint8_t id : ids) SendControlTo(id, kMeshNodeRemoved, id, MeshEndReason{kMeshEndHostClosed, 0}, true);
  state_ = kMeshClosing;
}

void CNetMesh::KickNode(uint8_t id, uint8_t reason) {
  if (!IsHost() || id == localId_ || FindNode(id) == nullptr) return;
  // The kicked node is still in the list and is told as well. Marking it as leaving first would
  // make QueueOnNode skip it.
  SendControlToOthers(kMeshNodeRemoved, id, MeshEndReason{kMeshEndRemoved, reason});
  if (MeshNode* node = FindNode(id)) {
    node->endType = kMeshEndRemoved;
    node->otherReason = reason;
    node->state = kMeshNodeLeaving;
  }
}

// ---- forwarding listener ----

void CNetMesh::OnNodeActivated(uint8_t node, INetMesh* mesh) {
  if (owner_ != nullptr) owner_->OnNodeActivated(node, mesh);
  for (const NetStateMachineRef& machine : GetMeshStateMachines(this)) machine->OnNodeActivated(node, mesh);
}

void CNetMesh::OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, INetMesh* mesh) {
  if (owner_ != nullptr) owner_->OnDisconnect(node, endType, detail, mesh);
  for (const NetStateMachineRef& machine : GetMeshStateMachines(this)) {
    machine->OnDisconnect(node, endType, detail, mesh);
  }
}

void CNetMesh::OnJoinResult(INetMesh* mesh, uint32_t joined, uint32_t endType, uint8_t detail) {
  if (owner_ != nullptr) owner_->OnJoinResult(mesh, joined, endType, detail);
  for (const NetStateMachineRef& machine : GetMeshStateMachines(this)) {
    machine->OnJoinResult(mesh, joined, endType, detail);
  }
}

// The first refusal ends the round, and later listeners are not asked. Each machine gets the join
// data from its start, because the listener before it may have read some of it.
bool CNetMesh::AcceptJoinRequest(INetMesh* mesh, uint8_t* refusalReason, CNetMessageRead* joinData) {
  if (owner_ != nullptr && !owner_->AcceptJoinRequest(mesh, refusalReason, joinData)) return false;
  for (const NetStateMachineRef& machine : GetMeshStateMachines(this)) {
    if (joinData != nullptr) joinData->SeekTo(0);
    if (!machine->AcceptJoinRequest(mesh, refusalReason, joinData)) return false;
  }
  return true;
}

// The first proposal other than kMeshNoNode wins, so the owner overrules the machines, and they
// are asked in list order.
uint8_t CNetMesh::ProposeHost(INetMesh* mesh) {
  if (owner_ != nullptr) {
    const uint8_t proposal = owner_->ProposeHost(mesh);
    if (proposal != kMeshNoNode) return proposal;
  }
  for (const NetStateMachineRef& machine : GetMeshStateMachines(this)) {
    const uint8_t proposal = machine->ProposeHost(mesh);
    if (proposal != kMeshNoNode) return proposal;
  }
  return kMeshNoNode;
}

void CNetMesh::OnHostChanged(uint8_t host, INetMesh* mesh) {
  // Listeners hear of a change once, whichever way it reaches this node.
  if (static_cast<int>(host) == reportedHost_) return;
  // Stored before the listeners run, so a listener that causes the same report again does not
  // start a second round.
  reportedHost_ = host;
  if (owner_ != nullptr) owner_->OnHostChanged(host, mesh);
  for (const NetStateMachineRef& machine : GetMeshStateMachines(this)) machine->OnHostChanged(host, mesh);
}

void CNetMesh::OnNodeMessage(CNetMessageRead* message, uint32_t id, uint8_t sender, INetMesh* mesh) {
  // The position on entry need not be 0, since fields may already have been read. Every machine is
  // put back to it, so that each listener reads the same payload.
  const uint32_t start = message != nullptr ? message->Tell() : 0;
  if (owner_ != nullptr) owner_->OnNodeMessage(message, id, sender, mesh);
  for (const NetStateMachineRef& machine : GetMeshStateMachines(this)) {
    if (message != nullptr) message->SeekTo(start);
    machine->OnNodeMessage(message, id, sender, mesh);
  }
}

void CNetMesh::OnMessage(CNetMessageRead* message, const MeshAddress& sender, INetMesh* mesh) {
  // The same rewinding as in OnNodeMessage, for messages that come with an address instead of a
  // node id.
  const uint32_t start = message != nullptr ? message->Tell() : 0;
  if (owner_ != nullptr) owner_->OnMessage(message, sender, mesh);
  for (const NetStateMachineRef& machine : GetMeshStateMachines(this)) {
    if (message != nullptr) message->SeekTo(start);
    machine->OnMessage(message, sender, mesh);
  }
}

// ---- system entry points ----

MeshEnvironment GetSystemMeshEnvironment(INetOnlineService* online) {
  MeshEnvironment environment;
  environment.transport.net = GetSystemNetEnvironment();
  environment.transport.online = online;
  return environment;
}

INetMesh* CreateNetMesh(uint32_t flags, int32_t channel, const MeshEnvironment& environment) {
  // No pointer to the new mesh is kept here, so the caller must hold on to the result.
  return new CNetMesh(flags, channel, environment);
}

}  // namespace qv
