/*
 * Serves the platform side of the client interface: renderer, sound and cursor lookups, key state,
 * video settings, shutdown with an error text, and a plane query against a world model. The
 * lookups go through file-level holders keyed by interface name, while the device and video calls
 * are passed to the current engine client and answer kHelperMissing without one. The plane query
 * wraps the caller's callback in an adapter on the stack, and the shutdown path is guarded by a
 * process-wide flag.
 */
#include <atomic>
#include <cstdarg>

#include "engine/app/errors/EngineErrors.h"
#include "engine/app/window/KeyState.h"
#include "engine/client/EngineClientImpl.h"
#include "engine/core/string/Strings.h"
#include "engine/input/cursor/EngineCursor.h"
#include "engine/model/file/ModelFile.h"
#include "engine/core/string/TextConvert.h"
#include "engine/render/renderer/RenderServices.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/sound/manager/SoundMgrInterface.h"
#include "engine/ui/UIMgr.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/worldmodel/PlaneQuery.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

namespace {

// UTF-16 units of a ShutdownWithError text, without its terminator.
constexpr size_t kShutdownErrorUnits = 512;

// One holder for each interface name. The getters below ask the holder on every call and keep no
// pointer of their own.
TInterfaceHolder<IRenderer> g_renderer(kRendererInterfaceName);
TInterfaceHolder<IRenderCustomDraw> g_customDraw(kRenderCustomDrawName);
TInterfaceHolder<IRenderTextureMgr> g_textureMgr(kRenderTextureMgrName);
TInterfaceHolder<IRenderMovieMgr> g_movieMgr(kRenderMovieMgrName);
TInterfaceHolder<ISoundMgr> g_soundMgr(kSoundMgrInterfaceName);
TInterfaceHolder<IRenderDrawPrim> g_drawPrim(kRenderDrawPrimName);
TInterfaceHolder<IEngineCursor> g_cursor(kEngineCursorInterfaceName);

// Nothing sets this back to false, so only the first ShutdownWithError call in a process has an
// effect.
std::atomic<bool> g_shutdownWithErrorCalled{false};

// The slot's callback behind the query's sink.
struct PlaneCallbackAdapter {
  PlanePolygonCallback callback;
  void* userData;

  // Static, so it can be passed as a plain function pointer; the user pointer must be the adapter
  // itself. The callback's answer is returned to the query unchanged.
  static bool Forward(const PlaneQueryPolygon& polygon, void* user) {
    const auto* self = static_cast<const PlaneCallbackAdapter*>(user);
    PolygonInfo info;
    info.polygonId = polygon.polygonId;
    info.kind = 1;
    return self->callback(polygon.vertexCount, polygon.vertices, polygon.normal, info, self->userData);
  }
};

}  // namespace

// 101
IRenderer* CEngineClientInterface::GetRenderer() { return g_renderer.GetInterface(); }

// 102
IRenderCustomDraw* CEngineClientInterface::GetRenderCustomDraw() { return g_customDraw.GetInterface(); }

// 103
IRenderTextureMgr* CEngineClientInterface::GetRenderTextureMgr() { return g_textureMgr.GetInterface(); }

// 104
IRenderMovieMgr* CEngineClientInterface::GetRenderMovieMgr() { return g_movieMgr.GetInterface(); }

// 105
ISoundMgr* CEngineClientInterface::GetSoundMgr() { return g_soundMgr.GetInterface(); }

// 107
int32_t CEngineClientInterface::IntersectWorldModelPlanes(CEngineObject* object, const Vec3& point,
                                                          float radius, uint32_t planeCount,
                                                          const Plane* planes, PlanePolygonCallback callback,
                                                          void* userData) {
  // The kind test is what makes the unchecked cast to CWorldModel below valid, so it must stay
  // ahead of it.
  if (object == nullptr || callback == nullptr || object->GetKind() != kObjectKindWorldModel) {
    return kHelperNullArgument;
  }
  // Keeps the span valid: a null pointer with a count of 5 becomes an empty plane list instead of
  // five unreadable entries.
  if (planes == nullptr) planeCount = 0;
  const auto& model = static_cast<const CWorldModel&>(*object);
  PlaneQuery query;
  query.point = point;
  query.radius = radius;
  query.planes = std::span<const Plane>(planes, planeCount);
  query.modelToWorld = model.ModelPlacement(RigidTransform(object->GetPosition(), object->GetRotation()));
  // The adapter lives on this stack frame, so the pointer to it is good only until RunPlaneQuery
  // returns and must not be kept.
  PlaneCallbackAdapter adapter{callback, userData};
  return RunPlaneQuery(model.GetElement(), query, &PlaneCallbackAdapter::Forward, &adapter);
}

// 108
int32_t CEngineClientInterface::IsKeyDown(uint32_t virtualKey, bool* down) {
  // Once the output is known to be valid it is set to false, so a call without a client reports
  // the key as up along with kHelperMissing.
  if (down == nullptr) return kHelperNullArgument;
  *down = false;
  if (GetCurrentEngineClient() == nullptr) return kHelperMissing;
  *down = ReadVirtualKeyDown(virtualKey);
  return kHelperOk;
}

// 109
IRenderDrawPrim* CEngineClientInterface::GetRenderDrawPrim() { return g_drawPrim.GetInterface(); }

// 110
IEngineCursor* CEngineClientInterface::GetCursor() { return g_cursor.GetInterface(); }

// 111: the manager the client made at start-up, or null outside its lifetime.
IUIMgr* CEngineClientInterface::GetUIMgr() { return GetUIMgrInstance(); }

// 123
void CEngineClientInterface::ShutdownWithError(const char16_t* format, ...) {
  // The exchange tests and sets in one step, so of two threads arriving together just one goes on.
  if (g_shutdownWithErrorCalled.exchange(true)) return;
  char16_t wide[kShutdownErrorUnits + 1] = {};
  // The buffer starts zeroed, so a null format sends an empty text and the quit is still posted.
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    WStrFormatV(wide, kShutdownErrorUnits + 1, format, args);
    va_end(args);
  }
  // A UTF-16 unit needs at most 3 bytes in UTF-8, so 512 units fit in 1536 bytes plus the
  // terminator. A surrogate pair takes 4 bytes for two units, which is below that bound.
  char narrow[kShutdownErrorUnits * 3 + 1] = {};
  Utf16ToUtf8(wide, narrow, sizeof(narrow));
  PostQuitWithError(narrow);
}

// 124
int32_t CEngineClientInterface::GetDeviceSettings(DeviceSettings* settings) {
  // The output is written only when both it and the client exist; on either error it keeps its old
  // content.
  if (settings == nullptr) return kHelperNullArgument;
  const CZTClient* client = GetCurrentEngineClient();
  if (client == nullptr) return kHelperMissing;
  *settings = client->GetDeviceSettings();
  return kHelperOk;
}

// 125
int32_t CEngineClientInterface::SetDeviceSettings(const DeviceSettings* settings) {
  if (settings == nullptr) return kHelperNullArgument;
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->SetVideoSettings(*settings) : kHelperMissing;
}

// 126
int32_t CEngineClientInterface::ReleaseVideo(uint32_t flags) {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->ReleaseVideoForGame(flags) : kHelperMissing;
}

// 127
int32_t CEngineClientInterface::ApplyVideoSettings() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->ApplyVideoSettings() : kHelperMissing;
}

// 128
void CEngineClientInterface::DebugPrintf(const char* format, ...) {}

// 135: the model file's references (instances, parents, loaders holding it).
uint32_t CEngineClientInterface::GetModelUseCount(CModelFile* model) {
  return model != nullptr ? model->RefCount() : 0;
}

// 148
IEngineModel* CEngineClientInterface::GetModelInterfaceAgain() { return GetModelInterface(); }

// 149
void* CEngineClientInterface::Reserved149() { return nullptr; }

}  // namespace qv
