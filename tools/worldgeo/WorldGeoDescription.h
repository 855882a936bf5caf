// World geometry descriptions: the small text form from which content builds make a world's
// collision data (WorldPhysicsWriter.h).
//
// One world model a line; "#" starts a comment; words are separated by spaces or tabs.
//   box NAME [static] X0 Y0 Z0 X1 Y1 Z1    a closed box between the two corners
//   ramp NAME [static] X0 Y0 Z0 X1 Y1 Z1   a wedge in that box rising along +x (RampPolygons)
// Coordinates are world units in the model's own space. Each model's body is a box shape over its
// bounds, placed at their centre; "static" marks geometry that never moves (element flag bit 0).
// A world model object created at the origin, not turned, places the geometry where the
// description has it. Names bind world models to their model; no
// two models share one.
//
// Threads: any; nothing is shared.
#pragma once

#include <string>
#include <string_view>

#include "tools/worldgeo/WorldPhysicsWriter.h"

namespace qv::tools {

// False with "line N: why" in error for a description that cannot be built.
bool ParseWorldGeoDescription(std::string_view text, WorldPhysicsDesc& out, std::string& error);

}  // namespace qv::tools
