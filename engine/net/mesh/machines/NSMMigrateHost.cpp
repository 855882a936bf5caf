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
    CNetMesh* mesh = NetMesh();
    NetStateMachineRef hold(this);
    if (newHost_ != node && mesh->FindNode(newHost_) != nullptr) {
      // The node running the migration is gone, but the new host it named is here: every
      // participant had that name from the start, so each finishes the switch on its own.
      mesh->SetHost(newHost_);
      mesh->GetForwardingListener()->OnHostChanged(newHost_, mesh);
      SetState(kNetState_Complete);
      return;
    }
    // Neither the node running the migration nor its new host is left: the mesh, still without a
    // host, elects again.
    MarkAborted();
    mesh->ElectNewHost();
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
  // Only the host hands the mesh over at will; otherwise only the vote this node took part in
  // does, through its initiator and to its winner.
  CNetMesh* netMesh = dynamic_cast<CNetMesh*>(mesh);
  NSMDataMessage start;
  if (netMesh == nullptr || !start.ReadFrom(startData) || start.kind != kMigrateStartKind || start.value > 0xff) {
    return false;
  }
  return netMesh->AcceptsMigrationFrom(sender, static_cast<uint8_t>(start.value));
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
