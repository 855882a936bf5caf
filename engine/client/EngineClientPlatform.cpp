#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClientImpl.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"

namespace qv {

// 101
IRenderer* CEngineClientInterface::GetRenderer() { return nullptr; }

// 102
IRenderCustomDraw* CEngineClientInterface::GetRenderCustomDraw() { return nullptr; }

// 103
IRenderTextureMgr* CEngineClientInterface::GetRenderTextureMgr() { return nullptr; }

// 104
IRenderMovieMgr* CEngineClientInterface::GetRenderMovieMgr() { return nullptr; }

// 105
ISoundMgr* CEngineClientInterface::GetSoundMgr() { return nullptr; }

// 107
int32_t CEngineClientInterface::IntersectWorldModelPlanes(CEngineObject* object, const Vec3& point,
                                                          float radius, uint32_t planeCount,
                                                          const Plane* planes, PlanePolygonCallback callback,
                                                          void* userData) {
  return kHelperMissing;
}

// 108
int32_t CEngineClientInterface::IsKeyDown(uint32_t virtualKey, bool* down) { return kHelperMissing; }

// 109
IRenderDrawPrim* CEngineClientInterface::GetRenderDrawPrim() { return nullptr; }

// 110
IEngineCursor* CEngineClientInterface::GetCursor() { return nullptr; }

// 111
IUIMgr* CEngineClientInterface::GetUIMgr() { return nullptr; }

// 123
void CEngineClientInterface::ShutdownWithError(const char16_t* format, ...) {}

// 124
int32_t CEngineClientInterface::GetDeviceSettings(DeviceSettings* settings) { return kHelperMissing; }

// 125
int32_t CEngineClientInterface::SetDeviceSettings(const DeviceSettings* settings) { return kHelperMissing; }

// 126
int32_t CEngineClientInterface::ReleaseVideo(uint32_t flags) { return kHelperMissing; }

// 127
int32_t CEngineClientInterface::ApplyVideoSettings() { return kHelperMissing; }

// 128
void CEngineClientInterface::DebugPrintf(const char* format, ...) {}

// 135
uint32_t CEngineClientInterface::GetModelUseCount(CModelFile* model) { return 0; }

// 148
IEngineModel* CEngineClientInterface::GetModelInterfaceAgain() { return nullptr; }

// 149
void* CEngineClientInterface::Reserved149() { return nullptr; }

}  // namespace qv
