// The generated meshes: every index within the draw, unit normals, texture coordinates in 0..1,
// vertices on the shape's surface, front faces outwards, and the closed shapes closed (every edge
// walked once each way, comparing positions, so a flipped or missing triangle shows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/meshbuild/MeshGenerators.h"

namespace qv::tools {
namespace {

struct V {
  float p[3], n[3], uv[2];
};

std::vector<V> VerticesOf(const MeshContent& mesh) {
  // A vertex is 32 bytes, the eight floats of V (3 + 3 + 2), so the raw bytes can be copied
  // straight over the array. A change to the generated layout has to change V and both 32s with
  // it.
  std::vector<V> out(mesh.vertices.size() / 32);
  std::memcpy(out.data(), mesh.vertices.data(), out.size() * 32);
  return out;
}

using Key = std::tuple<long, long, long>;
// Rounds to steps of 1/10000, so 0.5 becomes 5000. Vertices at one place that differ in normal,
// texture coordinates or the last bits of a float then share a key, which lets edges match across
// seams.
Key KeyOf(const float* p) {
  return {std::lround(p[0] * 1e4f), std::lround(p[1] * 1e4f), std::lround(p[2] * 1e4f)};
}

struct Shape {
  std::string name;
  MeshContent mesh;
  bool closed;
  std::function<bool(const V&)> onSurface;
};

std::vector<Shape> Shapes() {
  const float r = 1.5f, h = 2.0f;
  return {
      {"box", MakeBoxMesh(1, 2, 3), true,
       [](const V& v) {
         // The arguments 1, 2, 3 act as half extents: each coordinate is divided by its own, and
         // the largest quotient is 1 exactly on the surface. The point (0.5, 2, 0) gives max(0.5,
         // 1, 0) = 1, while a point inside stays below 1.
         const float q = std::max({std::fabs(v.p[0]) / 1, std::fabs(v.p[1]) / 2, std::fabs(v.p[2]) / 3});
         return std::fabs(q - 1) < 1e-5f;
       }},
      {"sphere", MakeSphereMesh(r, 12, 7), true,
       [r](const V& v) { return std::fabs(std::hypot(v.p[0], v.p[1], v.p[2]) - r) < 1e-4f; }},
      {"plane", MakePlaneMesh(4, 6, 3), false,
       [](const V& v) { return v.p[1] == 0 && std::fabs(v.p[0]) <= 2 && std::fabs(v.p[2]) <= 3; }},
      {"cone", MakeConeMesh(r, h, 9), true,
       [r, h](const V& v) {
         const float radial = std::hypot(v.p[0], v.p[2]);
         // The side's radius falls evenly from r at y = 0 to 0 at y = h: with r = 1.5 and h = 2, a
         // point at y = 1 must lie 0.75 from the axis.
         const bool side = std::fabs(radial - r * (1 - v.p[1] / h)) < 1e-4f;
         const bool base = v.p[1] == 0 && radial <= r + 1e-4f;
         return side || base;
       }},
  };
}

TEST(MeshGeneratorTest, ShapesAreSoundSurfaces) {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    const MeshContent& mesh = shape.mesh;
    ASSERT_EQ(mesh.layouts.size(), 1u);
    EXPECT_EQ(mesh.layouts[0], GeneratedVertexLayout());
    ASSERT_EQ(mesh.draws.size(), 1u);
    const std::vector<V> vertices = VerticesOf(mesh);
    const MeshDrawContent& draw = mesh.draws[0];
    EXPECT_EQ(draw.vertexCount, vertices.size());
    EXPECT_EQ(draw.primitiveCount * 3, mesh.indices.size());
    for (const V& v : vertices) {
      EXPECT_NEAR(std::hypot(v.n[0], v.n[1], v.n[2]), 1.0f, 1e-5f);
      EXPECT_TRUE(v.uv[0] >= 0 && v.uv[0] <= 1 && v.uv[1] >= 0 && v.uv[1] <= 1);
      EXPECT_TRUE(shape.onSurface(v)) << v.p[0] << " " << v.p[1] << " " << v.p[2];
    }
    std::map<std::pair<Key, Key>, int> edges;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
      const uint16_t ids[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
      // This has to be a fatal check, since the ids index the vertex array just below.
      for (uint16_t id : ids) ASSERT_LT(id, vertices.size());
      const V &a = vertices[ids[0]], &b = vertices[ids[1]], &c = vertices[ids[2]];
      float e1[3], e2[3], n[3] = {};
      for (int i = 0; i < 3; ++i) {
        e1[i] = b.p[i] - a.p[i];
        e2[i] = c.p[i] - a.p[i];
        // The three vertex normals are summed without scaling, because only the sign of the dot
        // product with the face's cross product matters. A positive sign means the winding faces
        // the same way as the normals.
        n[i] = a.n[i] + b.n[i] + c.n[i];
      }
      const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
      EXPECT_GT(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0.0f) << "triangle " << t / 3;
      // The modulo closes the triangle, giving the directed edges 0-1, 1-2 and 2-0.
      for (int i = 0; i < 3; ++i) ++edges[{KeyOf(vertices[ids[i]].p), KeyOf(vertices[ids[(i + 1) % 3]].p)}];
    }
    if (shape.closed) {
      // In a closed surface two neighbouring triangles walk their shared edge in opposite
      // directions. A flipped triangle walks an edge the same way as its neighbour and makes the
      // count 2; a missing one leaves an edge without its reverse.
      for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
      }
    }
  }
}

TEST(MeshGeneratorTest, SizesPastSixteenBitIndicesOrWithoutSurfaceAreRefused) {
  EXPECT_THROW(MakeSphereMesh(1, 300, 300), std::invalid_argument);
  EXPECT_THROW(MakeSphereMesh(1, 2, 4), std::invalid_argument);
  EXPECT_THROW(MakePlaneMesh(1, 1, 0), std::invalid_argument);
  EXPECT_THROW(MakePlaneMesh(1, 1, 256), std::invalid_argument);
  EXPECT_THROW(MakeConeMesh(1, 1, 2), std::invalid_argument);
  // A grid of 254 cells a side has 255 x 255 = 65025 corners, which 16-bit indices can number; 256
  // cells a side would need 257 x 257 = 66049.
  EXPECT_NO_THROW(MakePlaneMesh(1, 1, 254));
}

}  // namespace
}  // namespace qv::tools
