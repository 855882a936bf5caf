/*
 * Answers the interface's data operations: spatial queries, console values, time, compression,
 * object flags and messages. Small lookups fetch the current client's console, game timer and quad
 * tree anew for each call, and many methods just pass the result, null included, to shared
 * operations that take such data as arguments. Nothing is kept between calls, so a method acts on
 * whichever client is current at that moment. A few methods check their arguments here first and
 * answer with a kHelper code or false.
 */
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClientImpl.h"
#include "engine/core/console/ConsoleState.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/world/common/CommonOps.h"
#include "engine/world/common/SideDataOps.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/segment/SegmentIntersect.h"
#include "engine/world/object/ObjectCreateParams.h"

namespace qv {
namespace {

// The client's parts the shared data operations act on; null while there is no client.
CConsoleState* ClientConsole() {
  // The pointer refers to a member of the client, so it is used within one call and not stored.
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? &client->GetConsoleState() : nullptr;
}

const CEngineTimer* ClientGameTimer() {
  CZTClient* client = GetCurrentEngineClient();
  // Null in two cases: there is no current client, or the client has no timer because it is before
  // Init or after termination.
  return client != nullptr ? client->GetGameTimer() : nullptr;
}

const CQuadTree* ClientQuadTree() {
  // The tree lives inside the world, so without a world the queries are given null.
  CClientWorld* world = CurrentClientWorld();
  return world != nullptr ? &world->GetQuadTree() : nullptr;
}

}  // namespace

// 55
int32_t CEngineClientInterface::FindObjectsInBox(const Vec3& centre, const Vec3& halfSize,
                                                 ObjectQueryCallback callback, void* userData) {
  return common::FindObjectsInBox(ClientQuadTree(), centre, halfSize, callback, userData);
}

// 56
int32_t CEngineClientInterface::FindObjectsInSphere(const Vec3& centre, float radius,
                                                    ObjectQueryCallback callback, void* userData) {
  return common::FindObjectsInSphere(ClientQuadTree(), centre, radius, callback, userData);
}

// 57
bool CEngineClientInterface::IntersectSegment(const SegmentQuery* query, SegmentHit* hit) {
  const CQuadTree* tree = ClientQuadTree();
  // Checked here because all three are passed on as references, which cannot be null. When this
  // line answers false, the caller's hit is untouched.
  if (query == nullptr || hit == nullptr || tree == nullptr) return false;
  // The qv:: is needed: inside the class the plain name finds this method, not the free function
  // that does the work.
  return qv::IntersectSegment(*query, *hit, *tree);
}

// 58
bool CEngineClientInterface::IntersectSegmentWithObject(const SegmentQuery* query, SegmentHit* hit,
                                                        CEngineObject* object) {
  // Just the given object is tested, so no world or tree is looked up.
  if (query == nullptr || hit == nullptr) return false;
  return qv::IntersectSegmentWithObject(*query, *hit, object);
}

// 60
void CEngineClientInterface::DebugPrint(const char* text) {}

// 61
CConsoleValue* CEngineClientInterface::FindConsoleVar(const char* name) {
  return common::FindConsoleVar(ClientConsole(), name);
}

// 62
int32_t CEngineClientInterface::ExecuteConsoleCommand(const char* line) {
  return common::ExecuteConsoleCommand(ClientConsole(), line);
}

// 66
int32_t CEngineClientInterface::SetConsoleVarFloat(const char* name, float value) {
  return common::SetConsoleVarFloat(ClientConsole(), name, value);
}

// 67
int32_t CEngineClientInterface::SetConsoleVarString(const char* name, const char* text) {
  return common::SetConsoleVarString(ClientConsole(), name, text);
}

// 69
double CEngineClientInterface::GetGameTimeSeconds() { return common::GetGameTimeSeconds(ClientGameTimer()); }

// 70
uint32_t CEngineClientInterface::GetGameTimeMs() { return common::GetGameTimeMs(ClientGameTimer()); }

// 72
uint32_t CEngineClientInterface::GetFrameTimeMs() { return common::GetFrameTimeMs(ClientGameTimer()); }

// 73
float CEngineClientInterface::GetFrameTimeSeconds() { return common::GetFrameTimeSeconds(ClientGameTimer()); }

// 84
int32_t CEngineClientInterface::GetMaxCompressedSize(uint32_t size, uint32_t* maxSize) {
  // Compression takes no client state, so this and the next two operations do not depend on a
  // current client.
  return common::GetMaxCompressedSize(size, maxSize);
}

// 85
int32_t CEngineClientInterface::CompressData(const void* source, uint32_t sourceSize, void* destination,
                                             uint32_t capacity, uint32_t* outSize) {
  return common::CompressData(source, sourceSize, destination, capacity, outSize);
}

// 86
int32_t CEngineClientInterface::DecompressData(const void* source, uint32_t sourceSize, void* destination,
                                               uint32_t capacity, uint32_t* outSize) {
  return common::DecompressData(source, sourceSize, destination, capacity, outSize);
}

// 89
int32_t CEngineClientInterface::GetWorldName(char* buffer, uint32_t size) {
  CZTClient* client = GetCurrentEngineClient();
  // Keeps two cases apart: null stands for no client, while a client outside a world passes an
  // empty name.
  return common::CopyWorldName(client != nullptr ? client->GetWorldName().c_str() : nullptr, buffer, size);
}

// 92
int32_t CEngineClientInterface::SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits,
                                               uint32_t mask) {
  if (object == nullptr) return kHelperNullArgument;
  const uint32_t old = qv::GetObjectFlags(object, set);
  // Only bits inside mask change. With old 12, bits 6 and mask 3, the old part stays 12, the new
  // part is 2 and the result is 14. A mask of 0 writes the old value back.
  qv::SetObjectFlags(object, set, (old & ~mask) | (bits & mask));
  return kHelperOk;
}

// 97
int32_t CEngineClientInterface::CreateWriteMessage(CNetMessageWrite** message, uint32_t unused1,
                                                   uint32_t unused2, uint32_t unused3) {
  return common::CreateWriteMessage(&CreateClientWriteMessage, message);
}

// 106
int32_t CEngineClientInterface::SaveConsoleVars(const char* path, uint32_t count, const char* const* names) {
  // The order of the checks decides the answer: null names with a count of 0 is reported as a null
  // argument, not as a failure.
  if (path == nullptr || names == nullptr) return kHelperNullArgument;
  CConsoleState* console = ClientConsole();
  if (console == nullptr) return kHelperMissing;
  // The count is passed on as an int, so one above 2147483647 is turned away before the cast could
  // change its value.
  if (count == 0 || count > static_cast<uint32_t>(INT32_MAX)) return kHelperFailed;
  return SaveConsoleValues(*console, path, static_cast<int>(count), names) ? kHelperOk : kHelperFailed;
}

// 150
int32_t CEngineClientInterface::SetConsoleVarFromFloat(CConsoleValue* value, float number) {
  return common::SetConsoleVarFromFloat(ClientConsole(), value, number);
}

// 151
int32_t CEngineClientInterface::SetConsoleVarFromString(CConsoleValue* value, const char* text) {
  return common::SetConsoleVarFromString(ClientConsole(), value, text);
}

// 152
int32_t CEngineClientInterface::SetConsoleVarBool(const char* name, bool flag) {
  return common::SetConsoleVarBool(ClientConsole(), name, flag);
}

// 153
int32_t CEngineClientInterface::SetConsoleVarFromBool(CConsoleValue* value, bool flag) {
  return common::SetConsoleVarFromBool(ClientConsole(), value, flag);
}

// 154
float CEngineClientInterface::GetConsoleVarFloat2(CConsoleValue* value) {
  // Reads the value it is given and needs no console, unlike the setters above.
  return common::GetConsoleVarFloat(value);
}

// 155: stored values carry no flags of their own.
uint32_t CEngineClientInterface::GetConsoleVarFlags(CConsoleValue* value) { return 0; }

}  // namespace qv
