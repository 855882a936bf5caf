#include "engine/net/mesh/machines/NSMHostVote.h"

#include "engine/net/mesh/core/NetMesh.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {

CConsoleVarUInt g_netNsmHostVoteTimeout("Net.NSM.HostVote.Timeout", 15000,
                                        "Changes the default timeout used for the HostVote NetStateMachine");
CConsoleVarUInt g_netNsmHostVotePauseInStart("Net.NSM.HostVote.PauseInStart", 2000, "Pause");

namespace {

// A waiting trace point is passed at most this often while the initiator pauses.
constexpr uint32_t kWaitTraceIntervalMs = 251;

}  // namespace

void NSMVoteMessage::WriteTo(CMessageWriter& writer) const {
  writer.WriteBits(kind, 32);
  writer.WriteBits(electionId, 32);
  writer.WriteBits(node, 32);  // the byte and its three zero bytes
}

bool NSMVoteMessage::ReadFrom(CMessageReader& reader) {
  if (reader.GetBitsLeft() < kBits) return false;
  kind = reader.ReadBits(32);
  electionId = reader.ReadBits(32);
  node = static_cast<uint8_t>(reader.ReadBits(32));
  return true;
}

CNetMessageRead* NSMVoteMessage::ToReadMessage() const {
  CMessageWriter writer;
  WriteTo(writer);
  CMessageReader bits(writer);
  CNetMessageRead* message = CreatePlainReadMessage(bits);
  if (message != nullptr) message->AddRef();
  return message;
}

CNSMHostVote::CNSMHostVote(CNetMesh* mesh) : CNetStateMachine(kNSMTypeHostVote, mesh, kNSMFixedId) {
  SetTimeout(g_netNsmHostVoteTimeout.Get());
  const uint64_t x = mesh->GetPerformanceCounter();
  electionId_ = static_cast<uint32_t>((x * 196314165ull + 907633515ull) >> 32);
  electionIdCopy_ = electionId_;
  // A new election: whatever the last one decided no longer hands over the mesh.
  mesh->ForgetVoteResult();
}

bool CNSMHostVote::WasRefused() const {
  if (!IsTimedOut() || abortedByDisconnect_ || GetParticipants().empty()) return false;
  // Another node has lost the host too: whoever left this start untaken was busy with another
  // election, not refusing.
  if (NetMesh()->HasSeenOtherElection()) return false;
  for (const NSMParticipant& participant : GetParticipants()) {
    if (participant.startReported) return false;
  }
  return true;
}

CNetMesh* CNSMHostVote::NetMesh() const { return static_cast<CNetMesh*>(GetMesh()); }

uint8_t CNSMHostVote::ChooseCandidate() {
  CNetMesh* mesh = NetMesh();
  const uint8_t proposal = mesh->GetForwardingListener()->ProposeHost(mesh);
  if (proposal != kMeshNoNode) return proposal;
  uint8_t ids[kMeshAllNodes];
  const uint32_t count = mesh->GetNodeIds(ids, kMeshAllNodes);
  return PickCandidate(ids, count, mesh->GetHostNodeId());
}

CNetMessageRead* CNSMHostVote::CreateStartData(uint8_t) {
  NSMDataMessage start;
  start.kind = kNSMVoteStartKind;
  start.value = electionId_;
  return start.ToReadMessage();
}

void CNSMHostVote::OnDisconnect(uint8_t node, uint32_t, uint8_t, INetMesh*) {
  if (GetStatus() != kNSMStatusRunning) return;
  if (!IsInitiator() && node == GetInitiator()) {
    // The node running this vote is gone and will never finish it: end now and elect again (as
    // the timeout would), rather than hold the vote's id while the others call theirs.
    abortedByDisconnect_ = true;
    MarkAborted();
    return;
  }
  if (!RemoveParticipant(node)) return;
  // The vote cannot complete without that node's voice: abort at once (the tick ends it).
  abortedByDisconnect_ = true;
  NetStateMachineRef hold(this);
  SetState(kNetState_Aborted);
  MarkAborted();
}

void CNSMHostVote::OnUpdate(bool finishing) {
  if (finishing || !IsInitiator() || GetState() != kNetState_Start || !startReached_) return;
  const uint32_t now = NetMesh()->GetNowMs();
  if (now - startReachedTime_ > g_netNsmHostVotePauseInStart.Get()) {
    startReached_ = false;
    startReachedTime_ = 0;
    lastWaitTrace_ = 0;
    SetState(kNSMHostVote_Vote);
  } else if (now - lastWaitTrace_ >= kWaitTraceIntervalMs) {
    lastWaitTrace_ = now;  // the waiting trace point
  }
}

void CNSMHostVote::OnStateMessage(const NSMStateMessage& message, CMessageReader& extra) {
  switch (message.state) {
    case kNetState_Start: {
      NetMesh()->RequestHostVote();
      NSMDataMessage start;
      if (start.ReadFrom(extra) && start.kind == kNSMVoteStartKind) {
        electionId_ = start.value;
        electionIdCopy_ = start.value;
      }
      SetState(kNetState_Start);
      break;
    }
    case kNSMHostVote_Vote: {
      NSMVoteMessage vote;
      vote.kind = kNSMVoteKind;
      vote.electionId = electionId_;
      vote.node = ChooseCandidate();
      CNetMessageRead* record = vote.ToReadMessage();
      SetState(kNSMHostVote_Vote, record);
      if (record != nullptr) record->Release();
      break;
    }
    case kNSMHostVote_Result: {
      NSMVoteMessage result;
      // The participant does not keep the winner. When it is the host this node still lists, no
      // migration follows, so the mesh stops waiting for a new host here.
      CNetMesh* mesh = NetMesh();
      const bool valid =
          result.ReadFrom(extra) && result.kind == kNSMVoteResultKind && result.electionId == electionId_;
      // The migration that follows is taken only from this vote's initiator, to this winner.
      if (valid) mesh->RememberVoteResult(GetInitiator(), result.node);
      if (valid && result.node == mesh->GetHostNodeId() && mesh->FindNode(result.node) != nullptr) {
        mesh->SetHost(result.node);
      }
      SetState(kNSMHostVote_Result);
      break;
    }
    case kNetState_Complete:
    case kNetState_Aborted:
    case kNSMHostVote_Tally:
      SetState(message.state);
      break;
    default:
      break;
  }
}

void CNSMHostVote::OnParticipantState(uint8_t node, uint32_t state, CMessageReader& extra) {
  const bool allHere = state == GetState() && AllParticipantsReached();
  switch (state) {
    case kNetState_Start:
      if (allHere && !startReached_) {
        votes_.assign(GetParticipants().size() + 1, kMeshNoNode);
        startReached_ = true;
        startReachedTime_ = NetMesh()->GetNowMs();
      }
      break;
    case kNSMHostVote_Vote: {
      NSMVoteMessage vote;
      if (!vote.ReadFrom(extra) || vote.kind != kNSMVoteKind || vote.electionId != electionId_) break;
      if (votes_.size() != GetParticipants().size() + 1) votes_.assign(GetParticipants().size() + 1, kMeshNoNode);
      const int index = FindParticipant(node);
      votes_[index >= 0 ? static_cast<size_t>(index) : votes_.size() - 1] = vote.node;
      if (allHere) {
        votes_.back() = ChooseCandidate();
        SetState(kNSMHostVote_Tally);
      }
      break;
    }
    case kNSMHostVote_Tally:
      if (allHere) {
        CNetMesh* mesh = NetMesh();
        std::vector<uint8_t> candidates;
        for (const MeshNode& listed : mesh->GetNodes()) {
          if (mesh->IsActiveNode(listed.id)) candidates.push_back(listed.id);
        }
        winner_ = CountVotes(votes_, candidates, mesh->GetLocalNodeId());
        NSMVoteMessage result;
        result.kind = kNSMVoteResultKind;
        result.electionId = electionId_;
        result.node = winner_;
        CNetMessageRead* record = result.ToReadMessage();
        SetState(kNSMHostVote_Result, record);
        if (record != nullptr) record->Release();
      }
      break;
    case kNSMHostVote_Result:
      if (allHere) SetState(kNetState_Complete);
      break;
    case kNetState_Complete:
      if (allHere) SetState(kNetState_Finished);
      break;
    case kNetState_Aborted:
      SetState(kNetState_Aborted);
      break;
    default:
      break;
  }
}

void CNSMHostVote::OnComplete() {
  if (IsAborted() && (abortedByDisconnect_ || IsTimedOut()) && !HasCompletionCallback()) {
    NetMesh()->ElectNewHost();
  }
}

namespace {

CNetStateMachine* CreateHostVote(INetStateMachineMesh* mesh, uint8_t) {
  CNetMesh* netMesh = dynamic_cast<CNetMesh*>(mesh);
  if (netMesh == nullptr || FindNetStateMachineOfType(mesh, kNSMTypeHostVote)) return nullptr;
  return new CNSMHostVote(netMesh);
}

bool AcceptHostVoteStart(INetStateMachineMesh* mesh, uint8_t sender, CMessageReader) {
  CNetMesh* netMesh = dynamic_cast<CNetMesh*>(mesh);
  if (netMesh == nullptr || !netMesh->AcceptsHostVoteFrom(sender)) return false;
  netMesh->NoteOtherElection();
  return true;
}

const NSMFactory kHostVoteFactory{kNSMTypeHostVote, "HostVote", &CreateHostVote, &AcceptHostVoteStart, true};
const NSMFactoryRegistration kHostVoteRegistration{&kHostVoteFactory};

}  // namespace

}  // namespace qv
