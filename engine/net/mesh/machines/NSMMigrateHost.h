// The host migration: every node switches its host id to the elected node, then every node's
// listeners hear OnHostChanged once.
//
// States: 1 start (the start data names the new host), 7 every node sets the new host, 2 the
// listeners are told, 3 the initiator's end. The machine id is the type id (one per mesh). A start
// is only taken from the current host, or from the initiator of the vote this node took part in
// naming that vote's winner (CNetMesh::AcceptsMigrationFrom). A participant that disconnects is
// dropped, not waited for; when the new host itself is gone before everyone switched, the
// initiator aborts and elects again. A participant whose initiator vanishes finishes the
// migration itself when the new host is still listed (every participant learnt it from the
// start), so that every node switches and tells its listeners; otherwise it elects again.
#pragma once

#include "engine/net/mesh/statemachine/NetStateMachine.h"

namespace qv {

class CNetMesh;

enum NSMMigrateState : uint32_t {
  kNSMMigrate_SetHost = 7,
};

class CNSMMigrateHost final : public CNetStateMachine {
 public:
  explicit CNSMMigrateHost(CNetMesh* mesh);

  void OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, INetMesh* mesh) override;
  void OnUpdate(bool finishing) override;
  CNetMessageRead* CreateStartData(uint8_t parameter) override;
  void OnStateMessage(const NSMStateMessage& message, CMessageReader& extra) override;
  void OnParticipantState(uint8_t node, uint32_t state, CMessageReader& extra) override;

  uint8_t GetNewHost() const { return newHost_; }
  void SetNewHost(uint8_t id) { newHost_ = id; }

 private:
  CNetMesh* NetMesh() const;
  // The initiator's step once every participant reached the current state.
  void Advance();

  uint8_t newHost_ = kMeshNoNode;
};

}  // namespace qv
