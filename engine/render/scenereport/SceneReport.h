// What the render world held when the last frame was presented, for the run report, and which
// section held each point the game named. Printed when the renderer stops:
//   "[render] render world at frame N: W worlds active (<world>; ...), A aggregates; O scene
//    objects, L linked into sections by K links"
//   where each <world> is "world 0x<id>: S sections, P portals, C occluders, T tree nodes, I prefab
//   instances (F loaded), M section meshes (G loaded)" (a count of 1 takes the singular; a prefab
//   instance or a mesh counts as loaded once its resource is there)
//   "[render] sections at frame N: <name> (x, y, z) in section s of world 0x<id>; <name> (x, y, z)
//    outside the sections; ..."
// The world id is the render world's (ComputeNameHash of the world's "wldclnt" resource name);
// section numbers are the section indices of that world's data.
//
// Points come from the render-thread console variable "Render.Report.Points": entries
// "name@x,y,z" separated by spaces (at most kMaxReportPoints; names of letters, digits, '_' and
// '-', at most kMaxReportPointNameLength characters; x, y and z decimal numbers in world units of
// at most kMaxReportCoordinate in size). A text with any malformed entry sets no points and prints
// one warning. The sections line appears once points are named.
//
// Threads: RecordSceneBeforePresent on the render thread (inline while single-threaded); the
// report is read and printed on the main thread at stop, after the render thread joined; a mutex
// guards the record all the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math/Vec.h"

namespace qv {

inline constexpr uint32_t kMaxReportPoints = 8;
inline constexpr uint32_t kMaxReportPointNameLength = 31;
inline constexpr float kMaxReportCoordinate = 1.0e6f;

struct ReportPoint {
  std::string name;
  Vec3 position;
};

// Parses the console variable's text. False, with `points` empty and `error` saying why, for any
// malformed entry or too many entries; an empty or blank text is no points (true).
bool ParseReportPoints(std::string_view text, std::vector<ReportPoint>* points, std::string* error);

// The render thread, before the device presents frame `frame` (counted from 1): what the scene
// context's render world holds now, and the section of each named point.
void RecordSceneBeforePresent(uint64_t frame);

// The report's lines (none before any frame was recorded).
std::vector<std::string> FormatSceneReport();
// Prints the report and forgets the record (the next run starts afresh).
void ReportScene();
void ClearSceneReport();

}  // namespace qv
