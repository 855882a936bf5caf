// CRendererHandle: the renderer's game-thread face, registered as "IRenderer.Default" (class
// "CRendererHandle"). The engine (client frame, video glue, user interface, world and model code)
// and the game module reach every renderer service through it.
//
// Contract
// - One static object (GetRendererHandle), built before program entry and registered then.
// - Almost every operation posts one command on the process render command ring
//   (GetRenderCommandQueue) and kicks; the routine runs on the render thread (inline while the
//   ring is single-threaded) against the render side (RendererRenderSide.h: the render state
//   machine, the device, the scene view, the captures and the bake). Factories, lookups
//   and the queue lock answer now.
// - BeginFrame: false while released; else measures the last frame time, syncs the ring (the
//   game thread runs at most one frame ahead of the render thread; waiting producers get their
//   turn), submits the pending model render updates, flips the custom-draw memory and posts the
//   frame start (queue-1 resources finalised, the state machine's frame at the renderer time, the
//   scene views' statistics back to their built-in record).
// - Present: false while released; posts the last game frame time for the render thread's timing
//   report, then the present (when the state machine is device-ready, the device-lost flag = the
//   present failed). With vsync (the device's presentation interval) it returns once the
//   display's refresh interval (its desktop mode's rate; 60 Hz when none is reported) has passed
//   since the previous present, unless the device waits for the display itself.
// - ReleaseDevice (once until restored): sets the released flag, syncs, then releases what does
//   not survive a reset and ends the state machine's device state. RestoreDevice (true at once
//   unless released): restores the device (false, still released, when it refuses), clears the
//   flag and the device-lost flag, begins the state machine's device state.
// - File names of captures, bakes and screenshots come from the game module: they must be
//   relative names inside the user folder (IsUserFileName); others are refused (false, nothing
//   posted, a console line).
// - DrawUIMovie copies the movie's view (MakeUIMovieView) on the calling thread and posts the
//   user-interface renderer's draw with it (GetUIRenderer; nothing while there is none); the view's
//   frames are released on the render thread after the draw. SetUIRenderCallback posts the
//   renderer's callback change, a null callback too (the renderer then forgets the caller), and
//   waits for it on a threaded ring; the callback is kept and handed to the user-interface renderer
//   each start makes (OnUIRendererStarted). The renderer itself calls it with null when it goes.
// - SetTime's posted routine updates every open movie (MovieUpdate.h).
//
// Threads: the ring's producer side (main thread, or a thread between LockCommandQueue and
// UnlockCommandQueue); IsDeviceLost any thread. The render-side record is written by routines on
// the render thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/render/renderer/PresentPacer.h"
#include "engine/render/renderer/Renderer.h"

namespace qv {

class CRendererHandle final : public IRenderer {
 public:
  CRendererHandle();
  ~CRendererHandle() override;

  const char* GetClassName() const override { return "CRendererHandle"; }

  void CreateWorldModelRenderObject(const SceneObjectDesc& desc, CSceneRenderableHandle*& holder) override;
  void CreateModelRenderObject(const SceneModelInstanceDescription& desc, CSceneRenderableHandle*& holder) override;
  void CreateMesh(const SceneMeshHandleDescription& desc, CSceneMeshHandle*& holder) override;
  void CreatePointLight(const ScenePointLightDescription& desc, CScenePointLightHandle*& holder) override;
  void CreateSpotProjector(const SceneSpotProjectorDescription& desc, CSceneSpotProjectorHandle*& holder) override;
  void CreateCubeProjector(const SceneCubeProjectorDescription& desc, CSceneCubeProjectorHandle*& holder) override;
  void CreateDirectionalLight(const SceneDirectionalLightDescription& desc,
                              CSceneDirectionalLightHandle*& holder) override;
  void CreateStaticLightVolume(const SceneStaticLightVolumeDescription& desc,
                               CSceneStaticLightVolumeHandle*& holder) override;
  CStaticLightVolumeBaker* GetLightBakeTool() override;
  bool AdapterSupportsRenderer(const char* adapterName) override;
  bool GetHardwareReport(HardwareReport* report, uint8_t flag) override;
  INullRendererService* GetNullInterface() override;

  void ReleaseDevice() override;
  bool RestoreDevice() override;
  DeviceSettings* GetDisplayModes() override;
  void FreeDisplayModes(DeviceSettings* list) override;
  void Sync() override;
  void FinalizeResources() override;

  bool BeginFrame() override;
  bool EndFrame() override;
  bool Present(uint8_t flags) override;
  bool IsDeviceLost() const override { return deviceLost_.load(std::memory_order_acquire); }
  void SetTime(double seconds) override;

  bool BeginTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags, const IntPair* origin,
                   uint8_t extra) override;
  bool EndTarget(uint32_t flags) override;
  bool GetTargetSize(uint32_t* width, uint32_t* height) override;
  bool CopyToLastFrame() override;
  bool BeginPerspectiveView(const RigidTransform& camera, float fovX, float fovY, const NormalisedRect& rect,
                            float nearZ, float farZ) override;
  bool BeginOrthoView(const RigidTransform& camera, const ViewPair& halfSize, const NormalisedRect& rect,
                      float nearZ, float farZ) override;
  bool BeginScreenView(const NormalisedRect& rect) override;
  bool EndView() override;
  bool Clear(uint32_t flags, uint32_t colour) override;

  bool CRenderScene(const RenderSceneParams& params, const float* viewPoint) override;
  bool RenderObjectList(CEngineObject* const* objects, uint32_t count, const RenderSceneParams& params) override;
  bool RenderObjectArray(CSceneRenderableHandle* const* handles, uint32_t count,
                         const RenderSceneParams& params) override;
  bool SaveCubeMapCapture(double time, const Vec3& position, uint32_t faceSize, float nearZ, float farZ,
                          const RenderSceneParams& params, const char* fileName) override;
  bool SaveFilteredCubeMapCapture(double time, const Vec3& position, const Vec3& axisX, const Vec3& axisY,
                                  const Vec3& axisZ, uint32_t faceSize, uint32_t size, uint32_t samplesPerAxis,
                                  float nearZ, float farZ, const RenderSceneParams& params,
                                  const char* fileName) override;
  bool SaveTiledViewCapture(double time, const RigidTransform& camera, float fovX, float fovY, float nearZ,
                            float farZ, const RenderSceneParams& params, uint32_t supersampling,
                            uint32_t guardBorder, uint32_t width, uint32_t height, const char* fileName) override;
  bool SaveViewCapture(double time, const RigidTransform& camera, float nearZ, float farZ,
                       const RenderSceneParams& params, float halfWidth, float halfHeight, uint32_t width,
                       uint32_t height, const char* fileName) override;
  bool SaveScreenshot(const char* fileName, CRenderTargetSet* set) override;
  bool BakeStaticLightVolume(const RigidTransform& volume, const Vec3& halfExtents, uint32_t gridX, uint32_t gridY,
                             uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                             const RenderSceneParams& params, const char* fileName) override;

  bool SetDepthBiasPreset(uint32_t index, float depthBias, float slopeScaledBias) override;
  bool SetObjectDepthBiasPreset(CEngineObject* object, uint32_t index) override;
  void SetGamma(float gamma, float offset, float scale) override;

  CRenderTargetSet* CreateRenderTexture(uint32_t width, uint32_t height, uint32_t format) override;
  CMaterialInstance* CreateMaterialInstance(CMaterialReference* material) override;
  CMaterialReference* LoadMaterial(const char* name) override;
  CRenderProxy* CreateRenderProxy() override;
  void AddMaterialOverride(uint32_t materialKey, CRenderProxy* block) override;
  void RemoveMaterialOverride(uint32_t materialKey, CRenderProxy* block) override;
  void AddObjectParameterOverride(CEngineObject* object, uint32_t key, CRenderProxy* block) override;
  void AddObjectParameterBlock(CEngineObject* object, CRenderProxy* block) override;
  void RemoveObjectParameterOverride(CEngineObject* object, uint32_t key, CRenderProxy* block) override;
  void RemoveObjectParameterBlock(CEngineObject* object, CRenderProxy* block) override;
  void TrackMaterialObject(const char* materialName) override;
  void CreateOverlay(COverlayHandle** result, ICountedTextureObject* textureSource, CRenderProxy* block,
                     uint8_t layer, uint8_t priority) override;

  void PostMarker(const char* text) override;
  void PostNoOp(uint32_t word) override;
  void PostNoOp2(uint32_t word) override;
  void SetSectionReference(uint32_t worldId, uint8_t add) override;
  void SetSectionFlag0(uint32_t groupKey, uint8_t on) override;
  void SetSectionFlag1(uint32_t groupKey, uint8_t on) override;
  CGlobalShaderConstant* FindGlobalShaderConstant(const char* name, uint32_t typeCode) override;
  void ReleaseGlobalShaderConstant(CGlobalShaderConstant* constant) override;
  bool SetShaderConstantFloat2(CGlobalShaderConstant* constant, const float* value) override;
  bool SetShaderConstantFloat3(CGlobalShaderConstant* constant, const Vec3& value) override;
  bool SetShaderConstantFloat4(CGlobalShaderConstant* constant, const Vec4& value) override;
  bool SetShaderConstantFloat(CGlobalShaderConstant* constant, float value) override;
  bool SetShaderConstantBool(CGlobalShaderConstant* constant, uint8_t value) override;
  bool SetShaderConstantInt(CGlobalShaderConstant* constant, int32_t value) override;
  bool SetShaderConstantFloat4x3(CGlobalShaderConstant* constant, const Matrix3x4& value) override;
  bool SetShaderConstantFloat4x4(CGlobalShaderConstant* constant, const Matrix4& value) override;

  void LockCommandQueue() override;
  void UnlockCommandQueue() override;

  void DrawUIMovie(uikit::IMovie* movie, CUIMovie* wrapper) override;
  void SetUIRenderCallback(UIRenderCallback callback, void* userValue) override;
  void ResizeTargetSet(CRenderTargetSet* set, uint32_t width, uint32_t height) override;

  // ---- Beyond the interface (engine side).
  bool IsDeviceReleased() const { return released_; }
  uint32_t GetLastFrameMs() const { return lastFrameMs_; }
  // The present's pacing clock (tests give a still one); restarts the pacing.
  void SetPresentClock(PresentClock clock);
  // Render thread: the renderer time and the frame start's millisecond clock.
  double GetRendererTime() const { return renderSide_.time; }
  uint32_t GetRenderFrameStartMs() const { return renderSide_.frameStartMs; }
  // The video glue: after a successful creation the device is usable and not released.
  void OnDeviceCreated();
  // The video glue, after a start made a new user-interface renderer: it gets the kept callback,
  // which has run when this returns (its first call reaches the caller's objects).
  void OnUIRendererStarted();

 private:
  struct RenderSideRecord {
    double time = 0.0;
    uint32_t frameStartMs = 0;
    UIRenderCallback uiCallback = nullptr;
    void* uiUserValue = nullptr;
  };

  static void RunSetTime(CRendererHandle* self, double seconds);
  static void RunUIRenderCallback(CRendererHandle* self, UIRenderCallback callback, void* userValue);
  static void RunPassUIRenderCallback(CRendererHandle* self);
  static void RunFrameStart(CRendererHandle* self, void* statsTarget);
  static void RunPresent(CRendererHandle* self, uint8_t flags);
  void PacePresent();

  RenderSideRecord renderSide_;
  // Written by the present on the render thread, read anywhere.
  std::atomic<bool> deviceLost_{false};
  uint32_t targetWidth_ = 0;
  uint32_t targetHeight_ = 0;
  bool released_ = false;
  uint32_t previousFrameStartMs_ = 0;
  uint32_t lastFrameMs_ = 0;
  CPresentPacer pacer_;
};

// The process's renderer handle.
CRendererHandle& GetRendererHandle();

// True for a name the game module may write to in the user folder: not empty, shorter than
// kMaxUserFileNameLength, relative (no leading separator, no drive prefix) and without a ".."
// component.
inline constexpr size_t kMaxUserFileNameLength = 4096;
bool IsUserFileName(const char* name);

}  // namespace qv
