// The run report's account of one frame of the scene pipeline: every scene view records what its
// frame statistics counted, views of the same frame add up, and the report prints the last frame
// that drew a scene view when the renderer stops:
//   "[render] scene frame N: V view(s), P passes, D draws, L lights, S shadow slots"
// Passes are the named pass groups the views opened, draws the device's draw calls, lights the
// lights the deferred lighting drew and shadow slots the shadow-map slots the views filled.
// Nothing is printed before any view was recorded.
//
// Threads: RecordSceneFrameView on the render thread; the report on the main thread at stop
// (after the render thread joined); a mutex guards the record all the same.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct SceneFrameViewCounts {
  uint64_t frame = 0;
  uint32_t passes = 0;
  uint32_t draws = 0;
  uint32_t lights = 0;
  uint32_t shadowSlots = 0;
};

void RecordSceneFrameView(const SceneFrameViewCounts& counts);
// The line ("" before any view was recorded).
std::string FormatSceneFrameReport();
// Prints the line and forgets the record.
void ReportSceneFrame();
void ClearSceneFrameReport();

}  // namespace qv
