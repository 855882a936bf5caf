// The renderer as the engine and the game module reach it ("IRenderer.Default"): handle factories
// for world models, model instances, meshes and lights; the frame, target and view brackets in
// which the game draws; scene renders, captures and the light bake; depth-bias presets and gamma;
// materials and parameter overrides; render-world sections; global shader constants; the queue
// lock for threads that post; and the user-interface hooks. The video glue (video modes, device
// release and restore around a loss) is the device's own (VideoGlue.h).
//
// The operations keep their order: the game module may be built apart from the engine, so the
// virtual table is part of the interface. Three groups of operations without a name hold places
// that answer nothing.
//
// Drawing bracket: BeginFrame, BeginTarget, a view (BeginPerspectiveView, BeginOrthoView or
// BeginScreenView), the view's drawing (Clear, CRenderScene, draw primitives), EndView, EndTarget,
// EndFrame, then Present. Each step posts the render state machine's operation
// (RenderStateMachine.h) to the render thread, where it refuses in the wrong state; the answers
// here only say it was posted.
//
// Each operation has a body that does nothing (answers false, 0 or null) so that a stand-in
// renderer only overrides what it offers. The renderer's own implementation is CRendererHandle
// (RendererHandle.h).
//
// Threads: the thread that owns the render command ring's producer side (the main thread, or a
// thread between LockCommandQueue and UnlockCommandQueue); IsDeviceLost on any thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/renderer/DeviceSettings.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace uikit {
class IMovie;
class ITextureManager;
}  // namespace uikit

namespace qv {

class CEngineObject;
class CGlobalShaderConstant;
class CMaterialInstance;
class CMaterialReference;
class COverlayHandle;
class CRenderProxy;
class CRenderTargetSet;
class CSceneCubeProjectorHandle;
class CSceneDirectionalLightHandle;
class CSceneMeshHandle;
class CScenePointLightHandle;
class CSceneRenderableHandle;
class CSceneSpotProjectorHandle;
class CSceneStaticLightVolumeHandle;
class CStaticLightVolumeBaker;
class CUIMovie;
class ICountedTextureObject;
struct IntPair;
struct Matrix3x4;
struct Matrix4;
struct NormalisedRect;
struct SceneCubeProjectorDescription;
struct SceneDirectionalLightDescription;
struct SceneMeshHandleDescription;
struct SceneModelInstanceDescription;
struct SceneObjectDesc;
struct ScenePointLightDescription;
struct SceneSpotProjectorDescription;
struct SceneStaticLightVolumeDescription;
struct ViewPair;

// Told of the user-interface renderer's texture manager when it exists, and with null when it
// goes away.
using UIRenderCallback = void (*)(uikit::ITextureManager* textures, void* userValue);

inline constexpr char kRendererInterfaceName[] = "IRenderer.Default";

// What GetHardwareReport fills: the machine as the game module judges it.
struct HardwareReport {
  float processorGHz = 0.0f;
  uint32_t processorCores = 0;
  uint32_t physicalMemoryMB = 0;
  float pixelShaderVersion = 0.0f;
  float vertexShaderVersion = 0.0f;
  uint32_t videoMemoryMB = 0;
  float reserved = 0.0f;
  float fillRateMPixels = 0.0f;
};

// The process-wide null service (GetNullInterface): one operation that answers false.
class INullRendererService {
 public:
  virtual ~INullRendererService() = default;
  virtual bool Query(uint32_t a, uint32_t b, uint32_t c) = 0;
};

class IRenderer : public IBaseInterface {
 public:
  // ---- Handle factories (now). Each stores its new handle into the holder (the holder's old
  // handle released); a renderer without scene objects leaves the holder as it was.
  virtual void CreateWorldModelRenderObject(const SceneObjectDesc& /*desc*/, CSceneRenderableHandle*& /*holder*/) {}
  virtual void CreateModelRenderObject(const SceneModelInstanceDescription& /*desc*/,
                                       CSceneRenderableHandle*& /*holder*/) {}
  virtual void CreateMesh(const SceneMeshHandleDescription& /*desc*/, CSceneMeshHandle*& /*holder*/) {}
  virtual void CreatePointLight(const ScenePointLightDescription& /*desc*/, CScenePointLightHandle*& /*holder*/) {}
  virtual void CreateSpotProjector(const SceneSpotProjectorDescription& /*desc*/,
                                   CSceneSpotProjectorHandle*& /*holder*/) {}
  virtual void CreateCubeProjector(const SceneCubeProjectorDescription& /*desc*/,
                                   CSceneCubeProjectorHandle*& /*holder*/) {}
  virtual void CreateDirectionalLight(const SceneDirectionalLightDescription& /*desc*/,
                                      CSceneDirectionalLightHandle*& /*holder*/) {}
  virtual void CreateStaticLightVolume(const SceneStaticLightVolumeDescription& /*desc*/,
                                       CSceneStaticLightVolumeHandle*& /*holder*/) {}
  virtual CStaticLightVolumeBaker* GetLightBakeTool() { return nullptr; }
  virtual bool AdapterSupportsRenderer(const char* /*adapterName*/) { return false; }
  // `flag` 0 fills only the static values (clock and fill rate 0, nothing timed); non-zero also
  // measures the clock and the fill rate (the fill rate on the render thread while the caller
  // waits). False without a device.
  virtual bool GetHardwareReport(HardwareReport* /*report*/, uint8_t /*flag*/) { return false; }
  virtual INullRendererService* GetNullInterface() { return nullptr; }

  // ---- The device around a reset (the video glue calls these).
  // Once until restored: waits until the render thread idles, then releases what does not
  // survive a reset and ends the state machine's device state.
  virtual void ReleaseDevice() {}
  // When released: restores the device (false when it refuses) and begins the state machine's
  // device state again. True at once when not released.
  virtual bool RestoreDevice() { return true; }
  // The display modes (DeviceSettings records chained through `link`); free with
  // FreeDisplayModes.
  virtual DeviceSettings* GetDisplayModes() { return nullptr; }
  virtual void FreeDisplayModes(DeviceSettings* /*list*/) {}
  // Waits until every queued render command has run (the ring's producer side is given to waiting
  // threads meanwhile).
  virtual void Sync() {}
  // Posts the finalisation of the render thread's pending resources.
  virtual void FinalizeResources() {}

  // ---- Frames.
  // Starts a frame: false (nothing posted) while the device is released. Waits until the render
  // thread finished the previous frame (the game thread runs at most one frame ahead), hands the
  // pending model poses to their render objects, flips the custom-draw memory and posts the frame
  // start.
  virtual bool BeginFrame() { return false; }
  virtual bool EndFrame() { return false; }
  // Shows the frame: false (nothing posted) while released. With vsync (the device's presentation
  // interval) it returns once the display's refresh interval has passed since the previous
  // present, which paces the main loop on devices that cannot wait for the display themselves.
  virtual bool Present(uint8_t /*flags*/) { return false; }
  // True after a present found the device lost (any thread).
  virtual bool IsDeviceLost() const { return false; }
  // The game's time in seconds: scene objects' stamp now, the renderer time and the open movies on
  // the render thread.
  virtual void SetTime(double /*seconds*/) {}

  // ---- Targets and views.
  // Posts the binding of a render-target set in a layout (0 plain colour, 1 with sRGB writes, ...
  // RenderTargetSet.h); `flags` non-zero asks for a clear as it binds, `origin` (null: (0, 0)) is
  // the viewport origin of a back-buffer set. A null `set` is the back buffer's set. The command
  // holds its own reference to the set. Records the set's size for GetTargetSize.
  virtual bool BeginTarget(CRenderTargetSet* /*set*/, int32_t /*layout*/, uint32_t /*flags*/,
                           const IntPair* /*origin*/, uint8_t /*extra*/) {
    return false;
  }
  // Posts the end of the bound target (`flags`: 0 resolves a set that resolves, 2 copies it to its
  // last-frame texture); the recorded size is cleared.
  virtual bool EndTarget(uint32_t /*flags*/) { return false; }
  // The size BeginTarget recorded; true when both are non-zero. Null outputs are skipped.
  virtual bool GetTargetSize(uint32_t* /*width*/, uint32_t* /*height*/) { return false; }
  virtual bool CopyToLastFrame() { return false; }
  // Views inside the bound target; `rect` in fractions of the target. Perspective: the camera
  // (view to world), horizontal and vertical fields of view in radians, near and far; it also
  // collects the custom-draw data for the camera.
  virtual bool BeginPerspectiveView(const RigidTransform& /*camera*/, float /*fovX*/, float /*fovY*/,
                                    const NormalisedRect& /*rect*/, float /*nearZ*/, float /*farZ*/) {
    return false;
  }
  // Orthographic: half width and half height in world units.
  virtual bool BeginOrthoView(const RigidTransform& /*camera*/, const ViewPair& /*halfSize*/,
                              const NormalisedRect& /*rect*/, float /*nearZ*/, float /*farZ*/) {
    return false;
  }
  // Screen: pixel coordinates of the target, (0, 0) at the top left.
  virtual bool BeginScreenView(const NormalisedRect& /*rect*/) { return false; }
  virtual bool EndView() { return false; }
  // Posts a clear of the bound target (devicekit::clear bits) while a view is set.
  virtual bool Clear(uint32_t /*flags*/, uint32_t /*colour*/) { return false; }

  // ---- Scene renders, captures and the bake.
  // The whole scene into the current view; `viewPoint` (3 floats) or null: the view's camera.
  virtual bool CRenderScene(const RenderSceneParams& /*params*/, const float* /*viewPoint*/) { return false; }
  // Only the listed objects' scene objects. Both answer false, also when they posted the render.
  virtual bool RenderObjectList(CEngineObject* const* /*objects*/, uint32_t /*count*/,
                                const RenderSceneParams& /*params*/) {
    return false;
  }
  virtual bool RenderObjectArray(CSceneRenderableHandle* const* /*handles*/, uint32_t /*count*/,
                                 const RenderSceneParams& /*params*/) {
    return false;
  }
  // File names are relative to the user folder: an absolute name or one with ".." is refused
  // (false, nothing posted).
  virtual bool SaveCubeMapCapture(double /*time*/, const Vec3& /*position*/, uint32_t /*faceSize*/,
                                  float /*nearZ*/, float /*farZ*/, const RenderSceneParams& /*params*/,
                                  const char* /*fileName*/) {
    return false;
  }
  virtual bool SaveFilteredCubeMapCapture(double /*time*/, const Vec3& /*position*/, const Vec3& /*axisX*/,
                                          const Vec3& /*axisY*/, const Vec3& /*axisZ*/, uint32_t /*faceSize*/,
                                          uint32_t /*size*/, uint32_t /*samplesPerAxis*/, float /*nearZ*/,
                                          float /*farZ*/, const RenderSceneParams& /*params*/,
                                          const char* /*fileName*/) {
    return false;
  }
  virtual bool SaveTiledViewCapture(double /*time*/, const RigidTransform& /*camera*/, float /*fovX*/,
                                    float /*fovY*/, float /*nearZ*/, float /*farZ*/,
                                    const RenderSceneParams& /*params*/, uint32_t /*supersampling*/,
                                    uint32_t /*guardBorder*/, uint32_t /*width*/, uint32_t /*height*/,
                                    const char* /*fileName*/) {
    return false;
  }
  virtual bool SaveViewCapture(double /*time*/, const RigidTransform& /*camera*/, float /*nearZ*/,
                               float /*farZ*/, const RenderSceneParams& /*params*/, float /*halfWidth*/,
                               float /*halfHeight*/, uint32_t /*width*/, uint32_t /*height*/,
                               const char* /*fileName*/) {
    return false;
  }
  // `set` null: the front buffer.
  virtual bool SaveScreenshot(const char* /*fileName*/, CRenderTargetSet* /*set*/) { return false; }
  virtual bool BakeStaticLightVolume(const RigidTransform& /*volume*/, const Vec3& /*halfExtents*/,
                                     uint32_t /*gridX*/, uint32_t /*gridY*/, uint32_t /*gridZ*/,
                                     uint32_t /*faceSize*/, float /*nearZ*/, float /*farZ*/,
                                     const RenderSceneParams& /*params*/, const char* /*fileName*/) {
    return false;
  }
  virtual void Unnamed44A() {}
  virtual void Unnamed44B() {}
  virtual uint32_t Unnamed44C() { return 0; }

  // ---- Depth bias and gamma.
  // Entry `index` (1..7) of the depth-bias table; other indices change nothing.
  virtual bool SetDepthBiasPreset(uint32_t /*index*/, float /*depthBias*/, float /*slopeScaledBias*/) {
    return false;
  }
  // The object's render handle takes the preset (index below 8).
  virtual bool SetObjectDepthBiasPreset(CEngineObject* /*object*/, uint32_t /*index*/) { return false; }
  virtual void SetGamma(float /*gamma*/, float /*offset*/, float /*scale*/) {}

  // ---- Render textures, materials and overrides.
  // A new render-target set with one reference for the caller, created on the render thread
  // with the size; null when none can be made.
  virtual CRenderTargetSet* CreateRenderTexture(uint32_t /*width*/, uint32_t /*height*/, uint32_t /*format*/) {
    return nullptr;
  }
  virtual CMaterialInstance* CreateMaterialInstance(CMaterialReference* /*material*/) { return nullptr; }
  // A new reference (count 1) to the material of the name, loaded when the renderer next
  // finalises its resources; release it with the reference's Release.
  virtual CMaterialReference* LoadMaterial(const char* /*name*/) { return nullptr; }
  virtual CRenderProxy* CreateRenderProxy() { return nullptr; }
  // `materialKey`: the name hash of the material the block overrides.
  virtual void AddMaterialOverride(uint32_t /*materialKey*/, CRenderProxy* /*block*/) {}
  virtual void RemoveMaterialOverride(uint32_t /*materialKey*/, CRenderProxy* /*block*/) {}
  virtual void AddObjectParameterOverride(CEngineObject* /*object*/, uint32_t /*key*/, CRenderProxy* /*block*/) {}
  virtual void AddObjectParameterBlock(CEngineObject* /*object*/, CRenderProxy* /*block*/) {}
  virtual void RemoveObjectParameterOverride(CEngineObject* /*object*/, uint32_t /*key*/, CRenderProxy* /*block*/) {}
  virtual void RemoveObjectParameterBlock(CEngineObject* /*object*/, CRenderProxy* /*block*/) {}
  // Keeps the named material on its own effect (no effect override reaches it).
  virtual void TrackMaterialObject(const char* /*materialName*/) {}
  virtual void CreateOverlay(COverlayHandle** /*result*/, ICountedTextureObject* /*textureSource*/,
                             CRenderProxy* /*block*/, uint8_t /*layer*/, uint8_t /*priority*/) {}
  virtual uint32_t Unnamed77A() { return 0; }
  virtual void* Unnamed77B() { return nullptr; }
  virtual void* Unnamed77C() { return nullptr; }

  // ---- Markers, sections and global shader constants.
  virtual void PostMarker(const char* /*text*/) {}
  virtual void PostNoOp(uint32_t /*word*/) {}
  virtual void PostNoOp2(uint32_t /*word*/) {}
  // Adds (add non-zero) or drops a reference on the render sections of the world `worldId`
  // (ComputeNameHash of its "wldclnt" name, seed 0).
  virtual void SetSectionReference(uint32_t /*worldId*/, uint8_t /*add*/) {}
  virtual void SetSectionFlag0(uint32_t /*groupKey*/, uint8_t /*on*/) {}
  virtual void SetSectionFlag1(uint32_t /*groupKey*/, uint8_t /*on*/) {}
  // The global constant of the name and type code, made when missing; one reference for the
  // caller (ReleaseGlobalShaderConstant gives it back).
  virtual CGlobalShaderConstant* FindGlobalShaderConstant(const char* /*name*/, uint32_t /*typeCode*/) {
    return nullptr;
  }
  virtual void ReleaseGlobalShaderConstant(CGlobalShaderConstant* /*constant*/) {}
  // False (nothing posted) for a null constant or one of another type. Float2 takes two floats.
  virtual bool SetShaderConstantFloat2(CGlobalShaderConstant* /*constant*/, const float* /*value*/) { return false; }
  virtual bool SetShaderConstantFloat3(CGlobalShaderConstant* /*constant*/, const Vec3& /*value*/) { return false; }
  virtual bool SetShaderConstantFloat4(CGlobalShaderConstant* /*constant*/, const Vec4& /*value*/) { return false; }
  virtual bool SetShaderConstantFloat(CGlobalShaderConstant* /*constant*/, float /*value*/) { return false; }
  virtual bool SetShaderConstantBool(CGlobalShaderConstant* /*constant*/, uint8_t /*value*/) { return false; }
  virtual bool SetShaderConstantInt(CGlobalShaderConstant* /*constant*/, int32_t /*value*/) { return false; }
  virtual bool SetShaderConstantFloat4x3(CGlobalShaderConstant* /*constant*/, const Matrix3x4& /*value*/) {
    return false;
  }
  virtual bool SetShaderConstantFloat4x4(CGlobalShaderConstant* /*constant*/, const Matrix4& /*value*/) {
    return false;
  }

  // ---- Threads that post (not the ring's owner) bracket their posts with these.
  virtual void LockCommandQueue() {}
  virtual void UnlockCommandQueue() {}

  // ---- User interface.
  // Draws a user-interface movie with its text fields (its wrapper); nothing for null.
  virtual void DrawUIMovie(uikit::IMovie* /*movie*/, CUIMovie* /*wrapper*/) {}
  // The user-interface renderer calls the hook with its texture manager once it has one, and
  // with null when it goes; a null callback is never called, and the previous one is forgotten.
  virtual void SetUIRenderCallback(UIRenderCallback /*callback*/, void* /*userValue*/) {}
  virtual void Unnamed92(uint32_t /*a*/, uint32_t /*b*/) {}

  // Posts the set's resize (its targets made again at the size); the caller's reference is
  // released.
  virtual void ResizeTargetSet(CRenderTargetSet* /*set*/, uint32_t /*width*/, uint32_t /*height*/) {}
};

}  // namespace qv
