// The points whose render sections the run report names: the player and the characters the client
// mirrors, given to the renderer on the game's last frame through the console value
// "Render.Report.Points" ("name@x,y,z" entries separated by spaces). The renderer then says which
// of the arena's render sections (the south room, the north room) holds each, or that it is
// outside them.
//
// Threads: any; plain data.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math/Vec.h"

namespace game {

struct NamedPoint {
  std::string name;
  qv::Vec3 position;
};

// The console value's text of the points (at most the report's kMaxReportPoints, the first ones),
// each coordinate with one decimal.
std::string SectionPointText(const std::vector<NamedPoint>& points);

}  // namespace game
