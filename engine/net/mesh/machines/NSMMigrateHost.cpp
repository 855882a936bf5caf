#include "engine/net/mesh/machines/NSMMigrateHost.h"

#include "engine/net/mesh/core/NetMesh.h"

namespace qv {

namespace {

inline constexpr uint32_t kMigrateStartKind = 4;

}  // namespace

CNSMMigrateHost::CNSMMigrateHost(CNetMesh* mesh) : CNetStateMachine(kNSMTypeMigrateHost, mesh, kNSMFixedId) {}

CNetMesh* CNSMMigrateHost::NetMesh() const { return static_cast<CNetMesh*>(GetMesh()); }

CNetMessageRead* CNSMMigrateHost::CreateStartData(uint8_t) {
  NSMDataMessage start;
  start.kind = kMigrateStartKind;
  start.value = newHost_;
  return start.ToReadMessage();
}

void CNSMMigrateHost::OnDisconnect(uint8_t node, uint32_t, uint8_t, INetMesh*) {
  if (!IsInitiator() && node == GetInitiator() && GetStatus() == kNSMStatusRunning) {
    // The node running the migration is gone: it will never finish, so this one ends now and the
    // mesh, still without a host, elects again.
    MarkAborted();
    NetMesh()->ElectNewHost();
    return;
  }
  // A node that left is not waited for.
  if (RemoveParticipant(node) && GetStatus() == kNSMStatusRunning && IsInitiator() && AllParticipantsReached()) {
    NetStateMachineRef hold(this);
    Advance();
  }
}

void CNSMMigrateHost::OnUpdate(bool finishing) {
  // Without participants (or once the missing ones left) nobody reports: step on the tick.
  if (!finishing && GetStatus() == kNSMStatusRunning && IsInitiator() && AllParticipantsReached()) Advance();
}

void CNSMMigrateHost::Advance() {
  CNetMesh* mesh = NetMesh();
  switch (GetState()) {
    case kNetState_Start:
    case kNSMMigrate_SetHost:
      if (mesh->FindNode(newHost_) == nullptr) {
        // The new host went away before everyone switched to it: call the migration off and
        // elect again, rather than leave the mesh with a host id nobody holds.
        SetState(kNetState_Aborted);
        MarkAborted();
        mesh->ElectNewHost();
        break;
      }
      if (GetState() == kNetState_Start) {
        SetState(kNSMMigrate_SetHost);
      } else {
        mesh->SetHost(newHost_);
        SetState(kNetState_Complete);
      }
      break;
    case kNetState_Complete:
      mesh->GetForwardingListener()->OnHostChanged(newHost_, mesh);
      SetState(kNetState_Finished);
      break;
    default:
      break;
  }
}

void CNSMMigrateHost::OnStateMessage(const NSMStateMessage& message, CMessageReader& extra) {
  CNetMesh* mesh = NetMesh();
  switch (message.state) {
    case kNetState_Start: {
      NSMDataMessage start;
      if (start.ReadFrom(extra) && start.kind == kMigrateStartKind) newHost_ = static_cast<uint8_t>(start.value);
      SetState(kNetState_Start);
      break;
    }
    case kNSMMigrate_SetHost:
      // A new host this node no longer lists is not taken: the mesh keeps waiting for a host.
      if (mesh->FindNode(newHost_) != nullptr) mesh->SetHost(newHost_);
      SetState(kNSMMigrate_SetHost);
      break;
    case kNetState_Complete:
      mesh->GetForwardingListener()->OnHostChanged(newHost_, mesh);
      SetState(kNetState_Complete);
      break;
    case kNetState_Aborted:
      SetState(kNetState_Aborted);
      break;
    default:
      break;
  }
}

void CNSMMigrateHost::OnParticipantState(uint8_t, uint32_t state, CMessageReader&) {
  if (state == GetState() && AllParticipantsReached()) Advance();
}

namespace {

bool AcceptMigrationStart(INetStateMachineMesh* mesh, uint8_t sender, CMessageReader startData) {
  // Only a node that lost its host, or the host itself, hands the mesh over, and only to a node
  // that is listed here.
  if (sender == mesh->GetLocalNodeId()) return false;
  if (mesh->GetState() != kMeshHostLost && (sender != mesh->GetHostNodeId() || sender == kMeshNoNode)) {
    return false;
  }
  NSMDataMessage start;
  if (!start.ReadFrom(startData) || start.kind != kMigrateStartKind || start.value > 0xff) return false;
  uint8_t ids[kMeshAllNodes];
  const uint32_t count = mesh->GetNodeIds(ids, kMeshAllNodes);
  for (uint32_t i = 0; i < count; ++i) {
    if (ids[i] == start.value) return true;
  }
  return false;
}

CNetStateMachine* CreateMigrateHost(INetStateMachineMesh* mesh, uint8_t) {
  CNetMesh* netMesh = dynamic_cast<CNetMesh*>(mesh);
  if (netMesh == nullptr || FindNetStateMachineOfType(mesh, kNSMTypeMigrateHost)) return nullptr;
  return new CNSMMigrateHost(netMesh);
}

const NSMFactory kMigrateHostFactory{kNSMTypeMigrateHost, "MigrateH", &CreateMigrateHost, &AcceptMigrationStart,
                                     true};
const NSMFactoryRegistration kMigrateHostRegistration{&kMigrateHostFactory};

}  // namespace

}  // namespace qv
