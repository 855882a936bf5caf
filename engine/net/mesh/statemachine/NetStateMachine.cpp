/*
 * Runs one node's side of a machine; initiator_ decides which side that is. On the initiator,
 * Start lists the participants and sends the first message, and HandleRemoteState stores each
 * report before it calls OnParticipantState, where a type can test AllParticipantsReached and move
 * on with SetState. On a participant, HandleRemoteState passes the initiator's state to
 * OnStateMessage, whose base version calls SetState, and that sends the same state back as the
 * report.
 */
#include "engine/net/mesh/statemachine/NetStateMachine.h"

#include <cassert>

#include "engine/net/mesh/statemachine/NSMRegistry.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {

CNetStateMachine::CNetStateMachine(NSMTypeId typeId, INetStateMachineMesh* mesh, uint32_t flags)
    : typeId_(typeId), mesh_(mesh), flags_(flags) {
  machineId_ = (flags & kNSMFixedId) != 0 ? typeId : static_cast<uint32_t>(mesh->NewRandomId());
  // The registry takes the first reference, so the count is 1 when construction ends. Release
  // deletes the object at zero, so machines must be made with new.
  RegisterNetStateMachine(mesh, this);
}

CNetStateMachine::~CNetStateMachine() = default;

uint32_t CNetStateMachine::Release() {
  assert(refs_ > 0);
  // With asserts compiled out, this keeps a surplus release from wrapping the count round to
  // 0xFFFFFFFF.
  if (refs_ == 0) return 0;
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

bool CNetStateMachine::IsInitiator() {
  // Before a start initiator_ is kMeshNoNode; the first test keeps such a machine from counting as
  // the initiator even if the mesh gives that same value as the local id.
  return initiator_ != kMeshNoNode && mesh_->GetLocalNodeId() == initiator_;
}

bool CNetStateMachine::AllParticipantsReached() const {
  // An empty list gives true, so an initiator alone in its mesh has nobody to wait for. Only a
  // report equal to the current state counts, not one of a different state.
  for (const NSMParticipant& participant : participants_) {
    if (participant.reportedState != state_) return false;
  }
  return true;
}

int CNetStateMachine::FindParticipant(uint8_t node) const {
  for (size_t i = 0; i < participants_.size(); ++i) {
    if (participants_[i].node == node) return static_cast<int>(i);
  }
  return -1;
}

bool CNetStateMachine::RemoveParticipant(uint8_t node) {
  const int index = FindParticipant(node);
  if (index < 0) return false;
  // The order changes: removing 2 from {2, 5, 7} leaves {7, 5}, so an index found earlier is no
  // longer valid.
  participants_[index] = participants_.back();
  participants_.pop_back();
  return true;
}

void CNetStateMachine::SetParticipantSentState(uint8_t node, uint32_t state) {
  for (NSMParticipant& participant : participants_) {
    if (node == kMeshAllNodes || participant.node == node) participant.sentState = state;
  }
}

void CNetStateMachine::SendToParticipants(CNetMessageRead* message) {
  if (message == nullptr) return;
  if (IsInitiator()) {
    // Copy the ids first: a send never calls back, but the list is ours to change.
    std::vector<uint8_t> nodes;
    nodes.reserve(participants_.size());
    for (const NSMParticipant& participant : participants_) nodes.push_back(participant.node);
    for (uint8_t node : nodes) mesh_->SendToNode(node, message, true, false, true);
  } else if (initiator_ != kMeshNoNode) {
    mesh_->SendToNode(initiator_, message, true, false, true);
  }
}

void CNetStateMachine::SetStatus(uint32_t status) {
  status_ = status;
  // SetState ends here, so each state change also restarts the time-out.
  if (status != kNSMStatusNotStarted) lastActivity_ = mesh_->GetNowMs();
}

namespace {

// The plain read message of a record with an extra message appended.
template <class Record>
CNetMessageRead* BuildNodeMessage(const Record& record, CNetMessageRead* extra) {
  CNetMessageWrite* writer = record.CreateWriter();
  if (writer == nullptr) return nullptr;
  if (extra != nullptr) writer->WriteMessageRaw(extra);
  CNetMessageRead* message = writer->CreateReadMessage();
  writer->Release();
  return message;
}

}  // namespace

void CNetStateMachine::Start(uint8_t parameter) {
  NSMStartMessage start;
  start.typeId = typeId_;
  start.machineId = machineId_;
  start.parameter = parameter;
  // Called before the fields below are set, so an override sees the state, initiator and
  // participants from before this start.
  CNetMessageRead* extra = CreateStartData(parameter);
  CNetMessageRead* message = BuildNodeMessage(start, extra);
  if (extra != nullptr) extra->Release();

  // Must be set before the loop, which leaves this node out of the list, and before the send,
  // which picks its receivers by IsInitiator.
  initiator_ = mesh_->GetLocalNodeId();
  parameter_ = parameter;
  state_ = kNetState_Start;
  status_ = kNSMStatusRunning;
  lastActivity_ = mesh_->GetNowMs();

  participants_.clear();
  uint8_t ids[kMeshAllNodes];
  const uint32_t count = mesh_->GetNodeIds(ids, kMeshAllNodes);
  for (uint32_t i = 0; i < count; ++i) {
    if (ids[i] == initiator_) continue;
    // The reported state begins at 0, not at the start state, so AllParticipantsReached stays
    // false until each participant has answered.
    participants_.push_back(NSMParticipant{ids[i], kNetState_Start, 0});
  }
  SendToParticipants(message);
  if (message != nullptr) message->Release();
}

void CNetStateMachine::SetState(uint32_t state, CNetMessageRead* extra) {
  // A repeated state sends nothing and does not restart the time-out through SetStatus.
  if (state == state_) return;
  NSMStateMessage change;
  change.machineId = machineId_;
  change.state = state;
  CNetMessageRead* message = BuildNodeMessage(change, extra);
  state_ = state;
  const bool initiator = IsInitiator();
  if (initiator) SetParticipantSentState(kMeshAllNodes, state);
  // Complete ends a participant at once, but the initiator keeps running so that it can still take
  // the reports of Complete; Finished ends either side. Aborted counts as running here: the tick
  // ends such a machine by aborted_, which this method does not set.
  const uint32_t status =
      (state == kNetState_Finished || (state == kNetState_Complete && !initiator)) ? kNSMStatusFinished
                                                                                  : kNSMStatusRunning;
  if (state != kNetState_Finished) SendToParticipants(message);
  if (message != nullptr) message->Release();
  SetStatus(status);
}

void CNetStateMachine::OnStateMessage(const NSMStateMessage& message, CMessageReader& extra) {
  SetState(message.state);
}

void CNetStateMachine::HandleRemoteState(INetStateMachineMesh* mesh, uint8_t sender,
                                         const NSMStateMessage& message, CMessageReader& extra) {
  // The virtual calls below may unregister this machine, and the registry may hold its last other
  // reference.
  NetStateMachineRef hold(this);
  if (IsInitiator()) {
    const int index = FindParticipant(sender);
    if (index < 0) return;
    NSMParticipant& participant = participants_[index];
    // Until the participant has taken this run's start, what it reports is left over from an
    // earlier run under the same id.
    if (!participant.startReported) {
      if (message.state != kNetState_Start) return;
      participant.startReported = true;
    }
    lastActivity_ = mesh_->GetNowMs();
    // Stored before OnParticipantState, so that AllParticipantsReached already counts this report.
    // That call may remove the participant, so the reference must not be used after it.
    participant.reportedState = message.state;
    if (message.state == kNetState_Aborted) aborted_ = true;
    OnParticipantState(sender, message.state, extra);
  } else {
    // Only the node that started this instance drives it.
    if (sender != initiator_) return;
    lastActivity_ = mesh_->GetNowMs();
    // Set before the call, so an override already sees IsAborted. The base version still reports
    // the abort to the initiator, and a later tick ends this instance.
    if (message.state == kNetState_Aborted) aborted_ = true;
    OnStateMessage(message, extra);
  }
}

}  // namespace qv
