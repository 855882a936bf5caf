// The two registered sides of IEnginePhysics. Each names its side's simulation through the side's
// current engine object, so the answer follows the client entering and leaving worlds and the
// server loading and unloading them.
#include "engine/client/EngineClient.h"
#include "engine/physics/enginephysics/ZTPhysicsSim.h"
#include "engine/server/EngineServer.h"

namespace qv {

CPhysicsSimulation* CZTPhysicsSimClient::GetSimulation() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->GetPhysicsSimulation() : nullptr;
}

CPhysicsSimulation* CZTPhysicsSimServer::GetSimulation() {
  CZTServer* server = GetCurrentEngineServer();
  return server != nullptr ? server->GetPhysicsSimulation() : nullptr;
}

QV_REGISTER_INTERFACE(CZTPhysicsSimClient, "IEnginePhysics.Client");
QV_REGISTER_INTERFACE(CZTPhysicsSimServer, "IEnginePhysics.Server");

}  // namespace qv
