// The device-scene bracket around each frame's drawing, for the render state machine and the
// renderer's start-up code: BeginDeviceScene prepares the dynamic buffers for the frame
// (CDynamicBufferManager::BeginFrame: the other buffers become current, the frame's room and
// reservations start again), then begins the device's scene and answers whether it began.
// EndDeviceScene ends the device's scene when one is begun (true on success, and when none was).
//
// Threads: render thread (the main thread while the renderer runs single-threaded).
#pragma once

namespace qv {

bool BeginDeviceScene();
bool EndDeviceScene();

}  // namespace qv
