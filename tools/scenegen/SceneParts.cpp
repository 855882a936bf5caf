/*
 * Joins generated meshes into one and repackages the result for a prefab. AppendBoxPart turns two
 * corners into a box and its centre and hands them to AppendMeshPart, which copies the part's data
 * onto the end of the mesh and adds a draw record pointing at it; PrefabGeometryFromMesh copies a
 * finished mesh across. Input that does not fit is reported by throwing.
 */
#include "tools/scenegen/SceneParts.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "tools/meshbuild/MeshGenerators.h"

namespace qv::tools {

uint16_t AppendMeshPart(MeshContent& mesh, const MeshContent& part, const Vec3& offset,
                        uint16_t materialSlot) {
  // The layout test also guards the byte arithmetic below, which relies on a fixed stride with the
  // position at the start of each vertex.
  if (part.draws.size() != 1 || part.layouts.size() != 1 || part.layouts[0] != GeneratedVertexLayout()) {
    throw std::invalid_argument("a mesh part must be one draw record over the generated vertex layout");
  }
  if (mesh.layouts.empty()) mesh.layouts.push_back(GeneratedVertexLayout());
  if (mesh.layouts.size() != 1 || mesh.layouts[0] != GeneratedVertexLayout()) {
    throw std::invalid_argument("parts go only into a mesh of the generated vertex layout");
  }
  // Keeps the returned index within 16 bits: the last accepted draw gets index 65,534.
  if (mesh.draws.size() >= std::numeric_limits<uint16_t>::max()) {
    throw std::invalid_argument("a mesh of parts holds at most 65,535 draw records");
  }
  // Both starts are taken before anything is appended. With 24 vertices and 36 indices already
  // present, the new draw gets firstVertex 24 and startIndex 36, while its own indices still count
  // from 0.
  const size_t firstVertex = mesh.vertices.size() / kGeneratedVertexStride;
  const size_t startIndex = mesh.indices.size();
  mesh.vertices.insert(mesh.vertices.end(), part.vertices.begin(), part.vertices.end());
  for (size_t at = firstVertex * kGeneratedVertexStride; at < mesh.vertices.size();
       at += kGeneratedVertexStride) {
    float position[3];
    std::memcpy(position, mesh.vertices.data() + at, sizeof position);
    position[0] += offset.x;
    position[1] += offset.y;
    position[2] += offset.z;
    std::memcpy(mesh.vertices.data() + at, position, sizeof position);
  }
  mesh.indices.insert(mesh.indices.end(), part.indices.begin(), part.indices.end());
  MeshDrawContent draw = part.draws[0];
  draw.firstVertex = static_cast<uint32_t>(firstVertex);
  draw.startIndex = static_cast<uint32_t>(startIndex);
  draw.materialSlot = materialSlot;
  draw.layoutIndex = 0;
  mesh.draws.push_back(draw);
  return static_cast<uint16_t>(mesh.draws.size() - 1);
}

uint16_t AppendBoxPart(MeshContent& mesh, const Vec3& boundsMin, const Vec3& boundsMax,
                       uint16_t materialSlot) {
  // Corners of -1 and 3 on an axis give a half extent of 2 and a centre of 1; boundsMin has to be
  // the smaller corner on each axis, or the half extent turns negative.
  const Vec3 half{(boundsMax.x - boundsMin.x) * 0.5f, (boundsMax.y - boundsMin.y) * 0.5f,
                  (boundsMax.z - boundsMin.z) * 0.5f};
  const Vec3 centre{boundsMin.x + half.x, boundsMin.y + half.y, boundsMin.z + half.z};
  return AppendMeshPart(mesh, MakeBoxMesh(half.x, half.y, half.z), centre, materialSlot);
}

PrefabGeometry PrefabGeometryFromMesh(const MeshContent& mesh) {
  PrefabGeometry geometry;
  geometry.vertices = mesh.vertices;
  geometry.indices = mesh.indices;
  geometry.layouts = mesh.layouts;
  for (const MeshDrawContent& d : mesh.draws) {
    if (!d.skinningNodes.empty())
      throw std::invalid_argument("prefab parts are drawn rigid, without skinning nodes");
    PrefabDraw draw;
    draw.minIndex = d.minIndex;
    draw.vertexCount = d.vertexCount;
    draw.startIndex = d.startIndex;
    draw.firstVertex = d.firstVertex;
    draw.primitiveCount = d.primitiveCount;
    draw.materialSlot = d.materialSlot;
    draw.meshType = d.meshType;
    draw.layoutIndex = d.layoutIndex;
    geometry.draws.push_back(draw);
  }
  return geometry;
}

}  // namespace qv::tools
