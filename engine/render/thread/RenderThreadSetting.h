// Whether the renderer runs its own render thread. The build sets it on; start-up reads it from
// here rather than from the constant so that tests can run both the threaded and the
// single-threaded path (nothing in the engine changes it at run time).
//
// Threads: main thread, while no renderer is started.
#pragma once

namespace qv {

// The build's choice: the renderer runs "Render Thread".
inline constexpr bool kRenderThreadedBuild = true;

// What the next StartRenderer uses (kRenderThreadedBuild until changed).
bool IsRendererThreaded();
void SetRendererThreaded(bool threaded);

}  // namespace qv
