/*
 * Holds the one move routine for server objects, which turns away null, foreign and unmoved
 * objects before the server is asked, and registers the interface.
 */
#include "engine/server/EngineServerImpl.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/side/SideServices.h"

namespace qv {

int32_t CEngineServerInterface::Move(CEngineObject* object, const Vec3& position, uint32_t flags) {
  if (object == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  if (!server->IsServerObject(object)) return kHelperNullArgument;  // another side's object
  const Vec3& now = object->GetPosition();
  // The comparison is exact, so even the smallest change in one coordinate goes through to the
  // server.
  if (now.x == position.x && now.y == position.y && now.z == position.z) return kHelperOk;
  CServerSideScope scope;
  server->MoveObject(object, position, flags);
  return kHelperOk;
}

// Has to match kEngineServerInterfaceName, or lookups through that constant find nothing.
QV_REGISTER_INTERFACE(CEngineServerInterface, "IEngineServer.Default");

}  // namespace qv
