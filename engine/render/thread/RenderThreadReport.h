// What the render thread tells about its run.
// - Frames: the renderer's present counts each frame on the render thread (CountRenderFrame),
//   with the game thread's last frame time.
// - The timing report: while "Report.Render.ThreadTimerRate" (render copy) is not 0, the frame
//   count prints at most once per that many milliseconds the frames, busy and idle milliseconds
//   of the render thread since its previous report:
//     "[render] thread timings: F frames in T ms, busy B ms, idle I ms, game frame G ms"
//   (G: the game thread's frame time that came with the last frame).
// - The run report: StopRenderer prints one line for a run that had a render thread:
//     "[render] render thread ran N commands in F frames (X per frame), ring peak fill P of S
//      bytes, idle I%"
//   from the ring's statistics (commands executed, peak fill, idle time) over the thread's life.
//
// Threads: BeginRenderThreadRun and EndRenderThreadRun on the main thread, before the render thread
// starts and after it was joined; CountRenderFrame on the render thread (or inline when
// single-threaded); GetRenderFrameCount anywhere.
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

// Starts counting for a run on `ring`: frames and the ring's statistics from zero, the clock now.
void BeginRenderThreadRun(CRenderCommandQueue& ring);
// Prints the run report line (only when `threaded`).
void EndRenderThreadRun(CRenderCommandQueue& ring, bool threaded);

void CountRenderFrame(uint32_t gameFrameMs = 0);
uint64_t GetRenderFrameCount();

// The run report line for the given figures (idle share of the thread's life in percent).
std::string FormatRenderRunReport(uint64_t commands, uint64_t frames, uint64_t peakFill, uint64_t ringSize,
                                  double idlePercent);

}  // namespace qv
