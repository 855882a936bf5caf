// The run report's account of what the scene views saw along the run: each scene render that had
// a view to gather for records its frame and counts (visible sections, objects, batches and the
// state changes of their order), and the report prints a few of them when the renderer stops:
//   "[render] visibility along the walk: frame N: S sections, O objects, B batches, C state
//    changes; frame ...; (V views gathered)"
// The sampled frames are the first and the last view, each view whose section count differs from
// the one before (where the eye moved into another section or the view turned through a door),
// and views spread evenly over the run, at most kVisibilityReportSamples in all, in frame order.
// Nothing is printed before any view was recorded.
//
// Threads: RecordVisibilityView on the render thread; the report on the main thread at stop (after
// the render thread joined); a mutex guards the record all the same.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr uint32_t kVisibilityReportSamples = 8;

struct VisibilityViewCounts {
  uint64_t frame = 0;
  uint32_t sections = 0;
  uint32_t objects = 0;
  uint32_t batches = 0;
  uint32_t stateChanges = 0;
};

void RecordVisibilityView(const VisibilityViewCounts& counts);
// The line ("" before any view was recorded).
std::string FormatVisibilityReport();
// Prints the line and forgets the record.
void ReportVisibilityAlongWalk();
void ClearVisibilityReport();

}  // namespace qv
