// What the program entry needs of the renderer's video device: the wait for the render thread at
// shutdown, the lost-device test of every main-loop turn, and releasing and restoring the device
// when the window goes to the background and comes back. The renderer ("IRenderer.Default")
// answers through an adapter; without one the entry runs as if the device never got lost.
//
// Threads: main thread only.
#pragma once

namespace qv {

class IEntryVideo {
 public:
  virtual ~IEntryVideo() = default;

  // Waits until the render thread has executed every queued command.
  virtual void Sync() = 0;
  virtual bool IsDeviceLost() = 0;
  virtual void ReleaseVideo() = 0;
  // False when the device could not be restored (error 48).
  virtual bool RestoreVideo() = 0;
  // The device settings' windowed flag (accessibility keys, keyboard hook).
  virtual bool IsWindowed() = 0;
  // The device's cooperative-level test: false when the device cannot be used as it is.
  virtual bool TestCooperativeLevel() = 0;
};

}  // namespace qv
