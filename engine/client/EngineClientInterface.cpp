/*
 * Looks up the world and the pending quit through the current client on each call, and registers
 * the face under the name the module asks for.
 */
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClientImpl.h"

namespace qv {

CClientWorld* CurrentClientWorld() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->GetClientWorld() : nullptr;
}

bool CEngineClientInterface::IsQuitPending() {
  const CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->IsQuitPending();
}

QV_REGISTER_INTERFACE(CEngineClientInterface, "IEngineClient.Default");

}  // namespace qv
