// The renderer as the engine client, the program entry and the game module reach it
// ("IRenderer.Default"): what start-up, the client frame, the main loop and shutdown call, and
// the present with which the game module ends its frame. The headless renderer of this
// folder implements it without a device; a device renderer registers under the same name later.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/headless/DeviceSettings.h"
#include "engine/render/object/RenderObject.h"

namespace uikit {
class IMovie;
class ITextureManager;
}  // namespace uikit

namespace qv {

class CUIMovie;
struct SceneObjectDesc;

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
  // STAND-IN until the renderer's front end posts its own clears: the colour (0xAARRGGBB) to
  // which each presented frame's back buffer is cleared before it is shown. Black until set.
  virtual void SetFrameClearColour(uint32_t /*argb*/) {}
  // Makes a world model's render object from the description (its render-thread scene object is
  // made by a posted command) and stores it in `out`, releasing what `out` held. A renderer
  // without scene objects leaves `out` null.
  virtual void CreateWorldModelRenderObject(const SceneObjectDesc& /*desc*/, IRenderObject*& out) {
    if (out != nullptr) out->Release();
    out = nullptr;
  }
  // Stores the hook and calls it with the user-interface texture manager once the renderer has
  // one. A null callback removes the stored hook without calling it.
  virtual void SetUIRenderCallback(UIRenderCallback /*callback*/, void* /*userValue*/) {}
  // Draws a user-interface movie with its text fields (its wrapper); nothing for null.
  virtual void DrawUIMovie(uikit::IMovie* /*movie*/, CUIMovie* /*wrapper*/) {}
};

}  // namespace qv
