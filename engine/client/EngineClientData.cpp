#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClientImpl.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"

namespace qv {

// 55
int32_t CEngineClientInterface::FindObjectsInBox(const Vec3& centre, const Vec3& halfSize,
                                                 ObjectQueryCallback callback, void* userData) {
  if (callback == nullptr) return kHelperNullArgument;
  CClientWorld* world = CurrentClientWorld();
  if (world == nullptr) return kHelperMissing;
  world->GetQuadTree().QueryBox(centre - halfSize, centre + halfSize, callback, userData);
  return kHelperOk;
}

// 56
int32_t CEngineClientInterface::FindObjectsInSphere(const Vec3& centre, float radius,
                                                    ObjectQueryCallback callback, void* userData) {
  return kHelperMissing;
}

// 57
bool CEngineClientInterface::IntersectSegment(const SegmentQuery* query, SegmentHit* hit) { return false; }

// 58
bool CEngineClientInterface::IntersectSegmentWithObject(const SegmentQuery* query, SegmentHit* hit,
                                                        CEngineObject* object) {
  return false;
}

// 60
void CEngineClientInterface::DebugPrint(const char* text) {}

// 61
CConsoleValue* CEngineClientInterface::FindConsoleVar(const char* name) { return nullptr; }

// 62
int32_t CEngineClientInterface::ExecuteConsoleCommand(const char* line) { return kHelperMissing; }

// 66
int32_t CEngineClientInterface::SetConsoleVarFloat(const char* name, float value) { return kHelperMissing; }

// 67
int32_t CEngineClientInterface::SetConsoleVarString(const char* name, const char* text) {
  return kHelperMissing;
}

// 69
double CEngineClientInterface::GetGameTimeSeconds() { return 0; }

// 70
uint32_t CEngineClientInterface::GetGameTimeMs() { return 0; }

// 72
uint32_t CEngineClientInterface::GetFrameTimeMs() { return 0; }

// 73
float CEngineClientInterface::GetFrameTimeSeconds() { return 0; }

// 84
int32_t CEngineClientInterface::GetMaxCompressedSize(uint32_t size, uint32_t* maxSize) {
  return kHelperMissing;
}

// 85
int32_t CEngineClientInterface::CompressData(const void* source, uint32_t sourceSize, void* destination,
                                             uint32_t capacity, uint32_t* outSize) {
  return kHelperMissing;
}

// 86
int32_t CEngineClientInterface::DecompressData(const void* source, uint32_t sourceSize, void* destination,
                                               uint32_t capacity, uint32_t* outSize) {
  return kHelperMissing;
}

// 89
int32_t CEngineClientInterface::GetWorldName(char* buffer, uint32_t size) { return kHelperMissing; }

// 92
int32_t CEngineClientInterface::SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits,
                                               uint32_t mask) {
  if (object == nullptr) return kHelperNullArgument;
  const uint32_t old = qv::GetObjectFlags(object, set);
  qv::SetObjectFlags(object, set, (old & ~mask) | (bits & mask));
  return kHelperOk;
}

// 97
int32_t CEngineClientInterface::CreateWriteMessage(CNetMessageWrite** message, uint32_t unused1,
                                                   uint32_t unused2, uint32_t unused3) {
  return kHelperMissing;
}

// 106
int32_t CEngineClientInterface::SaveConsoleVars(const char* path, uint32_t count, const char* const* names) {
  return kHelperMissing;
}

// 150
int32_t CEngineClientInterface::SetConsoleVarFromFloat(CConsoleValue* value, float number) {
  return kHelperMissing;
}

// 151
int32_t CEngineClientInterface::SetConsoleVarFromString(CConsoleValue* value, const char* text) {
  return kHelperMissing;
}

// 152
int32_t CEngineClientInterface::SetConsoleVarBool(const char* name, bool flag) { return kHelperMissing; }

// 153
int32_t CEngineClientInterface::SetConsoleVarFromBool(CConsoleValue* value, bool flag) {
  return kHelperMissing;
}

// 154
float CEngineClientInterface::GetConsoleVarFloat2(CConsoleValue* value) { return 0; }

// 155
uint32_t CEngineClientInterface::GetConsoleVarFlags(CConsoleValue* value) { return 0; }

}  // namespace qv
