// The renderer as the engine client, the program entry and the game module reach it
// ("IRenderer.Default"): what start-up, the client frame, the main loop and shutdown call, the
// frame, target and view brackets in which the game module draws, and the present with which it
// ends its frame. The headless renderer of this folder implements it over the render device and
// the render state machine; the renderer's front end registers under the same name later.
//
// Drawing bracket: BeginFrame, BeginTarget, a view (BeginPerspectiveView, BeginOrthoView or
// BeginScreenView), the view's drawing (Clear, draw primitives), EndView, EndTarget, EndFrame,
// then Present. Each step posts the render state machine's operation (RenderStateMachine.h) to the
// render thread, where it refuses in the wrong state; the answers here only say it was posted.
//
// Threads: main thread only (IsDeviceLost: any thread).
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/renderer/DeviceSettings.h"
#include "engine/render/handles/SceneObjectHandle.h"

namespace uikit {
class IMovie;
class ITextureManager;
}  // namespace uikit

namespace qv {

class CMaterialReference;
class CRenderTargetSet;
class CUIMovie;
struct IntPair;
struct NormalisedRect;
struct RigidTransform;
struct SceneObjectDesc;
struct ViewPair;

// Told of the renderer's user-interface texture manager when it exists, and with null when it
// goes away.
using UIRenderCallback = void (*)(uikit::ITextureManager* textures, void* userValue);

inline constexpr char kRendererInterfaceName[] = "IRenderer.Default";
// SetVideoMode's answer when the renderer could not be created.
inline constexpr int32_t kVideoCreateFailed = 1;
// RestoreVideo's answer when the device cannot be restored (and SetVideoMode's when the device
// refused the new mode).
inline constexpr int32_t kVideoRestoreFailed = 48;

// Told when rendering is suspended or resumed (the engine client forwards it to the client shell
// and its input handler).
class IVideoStateListener {
 public:
  virtual ~IVideoStateListener() = default;
  // Before the device is released (a loss, or the game module giving the video up): the shell's
  // OnVideoReleased. Rendering is suspended right after.
  virtual void OnVideoReleased() = 0;
  // Rendering is suspended (around every release and mode change): the input handler's
  // OnRenderingSuspended.
  virtual void OnRenderingSuspended() = 0;
  // Rendering resumed: the input handler's OnRenderingResumed.
  virtual void OnRenderingResumed() = 0;
};

class IRenderer : public IBaseInterface {
 public:
  // Waits until every queued render command has run.
  virtual void Sync() = 0;
  // True after a present found the device lost (until a present succeeds or the video is restored).
  virtual bool IsDeviceLost() const = 0;
  // The game timer's frame time in milliseconds and total game time in seconds.
  virtual void SetTime(uint32_t frameMs, double gameSeconds) = 0;
  // Shows the frame the game finished drawing; the game module calls it once per frame, after
  // its drawing. With vsync requested (the settings' vsync flag) it returns once the display's
  // refresh interval has passed since the previous present, which is what paces the main loop;
  // without it, at once. `flags` go to the device's present. False, with nothing shown, while the
  // video is released.
  virtual bool Present(uint8_t flags) = 0;
  // Creates the device on first use, else resets it. 0 or an error code.
  virtual int32_t SetVideoMode(const DeviceSettings& settings) = 0;
  // While rendering is active: tells the listener, suspends rendering, releases the device.
  virtual void ReleaseVideo() = 0;
  // 0, or kVideoRestoreFailed; on success rendering resumes (the listener is told).
  virtual int32_t RestoreVideo() = 0;
  // Suspends rendering and stops the renderer.
  virtual void ShutdownVideo() = 0;
  // The current settings (defaults until SetVideoMode).
  virtual const DeviceSettings& GetDeviceSettings() const = 0;
  // True while the device is usable.
  virtual bool IsRenderingActive() const = 0;
  // False while the device holds the full screen (the window's keys and the system's
  // accessibility shortcuts follow it); true otherwise, also without a device.
  virtual bool IsWindowed() const { return true; }
  // Null removes the listener.
  virtual void SetVideoStateListener(IVideoStateListener* listener) = 0;
  // The colour (0xAARRGGBB) of a frame that the game did not draw: when no BeginFrame came since
  // the previous present, the present clears the back buffer to it (so menus and loading screens
  // still show a frame). Black until set.
  virtual void SetFrameClearColour(uint32_t /*argb*/) {}

  // ---- The frame bracket. A renderer without one answers false and draws nothing.
  // Starts a frame: false (nothing posted) while the device is released. Waits until the render
  // thread finished the previous frame (giving the ring's turn to threads waiting to post), then
  // posts the frame start: queue-1 resources are finalised and the state machine's frame begins
  // at the renderer time (SetTime's seconds).
  virtual bool BeginFrame() { return false; }
  // Posts the state machine's frame end.
  virtual bool EndFrame() { return false; }
  // Posts the binding of a render-target set in a layout (0 plain colour, 1 with sRGB writes, ...
  // RenderTargetSet.h); `flags` non-zero asks for a clear to black as it binds, `origin` (null:
  // (0, 0)) is the viewport origin of a back-buffer set. A null `set` is the back buffer's set.
  // The command holds its own reference to the set; the caller keeps its reference. Records the
  // set's size for GetTargetSize.
  virtual bool BeginTarget(CRenderTargetSet* /*set*/, int32_t /*layout*/, uint32_t /*flags*/,
                           const IntPair* /*origin*/, uint8_t /*extra*/) {
    return false;
  }
  // Posts the end of the bound target (`flags`: 0 resolves a set that resolves, 2 copies it to its
  // last-frame texture); the recorded size is cleared.
  virtual bool EndTarget(uint32_t /*flags*/) { return false; }
  // The size BeginTarget recorded; true when both are non-zero. Null outputs are skipped.
  virtual bool GetTargetSize(uint32_t* /*width*/, uint32_t* /*height*/) { return false; }
  // Views inside the bound target; `rect` is in fractions of the target (0..1). Perspective: the
  // camera (view to world), horizontal and vertical fields of view in radians, near and far.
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
  // Posts a clear of the bound target within the view (`flags`: devicekit::clear bits; depth and
  // stencil only where the set has a depth surface); nothing outside a view.
  virtual bool Clear(uint32_t /*flags*/, uint32_t /*colour*/) { return false; }

  // A new reference (count 1) to the material of the name, which loads when the renderer next
  // finalises its resources (what the draw primitives' material draws take); null for a renderer
  // without materials. ReleaseMaterial gives a reference back (null does nothing): the material
  // reference is the renderer's object, which the game module cannot release itself.
  virtual CMaterialReference* LoadMaterial(const char* /*name*/) { return nullptr; }
  virtual void ReleaseMaterial(CMaterialReference* /*material*/) {}

  // Makes a world model's render object from the description (its render-thread scene object is
  // made by a posted command) and stores it in `out`, releasing what `out` held. A renderer
  // without scene objects leaves `out` null.
  virtual void CreateWorldModelRenderObject(const SceneObjectDesc& /*desc*/, CSceneRenderableHandle*& out) {
    RefPtrAssignScene(out, static_cast<CSceneRenderableHandle*>(nullptr));
  }
  // Adds (add non-zero) or drops a reference on the render sections of the world whose id is
  // `worldId` (ComputeNameHash of its "wldclnt" resource name, seed 0): a world's sections are
  // active while it is referenced and its data is loaded, in whichever order they come. The
  // client's side services call it when a world is bound and unbound. A renderer without scene
  // sections does nothing.
  virtual void SetSectionReference(uint32_t /*worldId*/, uint8_t /*add*/) {}
  // Stores the hook and calls it with the user-interface texture manager once the renderer has
  // one. A null callback removes the stored hook without calling it.
  virtual void SetUIRenderCallback(UIRenderCallback /*callback*/, void* /*userValue*/) {}
  // Draws a user-interface movie with its text fields (its wrapper); nothing for null.
  virtual void DrawUIMovie(uikit::IMovie* /*movie*/, CUIMovie* /*wrapper*/) {}
};

}  // namespace qv
