// qv-shape descriptions: the small text form from which content builds make a shape stream. Only
// the static triangle mesh (type id 1) has a text form; it is what worlds need from content.
//
// One directive a line; "#" starts a comment; words are separated by spaces or tabs.
//   mesh                 the shape is a triangle mesh (the first directive; required)
//   material M           the material value (default 0)
//   radius R             the convex radius around the triangles, engine units (default 0)
//   vertex X Y Z         a vertex, engine units (written in kit units, x 0.01)
//   triangle A B C       a triangle of three vertex numbers (0 is the first vertex given)
//
// The mesh has no mass (it is for fixed and keyframed bodies): mass 0, volume 0, identity mass
// properties, an empty search-tree block.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

// False with "line N: why" in error for a description that cannot be built.
bool BuildShapeFromDescription(std::string_view text, std::vector<uint8_t>& out, std::string& error);

}  // namespace qv::tools
