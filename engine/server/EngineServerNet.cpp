#include "engine/core/platform/Platform.h"
#include "engine/server/EngineServerImpl.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"

namespace qv {

// 14
int32_t CEngineServerInterface::SendObjectMessageToClients(CEngineObject* object, CNetMessageWrite* message,
                                                           uint32_t flags) {
  return kHelperMissing;
}

// 15
int32_t CEngineServerInterface::SendObjectMessageToServer(CEngineObject* object, CNetMessageWrite* message,
                                                          uint32_t flags) {
  return kHelperMissing;
}

// 68
int32_t CEngineServerInterface::OpenClientSocket(int32_t* socket) { return kHelperMissing; }

// 103
int32_t CEngineServerInterface::SendToObject(CNetMessageWrite* message, uint32_t value, CEngineObject* object,
                                             uint32_t unused) {
  return kHelperMissing;
}

// 104
int32_t CEngineServerInterface::SendToServerShell(CNetMessageWrite* message, CClientLink* client,
                                                  uint32_t unused) {
  return kHelperMissing;
}

// 105
int32_t CEngineServerInterface::SetObjectCreateMessage(CEngineObject* object, CNetMessageWrite* message) {
  return kHelperMissing;
}

// 106
int32_t CEngineServerInterface::SendToClientOf(CNetMessageWrite* message, PlayerEntry* player,
                                               uint32_t flags) {
  return kHelperMissing;
}

// 107
int32_t CEngineServerInterface::SendToClient(CNetMessageWrite* message, CClientLink* client, uint32_t flags) {
  return kHelperMissing;
}

// 108
bool CEngineServerInterface::IsObjectOnClient(CEngineObject* object, CClientLink* client) { return false; }

// 109
uint32_t CEngineServerInterface::GetPlayerId(PlayerEntry* player) { return 0; }

// 110
bool CEngineServerInterface::IsPlayerLocal(PlayerEntry* player) { return false; }

// 111
bool CEngineServerInterface::IsClientLocal(CClientLink* client) { return false; }

// 112
int32_t CEngineServerInterface::GetClientRoundTripTime(CClientLink* client, float* milliseconds) {
  return kHelperMissing;
}

// 113
bool CEngineServerInterface::GetClientMaxRate(CClientLink* client, uint32_t* bitsPerSecond) { return false; }

// 114
bool CEngineServerInterface::SetClientMaxRate(CClientLink* client, uint32_t bitsPerSecond) { return false; }

// 115
int32_t CEngineServerInterface::SetTotalRate(uint32_t bitsPerSecond) { return kHelperMissing; }

// 116
PlayerEntry* CEngineServerInterface::AddPlayerOp(CClientLink* client, uint32_t index, uint32_t unused) {
  return nullptr;
}

// 117
int32_t CEngineServerInterface::RemovePlayerOp(CClientLink* client, uint32_t index) { return kHelperMissing; }

// 118
int32_t CEngineServerInterface::AdmitClient(CClientLink* client) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return client == nullptr ? kHelperNullArgument : kHelperMissing;
  return server->GetRuntime().GetClients().AdmitClient(client);
}

// 119
int32_t CEngineServerInterface::DisconnectClient(CClientLink* client) { return kHelperMissing; }

// 120
int32_t CEngineServerInterface::SetPlayerPosition(PlayerEntry* player, const Vec3& position) {
  return kHelperMissing;
}

// 128
int32_t CEngineServerInterface::SaveWorld(IStreamOut* stream, uint32_t flags) { return kHelperMissing; }

// 129
int32_t CEngineServerInterface::RestoreWorld(IStreamIn* stream, uint32_t flags) { return kHelperMissing; }

// 130
int32_t CEngineServerInterface::LoadWorld(const char* name) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  if (name == nullptr) return kHelperNullArgument;
  CServerSideScope scope;
  return server->LoadWorld(name, GetMillisecondsSinceStart());
}

// 131
int32_t CEngineServerInterface::UnloadWorld() {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  server->UnloadWorld();
  return kHelperOk;
}

// 132
int32_t CEngineServerInterface::RunWorld() {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  return server->RunWorld();
}

// 133
int32_t CEngineServerInterface::GetUdpSocket(int32_t* socket) { return kHelperMissing; }

// 135
int32_t CEngineServerInterface::SetClientReady(CClientLink* client) { return kHelperMissing; }

}  // namespace qv
