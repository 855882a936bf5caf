// Named sample shape streams: every type id, nesting, hostile counts and a shape set. The shape
// fuzz target's seed corpus is written from them (qv-shape-seeds) and tests load them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

struct ShapeStreamSeed {
  std::string name;
  std::vector<uint8_t> bytes;
  bool loads;  // whether the factory (or, for a set, CShapeSet) accepts it
  bool shapeSet;
};

std::vector<ShapeStreamSeed> ShapeStreamSeeds();

}  // namespace qv::tools
