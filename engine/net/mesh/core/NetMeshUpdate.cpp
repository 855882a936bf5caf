// Receiving, the per-frame update, node removal, host loss, elections and reset.
#include "engine/net/mesh/core/NetMesh.h"
#include "engine/net/mesh/machines/NSMHostVote.h"
#include "engine/net/mesh/machines/NSMMigrateHost.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {

void CNetMesh::ProcessMessages() {
  if (state_ == kMeshIdle) return;
  const uint32_t now = GetNowMs();
  if (joinBusy_ && now - joinBusyTime_ > kMeshJoinBusyMs) {
    joinBusy_ = false;
    joinBusyTime_ = 0;
  }
  manager_.Poll();

  CMessageReader message;
  MeshAddress sender;
  while (state_ != kMeshIdle && manager_.PopConnectionless(&message, &sender)) {
    HandleConnectionlessMessage(message, sender);
  }
  while (state_ != kMeshIdle && manager_.PopUnknown(&message, &sender)) {
    TCountedRef<CNetMessageRead> read(CreatePlainReadMessage(message));
    if (read) OnMessage(read.Get(), sender, this);
  }
  if (state_ == kMeshIdle) return;

  // Callbacks may add and remove nodes: walk a snapshot and skip nodes that went away. Nodes
  // added during the walk are read next frame.
  struct Source {
    uint8_t id;
    TCountedRef<CNetConnection> connection;
  };
  std::vector<Source> sources;
  sources.reserve(nodes_.size());
  for (const MeshNode& node : nodes_) sources.push_back(Source{node.id, node.connection});
  for (const Source& source : sources) {
    while (true) {
      MeshNode* node = FindNode(source.id);
      if (node == nullptr || node->connection.Get() != source.connection.Get()) break;
      if (!source.connection->PopReceived(&message)) break;
      bool stop = false;
      HandleNodeMessage(message, source.id, &stop);
      if (stop) return;
    }
  }
}

void CNetMesh::HandleConnectionlessMessage(CMessageReader& message, const MeshAddress& sender) {
  if (state_ == kMeshIdle || message.GetBitsLeft() < 33) return;
  if (message.ReadBits(32) != kMeshProtocolWord) return;
  if (message.ReadBits(1) == kMeshJoinRequestKind) {
    HandleJoinRequest(message, sender);
  } else {
    HandleJoinReply(message, sender);
  }
}

void CNetMesh::HandleNodeMessage(CMessageReader& message, uint8_t sender, bool* stop) {
  if (message.GetBitsLeft() < 4) return;
  const uint32_t id = message.ReadBits(4);
  if (id == kMeshMessageControl) {
    HandleControlMessage(message, sender);
    *stop = state_ == kMeshIdle;
  } else if (id == kMeshMessageStateMachine) {
    DispatchNetStateMachineMessage(this, sender, message);
  } else {
    TCountedRef<CNetMessageRead> read(CreatePlainReadMessage(message));
    if (read) OnNodeMessage(read.Get(), id, sender, this);
  }
}

bool CNetMesh::HandleControlMessage(CMessageReader& reader, uint8_t sender) {
  ControlMessage control;
  if (!ReadControlMessage(reader, &control)) return true;
  switch (control.code) {
    case kMeshJoinConfirm: {
      MeshNode* node = FindNode(sender);
      // Only the host admits, and only a node whose join it has accepted and not yet begun.
      if (!IsHost() || node == nullptr || node->state != kMeshNodeJoining || node->joinConfirmed) break;
      node->joinConfirmed = true;
      CNetStateMachine* created =
          CreateNetStateMachine(socketKind_ ? kNSMTypeJoinMesh : kNSMTypePeerJoin, this, sender);
      if (created == nullptr) break;
      NetStateMachineRef machine(created);
      machine->SetCompletionCallback(&CNetMesh::JoinMachineDone, this);
      machine->Start(sender);
      break;
    }
    case kMeshLeaveNotice: {
      MeshNode* node = FindNode(sender);
      if (node == nullptr || sender == localId_) break;
      node->state = kMeshNodeRemovedState;
      node->endType = kMeshEndLeft;
      if (IsHost()) SendControlToOthers(kMeshNodeRemoved, sender, MeshEndReason{kMeshEndLeft, 0});
      break;
    }
    case kMeshNodeRemoved: {
      // Removals are the host's word alone.
      if (sender != hostId_ || hostId_ == kMeshNoNode) break;
      if (control.node == localId_) {
        Reset(control.reason.type, control.reason.detail);
        break;
      }
      if (MeshNode* node = FindNode(control.node)) {
        node->endType = control.reason.type;
        node->otherReason = control.reason.detail;
        node->state = kMeshNodeRemovedState;
      }
      break;
    }
    case kMeshNodeLost: {
      if (!IsHost() || control.node == localId_ || control.node == sender) break;
      MeshNode* reporter = FindNode(sender);
      if (reporter == nullptr || (reporter->state != kMeshNodeJoining && reporter->state != kMeshNodeActive)) break;
      const MeshNode* lost = FindNode(control.node);
      if (lost == nullptr || (lost->state != kMeshNodeJoining && lost->state != kMeshNodeActive)) break;
      if (!IsLinkQuiet(control.node)) {
        // The host still hears that node: decided later (CheckLostReports), once the host has
        // either lost it too or heard it for long after the report (and after its join).
        for (const LostReport& report : lostReports_) {
          if (report.reporter == sender && report.lost == control.node) return state_ != kMeshIdle;
        }
        if (lostReports_.size() < kMeshAllNodes) {
          lostReports_.push_back(LostReport{sender, control.node, control.reason, GetNowMs()});
        }
        break;
      }
      SendControlToOthers(kMeshNodeRemoved, control.node, control.reason);
      if (MeshNode* node = FindNode(control.node)) {
        node->endType = control.reason.type;
        node->otherReason = control.reason.detail;
        node->state = kMeshNodeRemovedState;
      }
      break;
    }
    default:
      break;
  }
  return state_ != kMeshIdle;
}

void CNetMesh::CheckLostReports() {
  if (!IsHost()) {
    lostReports_.clear();
    return;
  }
  const uint32_t now = GetNowMs();
  std::vector<LostReport> reports;
  reports.swap(lostReports_);
  for (const LostReport& report : reports) {
    const MeshNode* reporter = FindNode(report.reporter);
    const MeshNode* lost = FindNode(report.lost);
    const auto live = [](const MeshNode* node) {
      return node != nullptr && (node->state == kMeshNodeJoining || node->state == kMeshNodeActive);
    };
    // Either end already on its way out settles the report.
    if (!live(reporter) || !live(lost)) continue;
    if (IsLinkQuiet(report.lost)) {
      // The host has lost it as well: gone for everyone.
      SendControlToOthers(kMeshNodeRemoved, report.lost, report.reason);
      if (MeshNode* node = FindNode(report.lost)) {
        node->endType = report.reason.type;
        node->otherReason = report.reason.detail;
        node->state = kMeshNodeRemovedState;
      }
    } else if (IsJoinRunning(report.lost)) {
      // A joining node is left to its join: a member that really cannot reach it ends the join,
      // and the host then removes the joiner. Once it has joined, the host must hear it for the
      // whole quiet time before the report is taken for its sender's fault.
      LostReport waiting = report;
      waiting.time = now;
      lostReports_.push_back(waiting);
    } else if (now - report.time >= kMeshQuietLinkMs) {
      // The host has heard it all along: the reporter is the node cut off from a live member.
      // Removing the reporter keeps every remaining node linked to every other, and a false report
      // costs only its sender.
      KickNode(report.reporter, 0);
    } else {
      lostReports_.push_back(report);
    }
  }
}

void CNetMesh::ReportNodeGone(uint8_t id) {
  if (IsHost()) {
    SendControlToOthers(kMeshNodeRemoved, id, MeshEndReason{kMeshEndTimedOut, 0});
  } else {
    SendControlTo(hostId_, kMeshNodeLost, id, MeshEndReason{kMeshEndTimedOut, 0}, true);
  }
}

void CNetMesh::Update() {
  if (state_ == kMeshIdle) return;
  if (state_ == kMeshLeaving || state_ == kMeshClosing) {
    // Flush what is queued (the leave or close notices), then end.
    for (size_t i = 0; i < nodes_.size(); ++i) {
      MeshNode& node = nodes_[i];
      if (node.id == localId_ || !node.connection || node.state == kMeshNodeRemovedState) continue;
      TCountedRef<CNetConnection> connection = node.connection;
      if (connection->IsConnected()) connection->Update();
    }
    Reset(kMeshEndLeft, 0);
    return;
  }
  if (voteRequested_) {
    voteRequested_ = false;
    OnHostLost(true);
    if (state_ == kMeshIdle) return;
  }
  const uint32_t now = GetNowMs();
  if (state_ == kMeshJoining && localId_ == kMeshNoNode) {
    if (now - meshTime_ > kMeshJoinTimeoutMs) {
      Reset(kMeshEndJoinFailed, 0);
      return;
    }
    CNetConnection* main = manager_.GetMainConnection();
    if (main != nullptr && main->GetTimeSinceSend() >= kMeshJoinResendMs) SendJoinRequest();
  }
  if (IsHost()) {
    // An admitted node that has not confirmed by the end of its join window never will: it only
    // holds a place (and would be handed to later joiners, who would wait for its pong).
    std::vector<uint8_t> unconfirmed;
    for (const MeshNode& node : nodes_) {
      if (node.id != localId_ && node.state == kMeshNodeJoining && !node.joinConfirmed &&
          now - node.admittedTime > kMeshJoinBusyMs) {
        unconfirmed.push_back(node.id);
      }
    }
    for (uint8_t id : unconfirmed) KickNode(id, 0);
  }
  CheckLostReports();
  for (size_t i = 0; i < nodes_.size(); ++i) {
    MeshNode& node = nodes_[i];
    if (node.id == localId_ || !node.connection) continue;
    if (node.state != kMeshNodeJoining && node.state != kMeshNodeActive) continue;
    if (!node.connection->IsTimedOut()) continue;
    node.state = kMeshNodeRemovedState;
    ReportNodeGone(node.id);
  }
  RemoveDeadNodes();
  if (state_ == kMeshIdle) return;
  ConnectionPass(true);
}

void CNetMesh::ConnectionPass(bool includeLocal) {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (!includeLocal && nodes_[i].id == localId_) continue;
    if (!nodes_[i].connection) continue;
    TCountedRef<CNetConnection> connection = nodes_[i].connection;
    const uint8_t id = nodes_[i].id;
    const uint32_t nodeState = nodes_[i].state;
    if (connection->IsConnected()) {
      if (nodeState == kMeshNodeJoining || nodeState == kMeshNodeActive) connection->Update();
    } else if (nodeState != kMeshNodeRemovedState) {
      if (IsHost()) {
        KickNode(id, 0);
      } else if (MeshNode* node = FindNode(id)) {
        node->state = kMeshNodeRemovedState;
        node->endType = kMeshEndTimedOut;
        SendControlTo(hostId_, kMeshNodeLost, id, MeshEndReason{kMeshEndTimedOut, 0}, true);
      }
    }
  }
}

void CNetMesh::RemoveDeadNodes() {
  size_t i = 0;
  while (i < nodes_.size()) {
    if (nodes_[i].state == kMeshNodeLeaving) {
      TCountedRef<CNetConnection> connection = nodes_[i].connection;
      if (connection && connection->IsConnected()) connection->Update();
      nodes_[i].state = kMeshNodeRemovedState;
    }
    if (nodes_[i].state != kMeshNodeRemovedState) {
      ++i;
      continue;
    }
    const uint8_t id = nodes_[i].id;
    const uint32_t endType = nodes_[i].endType;
    const uint8_t otherReason = nodes_[i].otherReason;
    if (nodes_[i].connection) manager_.RemoveConnection(nodes_[i].connection.Get());
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
    const bool wasHost = id == hostId_;
    OnDisconnect(id, endType, otherReason, this);
    if (state_ == kMeshIdle) return;
    const bool votePending = state_ == kMeshHostLost || voteRequested_;
    if (!votePending && wasHost) {
      Reset(kMeshEndHostLost, 0);
      return;
    }
    if (votePending && nodes_.size() == 1 && localId_ != kMeshNoNode) {
      // Alone: nobody is left to vote with, so this node hosts.
      voteRequested_ = false;
      SetHost(localId_);
      OnHostChanged(hostId_, this);
      if (state_ == kMeshIdle) return;
    }
    if (state_ == kMeshHostLost && !voteRequested_ && !FindNetStateMachineOfType(this, kNSMTypeHostVote) &&
        !FindNetStateMachineOfType(this, kNSMTypeMigrateHost)) {
      // Waiting for a new host with no election or migration left to bring one (the node that
      // was to run it went away): elect again.
      ElectNewHost();
    }
    // The callbacks may have changed the list: go on from the start of what is left.
    i = 0;
  }
}

void CNetMesh::OnHostLost(bool startVote) {
  if (state_ == kMeshConnected || state_ == kMeshHostLost) {
    state_ = kMeshHostLost;
    if (nodes_.size() > 1) {
      StartHostVote(startVote);
    } else if (localId_ != kMeshNoNode) {
      // Nobody is left to vote with (the last others went while a vote ran): this node hosts, as
      // when the last other node is removed with a vote pending.
      SetHost(localId_);
      OnHostChanged(hostId_, this);
    }
  } else {
    OnHostChanged(kMeshNoNode, this);
    state_ = kMeshLeaving;
  }
}

void CNetMesh::StartHostVote(bool start) {
  if (!start || FindNetStateMachineOfType(this, kNSMTypeHostVote)) return;
  CNetStateMachine* created = CreateNetStateMachine(kNSMTypeHostVote, this, kMeshAllNodes);
  if (created == nullptr) return;
  NetStateMachineRef machine(created);
  machine->SetCompletionCallback(&CNetMesh::HostVoteDone, this);
  machine->Start(kMeshAllNodes);
}

void CNetMesh::HostVoteDone(void* data, CNetStateMachine* machine) {
  const auto* vote = static_cast<CNSMHostVote*>(machine);
  static_cast<CNetMesh*>(data)->OnHostVoteDone(vote->GetWinner(), vote->WasRefused());
}

void CNetMesh::OnHostVoteDone(uint8_t winner, bool refused) {
  ++voteAttempts_;
  if (refused) {
    // Nobody took the start: the others still have their host. Trying again would only be
    // refused again.
    voteAttempts_ = 0;
    voteRequested_ = false;
    if (hostId_ == localId_ || !IsLinkQuiet(hostId_)) {
      // The owner asked for an election while this node still hears the host: carry on under it.
      SetHost(hostId_);
    } else {
      Reset(kMeshEndHostLost, 0);
    }
    return;
  }
  // A winner that is no longer here to host (it went after the count) hands the mesh to nobody:
  // the vote failed, as one without a winner, and counts towards the limit of attempts.
  if (winner == kMeshNoNode || !IsActiveNode(winner)) {
    if (voteAttempts_ >= kMeshHostVoteAttempts) {
      voteAttempts_ = 0;
      Reset(kMeshEndHostLost, 0);
    } else {
      ElectNewHost();
    }
    return;
  }
  voteAttempts_ = 0;
  StartHostMigration(winner);
}

void CNetMesh::StartHostMigration(uint8_t newHost) {
  if (FindNode(newHost) == nullptr) {
    ElectNewHost();
    return;
  }
  if (newHost == hostId_) {
    // The election kept the host: nothing moves, but the mesh no longer waits for a new one.
    SetHost(newHost);
    return;
  }
  if (FindNetStateMachineOfType(this, kNSMTypeMigrateHost)) return;
  CNetStateMachine* created = CreateNetStateMachine(kNSMTypeMigrateHost, this, newHost);
  if (created == nullptr) return;
  NetStateMachineRef machine(created);
  static_cast<CNSMMigrateHost*>(created)->SetNewHost(newHost);
  machine->Start(kMeshAllNodes);
}

void CNetMesh::ElectNewHost() {
  state_ = kMeshConnected;
  voteRequested_ = true;
}

void CNetMesh::Reset(uint8_t endType, uint8_t detail) {
  UnregisterMeshStateMachines(this);
  const uint8_t local = localId_;
  state_ = kMeshIdle;
  voteRequested_ = false;
  joinBusy_ = false;
  joinBusyTime_ = 0;
  lostReports_.clear();
  ForgetVoteResult();
  otherElection_ = false;
  nodes_.clear();
  manager_.Reset();
  meshTime_ = 0;
  localId_ = kMeshNoNode;
  hostId_ = kMeshNoNode;
  reportedHost_ = -1;
  nextId_ = 0;
  // Raised last, so that a listener that hosts or joins again from the event starts clean.
  if (local == kMeshNoNode) {
    OnJoinResult(this, 0, endType, detail);
  } else {
    OnDisconnect(local, endType, detail, this);
  }
}

}  // namespace qv
