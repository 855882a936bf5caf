// The synchronous wait of the renderer's start-up for the resources it asked for: while the
// resource manager reports pending requests, the render side's finalisation queue (1) runs
// without a budget and the thread sleeps 1 ms; then the queue runs once more. A load that never
// ends (another subsystem's stuck request) must not hang the start-up: after the time limit the
// wait gives up with a log line, and what has not loaded by then stays unloaded. Without a
// running loader thread nothing can serve the requests, so the wait ends at once (with a log
// line) instead of sleeping through the limit.
//
// Threads: the render thread (the thread that finalises queue 1).
#pragma once

#include <cstdint>

namespace qv {

// True when nothing was pending any more; false when the limit (or a missing loader) ended it.
bool WaitForRenderLoads(uint32_t limitMs);

}  // namespace qv
