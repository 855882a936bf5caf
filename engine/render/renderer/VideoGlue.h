// The video glue: how the engine client and the program entry ask the renderer for a video mode,
// give the device up when the window goes to the background, take it back, and stop it. It reaches
// the device through the renderer's start-up hooks (create, destroy, reset: RendererStart.h) and
// through the renderer's device release and restore (IRenderer::ReleaseDevice, RestoreDevice).
//
// Contract
// - SetVideoMode: the first call restores and raises the main game window (unless under tool
//   control) and creates the renderer (refused: kVideoCreateFailed). Later calls suspend
//   rendering, release the device, call the reset hook and restore the device (either refused:
//   kVideoRestoreFailed; rendering stays suspended and the device released). On success the
//   result (adapter name, the mode's size) is written back to the client's "DeviceName",
//   "ScreenWidth" and "ScreenHeight", becomes the current settings, and rendering resumes.
// - ShutdownVideo: when created, suspends rendering, prints the front end's run report
//   (RendererRunReport.h), calls the destroy hook and zeroes the current settings.
// - RestoreVideo: kVideoRestoreFailed before the first SetVideoMode or when the device cannot be
//   restored; else rendering resumes with a wake-up of the render thread: 0.
// - ReleaseVideo: only while rendering is active: tells the listener, suspends rendering and
//   releases the device.
// - Suspending: rendering inactive, the listener told, the ring drained (the render thread idles
//   and gives the device's context up, the back buffer's set goes). Resuming: an optional
//   wake-up post, rendering active, the listener told.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/render/renderer/DeviceSettings.h"

namespace qv {

// SetVideoMode's answer when the renderer could not be created.
inline constexpr int32_t kVideoCreateFailed = 1;
// RestoreVideo's answer when the device cannot be restored (and SetVideoMode's when the device
// refused the new mode): the error key "UNABLETORESTOREVIDEO".
inline constexpr int32_t kVideoRestoreFailed = 48;

// Told when rendering is suspended or resumed (the engine client forwards it to the client shell
// and its input handler).
class IVideoStateListener {
 public:
  virtual ~IVideoStateListener() = default;
  // Before the device is released (a loss, or the game module giving the video up).
  virtual void OnVideoReleased() = 0;
  // Rendering is suspended (around every release and mode change).
  virtual void OnRenderingSuspended() = 0;
  virtual void OnRenderingResumed() = 0;
};

class IVideoGlue {
 public:
  virtual ~IVideoGlue() = default;
  // Creates the renderer on first use, else resets it. 0 or an error code.
  virtual int32_t SetVideoMode(const DeviceSettings& settings) = 0;
  virtual void ReleaseVideo() = 0;
  // 0, or kVideoRestoreFailed.
  virtual int32_t RestoreVideo() = 0;
  virtual void ShutdownVideo() = 0;
  // The current settings (defaults until SetVideoMode).
  virtual const DeviceSettings& GetDeviceSettings() const = 0;
  // True while the device is usable.
  virtual bool IsRenderingActive() const = 0;
  // False while the device holds the full screen; true otherwise, also without a device.
  virtual bool IsWindowed() const = 0;
  // Null removes the listener.
  virtual void SetVideoStateListener(IVideoStateListener* listener) = 0;
};

// The process's video glue over the renderer's handle (never null).
IVideoGlue& GetVideoGlue();

}  // namespace qv
