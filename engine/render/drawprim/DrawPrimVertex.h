// The vertices of the draw primitives, as the game module writes them and the device reads them
// (plain data: copied into the render command ring and into dynamic vertex buffers byte for byte).
//
// - DrawPrimVertex (24 bytes): position, colour (0xAARRGGBB), texture coordinate. Lines take 2,
//   triangles 3 and quads 4 of them; a quad's corners go around its edge (0-1-2 and 0-2-3 are its
//   triangles).
// - DrawPrimMaterialVertex (60 bytes): the same, then three vectors for material shaders: normal,
//   tangent and binormal.
#pragma once

#include <cstdint>
#include <type_traits>

namespace qv {

struct DrawPrimVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  uint32_t colour = 0;
  float u = 0.0f;
  float v = 0.0f;
};
static_assert(sizeof(DrawPrimVertex) == 24 && std::is_trivially_copyable_v<DrawPrimVertex>);

struct DrawPrimMaterialVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  uint32_t colour = 0;
  float u = 0.0f;
  float v = 0.0f;
  float normal[3] = {};
  float tangent[3] = {};
  float binormal[3] = {};
};
static_assert(sizeof(DrawPrimMaterialVertex) == 60 && std::is_trivially_copyable_v<DrawPrimMaterialVertex>);

}  // namespace qv
