/*
 * Builds simple shapes as mesh content and adapts them for use as models or world meshes. Each
 * shape function feeds vertices and triangles to its own Builder, whose Finish wraps them in a
 * single draw over the common layout. The last three functions work on finished content: one adds
 * a LOD table, one widens the vertices for skinning and one strips the mesh down to what
 * LayoutMesh accepts for a world mesh.
 */
#include "tools/meshbuild/MeshGenerators.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qv::tools {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// A draw's vertex count is 16 bits.
constexpr uint32_t kMaxVertices = 0xFFFF;

// Copied into the vertex buffer byte for byte, so its 8 floats (32 bytes, no padding) must agree
// in order and size with GeneratedVertexLayout and kGeneratedVertexStride.
struct Vertex {
  float position[3];
  float normal[3];
  float uv[2];
};

// Collects vertices and triangles, then makes the one-draw mesh.
class Builder {
 public:
  // Returns the new vertex's index for use in Triangle. The limit is on the count, so the highest
  // index handed out is 65,534 and the count still fits the draw's 16-bit field.
  uint16_t Add(const Vertex& vertex) {
    if (count_ >= kMaxVertices)
      throw std::invalid_argument("a generated mesh needs more than 65,535 vertices");
    const size_t at = bytes_.size();
    bytes_.resize(at + sizeof(Vertex));
    std::memcpy(bytes_.data() + at, &vertex, sizeof(Vertex));
    return static_cast<uint16_t>(count_++);
  }
  void Triangle(uint16_t a, uint16_t b, uint16_t c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
  }
  // Moves the buffers out, so a builder is finished once. The draw keeps its zero defaults for
  // first vertex, start index and minimum index, since it covers the whole mesh.
  MeshContent Finish() {
    MeshContent mesh;
    mesh.vertices = std::move(bytes_);
    mesh.indices = std::move(indices_);
    mesh.layouts.push_back(GeneratedVertexLayout());
    MeshDrawContent draw;
    draw.vertexCount = static_cast<uint16_t>(count_);
    // Counted from the mesh's vector, because the builder's own has already been moved from.
    draw.primitiveCount = static_cast<uint32_t>(mesh.indices.size() / 3);
    mesh.draws.push_back(draw);
    return mesh;
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint16_t> indices_;
  uint32_t count_ = 0;
};

}  // namespace

std::vector<uint32_t> GeneratedVertexLayout() {
  // Engine types: 2 float3, 1 float2; usages: 0 position, 1 normal, 4 texture coordinate.
  return {MakeVertexElementWord(0, 2, 0, 0), MakeVertexElementWord(0, 2, 1, 0),
          MakeVertexElementWord(0, 1, 4, 0)};
}

// Corners are not shared between faces, as each face needs its own normal and texture coordinates;
// that makes 24 vertices for 8 distinct positions.
MeshContent MakeBoxMesh(float halfX, float halfY, float halfZ) {
  Builder builder;
  const float half[3] = {halfX, halfY, halfZ};
  // Each face: its normal axis and sign; u and v run along the two other axes, chosen so that
  // u x v points along the normal.
  for (int axis = 0; axis < 3; ++axis) {
    for (int sign = -1; sign <= 1; sign += 2) {
      const int uAxis = (axis + 1) % 3;
      const int vAxis = (axis + 2) % 3;
      Vertex corner[4];
      const float us[4] = {-1, 1, 1, -1};
      const float vs[4] = {-1, -1, 1, 1};
      uint16_t ids[4];
      for (int i = 0; i < 4; ++i) {
        Vertex& v = corner[i];
        // Only one component of the normal is set below, so the other two depend on this clearing.
        std::memset(&v, 0, sizeof v);
        v.position[axis] = sign * half[axis];
        // With a negative normal the u axis flips, so u x v keeps pointing outwards.
        v.position[uAxis] = us[i] * sign * half[uAxis];
        v.position[vAxis] = vs[i] * half[vAxis];
        v.normal[axis] = static_cast<float>(sign);
        v.uv[0] = (us[i] + 1) * 0.5f;
        // v is flipped so that the texture's v = 0 edge lies at the positive end of the face's v
        // axis.
        v.uv[1] = (1 - vs[i]) * 0.5f;
        ids[i] = builder.Add(v);
      }
      // The corners run round the face in order, so both triangles share the diagonal from corner
      // 0 to corner 2 and wind the same way.
      builder.Triangle(ids[0], ids[1], ids[2]);
      builder.Triangle(ids[0], ids[2], ids[3]);
    }
  }
  return builder.Finish();
}

MeshContent MakeSphereMesh(float radius, uint32_t slices, uint32_t stacks) {
  if (slices < 3 || stacks < 2) throw std::invalid_argument("a sphere needs 3 slices and 2 stacks");
  // Checked before any vertex is made, with the product in 64 bits. 3 slices and 2 stacks need 4 x
  // 3 = 12 vertices, as each row repeats its first position at the seam.
  if (uint64_t{slices + 1} * (stacks + 1) > kMaxVertices) {
    throw std::invalid_argument("a generated mesh needs more than 65,535 vertices");
  }
  Builder builder;
  for (uint32_t stack = 0; stack <= stacks; ++stack) {
    const float polar = kPi * static_cast<float>(stack) / static_cast<float>(stacks);  // 0 at +y
    // The loop includes `slices` itself: that last column has the position of column 0 but u = 1
    // instead of 0, so the texture does not run backwards across the final slice.
    for (uint32_t slice = 0; slice <= slices; ++slice) {
      const float azimuth = 2 * kPi * static_cast<float>(slice) / static_cast<float>(slices);
      Vertex v;
      v.normal[0] = std::sin(polar) * std::cos(azimuth);
      v.normal[1] = std::cos(polar);
      v.normal[2] = std::sin(polar) * std::sin(azimuth);
      for (int i = 0; i < 3; ++i) v.position[i] = v.normal[i] * radius;
      v.uv[0] = static_cast<float>(slice) / static_cast<float>(slices);
      v.uv[1] = static_cast<float>(stack) / static_cast<float>(stacks);
      builder.Add(v);
    }
  }
  const uint32_t row = slices + 1;
  for (uint32_t stack = 0; stack < stacks; ++stack) {
    for (uint32_t slice = 0; slice < slices; ++slice) {
      const auto a = static_cast<uint16_t>(stack * row + slice);  // upper row
      const auto b = static_cast<uint16_t>(a + 1);
      const auto c = static_cast<uint16_t>(a + row);  // lower row
      const auto d = static_cast<uint16_t>(c + 1);
      // Azimuth grows from +x towards +z: seen from outside, a -> b runs one way and a -> c
      // downwards; these orders put (b - a) x (c - a) outwards.
      if (stack != 0) builder.Triangle(a, b, c);
      if (stack + 1 != stacks) builder.Triangle(b, d, c);
    }
  }
  return builder.Finish();
}

MeshContent MakePlaneMesh(float width, float depth, uint32_t subdivisions) {
  if (subdivisions == 0) throw std::invalid_argument("a plane needs at least one subdivision");
  // 254 subdivisions need 255 x 255 = 65,025 vertices and pass; 255 need 65,536 and are refused.
  if (uint64_t{subdivisions + 1} * (subdivisions + 1) > kMaxVertices) {
    throw std::invalid_argument("a generated mesh needs more than 65,535 vertices");
  }
  Builder builder;
  const float n = static_cast<float>(subdivisions);
  for (uint32_t j = 0; j <= subdivisions; ++j) {
    for (uint32_t i = 0; i <= subdivisions; ++i) {
      Vertex v{};
      // i / n runs from 0 to 1, so taking off a half centres the plane: a width of 10 spans -5 to
      // 5.
      v.position[0] = (static_cast<float>(i) / n - 0.5f) * width;
      v.position[2] = (static_cast<float>(j) / n - 0.5f) * depth;
      v.normal[1] = 1;
      v.uv[0] = static_cast<float>(i) / n;
      v.uv[1] = static_cast<float>(j) / n;
      builder.Add(v);
    }
  }
  const uint32_t row = subdivisions + 1;
  for (uint32_t j = 0; j < subdivisions; ++j) {
    for (uint32_t i = 0; i < subdivisions; ++i) {
      const auto a = static_cast<uint16_t>(j * row + i);
      const auto b = static_cast<uint16_t>(a + 1);    // +x
      const auto c = static_cast<uint16_t>(a + row);  // +z
      const auto d = static_cast<uint16_t>(c + 1);
      // (c - a) x (b - a) = z x x = +y.
      builder.Triangle(a, c, b);
      builder.Triangle(b, c, d);
    }
  }
  return builder.Finish();
}

MeshContent MakeConeMesh(float radius, float height, uint32_t slices) {
  if (slices < 3) throw std::invalid_argument("a cone needs 3 slices");
  // Three rings of slices + 1 vertices (rim, apex, base) and the hub of the cap. The largest count
  // that passes is 21,843 slices, with 65,533 vertices.
  if (uint64_t{slices + 1} * 3 + 1 > kMaxVertices) {
    throw std::invalid_argument("a generated mesh needs more than 65,535 vertices");
  }
  Builder builder;
  // The side's normals lean up by the cone's slope.
  const float slant = std::sqrt(radius * radius + height * height);
  // A radius of 3 and a height of 4 give a slant of 5 and a normal of 0.8 outwards and 0.6 up, at
  // right angles to the side. With both at zero the normal falls back to straight up instead of
  // dividing by zero.
  const float out = slant > 0 ? height / slant : 0;
  const float up = slant > 0 ? radius / slant : 1;
  std::vector<uint16_t> rim, apex;
  for (uint32_t slice = 0; slice <= slices; ++slice) {
    const float t = static_cast<float>(slice) / static_cast<float>(slices);
    const float azimuth = 2 * kPi * t;
    const float c = std::cos(azimuth), s = std::sin(azimuth);
    Vertex v{};
    v.position[0] = c * radius;
    v.position[2] = s * radius;
    v.normal[0] = c * out;
    v.normal[1] = up;
    v.normal[2] = s * out;
    v.uv[0] = t;
    v.uv[1] = 1;
    rim.push_back(builder.Add(v));
    // The apex vertex of this slice sits between it and the next (its normal half-way round).
    const float mid = 2 * kPi * (static_cast<float>(slice) + 0.5f) / static_cast<float>(slices);
    Vertex top{};
    top.position[1] = height;
    top.normal[0] = std::cos(mid) * out;
    top.normal[1] = up;
    top.normal[2] = std::sin(mid) * out;
    top.uv[0] = t;
    apex.push_back(builder.Add(top));
  }
  // Each side triangle uses the apex vertex of its own slice, so the tip is shaded with that
  // slice's direction.
  for (uint32_t slice = 0; slice < slices; ++slice) builder.Triangle(rim[slice], apex[slice], rim[slice + 1]);
  Vertex centre{};
  centre.normal[1] = -1;
  centre.uv[0] = centre.uv[1] = 0.5f;
  const uint16_t hub = builder.Add(centre);
  // The cap repeats the rim's positions, because its normals point down and its texture
  // coordinates map a disc; sharing the side's vertices would smooth the sharp edge away.
  std::vector<uint16_t> base;
  for (uint32_t slice = 0; slice <= slices; ++slice) {
    const float azimuth = 2 * kPi * static_cast<float>(slice) / static_cast<float>(slices);
    Vertex v{};
    v.position[0] = std::cos(azimuth) * radius;
    v.position[2] = std::sin(azimuth) * radius;
    v.normal[1] = -1;
    v.uv[0] = 0.5f + 0.5f * std::cos(azimuth);
    v.uv[1] = 0.5f + 0.5f * std::sin(azimuth);
    base.push_back(builder.Add(v));
  }
  for (uint32_t slice = 0; slice < slices; ++slice) builder.Triangle(hub, base[slice], base[slice + 1]);
  return builder.Finish();
}

// Replaces any table the mesh has. The draw count is read at the time of the call, so draws added
// later are not in the piece. List A keeps its default single value, which LayoutTable requires,
// and the third LOD list stays empty, giving list ends of 1, 2 and 2.
void AddWholeMeshPiece(MeshContent& mesh, uint8_t hideBit) {
  MeshTableContent table;
  MeshPieceContent piece;
  piece.hideBit = hideBit;
  piece.drawCount = static_cast<uint8_t>(mesh.draws.size());
  table.pieces.push_back(piece);
  table.lists[0].push_back({0.0f, {0}});
  table.lists[1].push_back({0.0f, {0}});
  mesh.table = table;
}

MeshContent AsRigidModelMesh(MeshContent mesh) {
  // The test also refuses a second conversion, since the layout then has five words instead of
  // three.
  if (mesh.layouts.size() != 1 || mesh.layouts[0] != GeneratedVertexLayout() ||
      mesh.vertices.size() % kGeneratedVertexStride != 0) {
    throw std::invalid_argument("only a generated mesh can be made a rigid model mesh");
  }
  constexpr float kWeights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  constexpr float kIndices[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<uint8_t> vertices;
  // Each vertex grows from 32 to 64 bytes: the old bytes, then the weights, then the indices, in
  // the order in which the two new layout words are appended. The vertex count does not change, so
  // the index buffer and the draws' ranges stay valid.
  vertices.reserve(mesh.vertices.size() / kGeneratedVertexStride * (kGeneratedVertexStride + 32));
  for (size_t at = 0; at < mesh.vertices.size(); at += kGeneratedVertexStride) {
    vertices.insert(vertices.end(), mesh.vertices.begin() + static_cast<std::ptrdiff_t>(at),
                    mesh.vertices.begin() + static_cast<std::ptrdiff_t>(at + kGeneratedVertexStride));
    const auto* weights = reinterpret_cast<const uint8_t*>(kWeights);
    const auto* indices = reinterpret_cast<const uint8_t*>(kIndices);
    vertices.insert(vertices.end(), weights, weights + sizeof kWeights);
    vertices.insert(vertices.end(), indices, indices + sizeof kIndices);
  }
  mesh.vertices = std::move(vertices);
  // Engine types: float4 (3); usages: 6 blend weight, 7 blend indices.
  mesh.layouts[0].push_back(MakeVertexElementWord(0, 3, 6, 0));
  mesh.layouts[0].push_back(MakeVertexElementWord(0, 3, 7, 0));
  for (MeshDrawContent& draw : mesh.draws) draw.skinningNodes = {0};
  return mesh;
}

MeshContent AsWorldMesh(MeshContent mesh) {
  mesh.worldMesh = true;
  // LayoutMesh throws for a world mesh that still has either of these, so AddWholeMeshPiece must
  // not be called on the result.
  mesh.table.reset();
  mesh.root.reset();
  return mesh;
}

}  // namespace qv::tools
