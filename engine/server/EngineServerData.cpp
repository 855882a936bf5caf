/*
 * Answers the game module's calls for spatial queries, console values, time, compression, the
 * world name and object flags, mostly by handing them to shared functions in `common` together
 * with the server's own part. Three small helpers fetch that part (console state, timer or quad
 * tree) anew on each call, so no pointer into a server is kept after it has gone. A missing part
 * travels on as null and the shared function decides the answer, except in IntersectSegment, which
 * turns it away itself. The box and sphere queries and the flag write run inside a
 * CServerSideScope.
 */
#include "engine/core/console/ConsoleState.h"
#include "engine/core/platform/Platform.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/server/EngineServerImpl.h"
#include "engine/server/ServerRuntime.h"
#include "engine/server/clients/ServerClients.h"
#include "engine/world/common/SideDataOps.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/segment/SegmentIntersect.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"

namespace qv {
namespace {

// The server's parts the shared data operations act on. The console state is the registered
// server console state, which outlives any one server; the others are null while there is no
// server.
CConsoleState* ServerConsole() {
  // Static, so the holder is built once, on the first call. The interface is still asked for on
  // every call, because it may be null.
  static TInterfaceHolder<IServerConsoleState> holder(kServerConsoleStateName);
  IServerConsoleState* state = holder.GetInterface();
  return state != nullptr ? state->GetConsoleState() : nullptr;
}

const CEngineTimer* ServerGameTimer() {
  CZTServer* server = GetCurrentEngineServer();
  return server != nullptr ? server->GetGameTimer() : nullptr;
}

const CQuadTree* ServerQuadTree() {
  CZTServer* server = GetCurrentEngineServer();
  // The getter yields a reference, which cannot express "no server", so the null for that case has
  // to be made here.
  return server != nullptr ? &server->GetQuadTree() : nullptr;
}

}  // namespace

// 55
int32_t CEngineServerInterface::FindObjectsInBox(const Vec3& centre, const Vec3& halfSize,
                                                 ObjectQueryCallback callback, void* userData) {
  // Has to stay alive for the whole query: the return value is computed before the scope is
  // destroyed, so callbacks made during the call run under it too.
  CServerSideScope scope;
  return common::FindObjectsInBox(ServerQuadTree(), centre, halfSize, callback, userData);
}

// 56
int32_t CEngineServerInterface::FindObjectsInSphere(const Vec3& centre, float radius,
                                                    ObjectQueryCallback callback, void* userData) {
  CServerSideScope scope;
  return common::FindObjectsInSphere(ServerQuadTree(), centre, radius, callback, userData);
}

// 57
bool CEngineServerInterface::IntersectSegment(const SegmentQuery* query, SegmentHit* hit) {
  const CQuadTree* tree = ServerQuadTree();
  // The tree is null exactly when there is no current server. All three cases leave before `hit`
  // is written.
  if (query == nullptr || hit == nullptr || tree == nullptr) return false;
  // The qv:: is needed: inside the class the plain name finds the member function, which takes
  // pointers, and hides the free one.
  return qv::IntersectSegment(*query, *hit, *tree);
}

// 58
bool CEngineServerInterface::IntersectSegmentWithObject(const SegmentQuery* query, SegmentHit* hit,
                                                        CEngineObject* object) {
  if (query == nullptr || hit == nullptr) return false;
  return qv::IntersectSegmentWithObject(*query, *hit, object);
}

// 60
void CEngineServerInterface::DebugPrint(const char* text) {}

// 61
CConsoleValue* CEngineServerInterface::FindConsoleVar(const char* name) {
  return common::FindConsoleVar(ServerConsole(), name);
}

// 62
int32_t CEngineServerInterface::ExecuteConsoleCommand(const char* line) {
  return common::ExecuteConsoleCommand(ServerConsole(), line);
}

// 66
int32_t CEngineServerInterface::SetConsoleVarFloat(const char* name, float value) {
  return common::SetConsoleVarFloat(ServerConsole(), name, value);
}

// 67
int32_t CEngineServerInterface::SetConsoleVarString(const char* name, const char* text) {
  return common::SetConsoleVarString(ServerConsole(), name, text);
}

// 69
double CEngineServerInterface::GetGameTimeSeconds() { return common::GetGameTimeSeconds(ServerGameTimer()); }

// 70
uint32_t CEngineServerInterface::GetGameTimeMs() { return common::GetGameTimeMs(ServerGameTimer()); }

// 72
uint32_t CEngineServerInterface::GetFrameTimeMs() { return common::GetFrameTimeMs(ServerGameTimer()); }

// 73
float CEngineServerInterface::GetFrameTimeSeconds() { return common::GetFrameTimeSeconds(ServerGameTimer()); }

// 84
int32_t CEngineServerInterface::GetMaxCompressedSize(uint32_t size, uint32_t* maxSize) {
  return common::GetMaxCompressedSize(size, maxSize);
}

// 85
int32_t CEngineServerInterface::CompressData(const void* source, uint32_t sourceSize, void* destination,
                                             uint32_t capacity, uint32_t* outSize) {
  return common::CompressData(source, sourceSize, destination, capacity, outSize);
}

// 86
int32_t CEngineServerInterface::DecompressData(const void* source, uint32_t sourceSize, void* destination,
                                               uint32_t capacity, uint32_t* outSize) {
  return common::DecompressData(source, sourceSize, destination, capacity, outSize);
}

// 89: the stored name, with the extension the server sends to its clients.
int32_t CEngineServerInterface::GetWorldName(char* buffer, uint32_t size) {
  CZTServer* server = GetCurrentEngineServer();
  return common::CopyWorldName(server != nullptr ? server->GetWorldName().c_str() : nullptr, buffer, size);
}

// 92
int32_t CEngineServerInterface::SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits,
                                               uint32_t mask) {
  if (object == nullptr) return kHelperNullArgument;
  const uint32_t old = qv::GetObjectFlags(object, set);
  // Bits outside the mask keep their old value and bits inside it come from `bits`. With old 0x0C,
  // mask 0x06 and bits 0x03, the kept part is 0x08 and the new part 0x02, giving 0x0A; the 0x01 in
  // `bits` lies outside the mask and is ignored.
  const uint32_t value = (old & ~mask) | (bits & mask);
  // Leaving here keeps the setter from running when nothing changes, which is also the outcome for
  // a mask of 0.
  if (value == old) return kHelperOk;
  // Opened only for the write; reading the old flags above happens outside it.
  CServerSideScope scope;
  qv::SetObjectFlags(object, set, value);
  return kHelperOk;
}

// 97
int32_t CEngineServerInterface::CreateWriteMessage(CNetMessageWrite** message, uint32_t unused1,
                                                   uint32_t unused2, uint32_t unused3) {
  // The creation function is what makes this a server message; the shared code only calls it and
  // fills in `message`. The three unused arguments have no effect.
  return common::CreateWriteMessage(&CreateServerWriteMessage, message);
}

// 137
int32_t CEngineServerInterface::SetConsoleVarFromFloat(CConsoleValue* value, float number) {
  // The console state goes along even though the value is already known, so the shared function
  // has both the value and the console it belongs to.
  return common::SetConsoleVarFromFloat(ServerConsole(), value, number);
}

// 138
int32_t CEngineServerInterface::SetConsoleVarFromString(CConsoleValue* value, const char* text) {
  return common::SetConsoleVarFromString(ServerConsole(), value, text);
}

// 139
int32_t CEngineServerInterface::SetConsoleVarBool(const char* name, bool flag) {
  return common::SetConsoleVarBool(ServerConsole(), name, flag);
}

// 140
int32_t CEngineServerInterface::SetConsoleVarFromBool(CConsoleValue* value, bool flag) {
  return common::SetConsoleVarFromBool(ServerConsole(), value, flag);
}

}  // namespace qv
