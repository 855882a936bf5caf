#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClientImpl.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"

namespace qv {

// 14
int32_t CEngineClientInterface::SendObjectMessageToClients(CEngineObject* object, CNetMessageWrite* message,
                                                           uint32_t flags) {
  return kHelperMissing;
}

// 15
int32_t CEngineClientInterface::SendObjectMessageToServer(CEngineObject* object, CNetMessageWrite* message,
                                                          uint32_t flags) {
  return kHelperMissing;
}

// 68
int32_t CEngineClientInterface::OpenClientSocket(int32_t* socket) { return kHelperMissing; }

// 112
bool CEngineClientInterface::StartHostedServer(void* createData, uint16_t port, const char* bindAddress,
                                               uint32_t maxConnections) {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->StartHostedServer(createData, port, bindAddress, maxConnections);
}

// 113
bool CEngineClientInterface::StartLocalServer(void* createData) {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->StartLocalServer(createData);
}

// 114
void CEngineClientInterface::DestroyLocalServer() {
  if (CZTClient* client = GetCurrentEngineClient()) client->DestroyLocalServer();
}

// 115
bool CEngineClientInterface::ConnectToLocalServer() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->ConnectToLocalServer();
}

// 116
int32_t CEngineClientInterface::ConnectToServer(const char* address, ConnectProgressCallback progress,
                                                void* userData) {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->ConnectToServer(address, progress, userData) : kHelperMissing;
}

// 117
int32_t CEngineClientInterface::GetClientId(uint32_t playerIndex, uint8_t* id) { return kHelperMissing; }

// 118
int32_t CEngineClientInterface::SetBandwidth(uint32_t bitsPerSecond) { return kHelperMissing; }

// 119
void CEngineClientInterface::Disconnect() {
  if (CZTClient* client = GetCurrentEngineClient()) client->Disconnect();
}

// 120
bool CEngineClientInterface::IsConnected() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->IsConnected();
}

// 121
void CEngineClientInterface::RequestQuit() {
  if (CZTClient* client = GetCurrentEngineClient()) client->RequestQuit();
}

// 122
void CEngineClientInterface::RequestQuitWithCode(int32_t code) {
  if (CZTClient* client = GetCurrentEngineClient()) client->RequestQuitWithCode(code);
}

// 129
int32_t CEngineClientInterface::SendToServer(CNetMessageWrite* message, uint32_t flags) {
  return kHelperMissing;
}

// 130
int32_t CEngineClientInterface::SendToServerWithObject(CNetMessageWrite* message, uint32_t playerIndex,
                                                       uint32_t flags) {
  return kHelperMissing;
}

// 131
int32_t CEngineClientInterface::GetServerAddress(uint8_t* address, uint16_t* port) { return kHelperMissing; }

// 132
CNetMesh* CEngineClientInterface::CreateNetMesh() { return nullptr; }

// 133
CNetGroup* CEngineClientInterface::CreateNetGroup() { return nullptr; }

// 136
int32_t CEngineClientInterface::GetUdpSocket(int32_t* socket) { return kHelperMissing; }

// 137
int32_t CEngineClientInterface::IsServerLinkLocal(bool* local) { return kHelperMissing; }

// 138
int32_t CEngineClientInterface::StartContentScan(uint32_t kind, bool force) { return kHelperMissing; }

// 139
bool CEngineClientInterface::IsContentReady(uint32_t flag) { return false; }

// 140
int32_t CEngineClientInterface::MountContentPackages(uint32_t value) { return kHelperMissing; }

// 141
int32_t CEngineClientInterface::UnmountContentPackages() { return kHelperMissing; }

// 142
bool CEngineClientInterface::EnterWorld(const char* worldName, double serverTime) {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->EnterWorld(worldName, serverTime);
}

// 143
void CEngineClientInterface::ExitWorld() {
  if (CZTClient* client = GetCurrentEngineClient()) client->ExitWorld();
}

// 144
bool CEngineClientInterface::IsInWorld() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->IsInWorld();
}

// 145
int32_t CEngineClientInterface::SetBlockSystemKeys(bool block) { return kHelperMissing; }

// 146
int32_t CEngineClientInterface::GetBlockSystemKeys(bool* block) { return kHelperMissing; }

// 147
void CEngineClientInterface::UpdateObjects() {
  if (CClientWorld* world = CurrentClientWorld()) world->UpdateObjects();
}

}  // namespace qv
