#include "engine/core/platform/Platform.h"
#include "engine/server/EngineServerImpl.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"

namespace qv {

// 55
int32_t CEngineServerInterface::FindObjectsInBox(const Vec3& centre, const Vec3& halfSize,
                                                 ObjectQueryCallback callback, void* userData) {
  return kHelperMissing;
}

// 56
int32_t CEngineServerInterface::FindObjectsInSphere(const Vec3& centre, float radius,
                                                    ObjectQueryCallback callback, void* userData) {
  return kHelperMissing;
}

// 57
bool CEngineServerInterface::IntersectSegment(const SegmentQuery* query, SegmentHit* hit) { return false; }

// 58
bool CEngineServerInterface::IntersectSegmentWithObject(const SegmentQuery* query, SegmentHit* hit,
                                                        CEngineObject* object) {
  return false;
}

// 60
void CEngineServerInterface::DebugPrint(const char* text) {}

// 61
CConsoleValue* CEngineServerInterface::FindConsoleVar(const char* name) { return nullptr; }

// 62
int32_t CEngineServerInterface::ExecuteConsoleCommand(const char* line) { return kHelperMissing; }

// 66
int32_t CEngineServerInterface::SetConsoleVarFloat(const char* name, float value) { return kHelperMissing; }

// 67
int32_t CEngineServerInterface::SetConsoleVarString(const char* name, const char* text) {
  return kHelperMissing;
}

// 69
double CEngineServerInterface::GetGameTimeSeconds() { return 0; }

// 70
uint32_t CEngineServerInterface::GetGameTimeMs() { return 0; }

// 72
uint32_t CEngineServerInterface::GetFrameTimeMs() { return 0; }

// 73
float CEngineServerInterface::GetFrameTimeSeconds() { return 0; }

// 84
int32_t CEngineServerInterface::GetMaxCompressedSize(uint32_t size, uint32_t* maxSize) {
  return kHelperMissing;
}

// 85
int32_t CEngineServerInterface::CompressData(const void* source, uint32_t sourceSize, void* destination,
                                             uint32_t capacity, uint32_t* outSize) {
  return kHelperMissing;
}

// 86
int32_t CEngineServerInterface::DecompressData(const void* source, uint32_t sourceSize, void* destination,
                                               uint32_t capacity, uint32_t* outSize) {
  return kHelperMissing;
}

// 89
int32_t CEngineServerInterface::GetWorldName(char* buffer, uint32_t size) { return kHelperMissing; }

// 92
int32_t CEngineServerInterface::SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits,
                                               uint32_t mask) {
  if (object == nullptr) return kHelperNullArgument;
  const uint32_t old = qv::GetObjectFlags(object, set);
  const uint32_t value = (old & ~mask) | (bits & mask);
  if (value == old) return kHelperOk;
  CServerSideScope scope;
  qv::SetObjectFlags(object, set, value);
  return kHelperOk;
}

// 97
int32_t CEngineServerInterface::CreateWriteMessage(CNetMessageWrite** message, uint32_t unused1,
                                                   uint32_t unused2, uint32_t unused3) {
  return kHelperMissing;
}

// 137
int32_t CEngineServerInterface::SetConsoleVarFromFloat(CConsoleValue* value, float number) {
  return kHelperMissing;
}

// 138
int32_t CEngineServerInterface::SetConsoleVarFromString(CConsoleValue* value, const char* text) {
  return kHelperMissing;
}

// 139
int32_t CEngineServerInterface::SetConsoleVarBool(const char* name, bool flag) { return kHelperMissing; }

// 140
int32_t CEngineServerInterface::SetConsoleVarFromBool(CConsoleValue* value, bool flag) {
  return kHelperMissing;
}

}  // namespace qv
