// Stand-ins for the render-thread services the renderer's commands reach before they are built:
// the hardware report. It counts the call, logs one console line naming what it was given, and
// measures nothing; the hardware profiling replaces it.
//
// Threads: the hardware report on the caller's; the counts on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

struct HardwareReport;

// What each stand-in was asked for since start.
struct RendererStandInCounts {
  std::atomic<uint64_t> hardwareReports{0};
};
RendererStandInCounts& GetRendererStandInCounts();

// Fills the report with zeros and answers true.
bool StandInGetHardwareReport(HardwareReport* report, uint8_t flag);

}  // namespace qv
