/*
 * Loads a triangle mesh and builds a Bullet tree shape over it. Counts are checked against the
 * stream first, then vertices, indices and the tree block are read in that order, and Bullet
 * objects are made only when all of it has passed. Bullet reads the vertices and indices in place
 * from this shape's vectors, so these must not be resized or freed while the mesh exists.
 */
#include "engine/physics/shapes/MeshShape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include "engine/physics/kitio/KitStreamReader.h"
#include "engine/physics/shapes/ShapeFields.h"

namespace qv {
namespace {

// Bullet's quantised tree packs a triangle's index into 21 bits.
constexpr uint32_t kMaxQuantisedTriangles = 1u << 21;

}  // namespace

bool ReadMeshTreeBlock(IStreamIn& stream, MeshTreeBlock& out) {
  out = MeshTreeBlock();
  CKitStreamReader reader(&stream);
  uint8_t head[20];
  if (reader.Read(head, sizeof(head)) != static_cast<int>(sizeof(head))) {
    SetShapeError("a mesh shape's tree block is cut short");
    return false;
  }
  // Four 4-byte floats, then the byte count, put together from its lowest byte up.
  for (int i = 0; i < 4; ++i) std::memcpy(&out.offset[i], head + 4 * i, 4);
  uint32_t count = uint32_t{head[16]} | uint32_t{head[17]} << 8 | uint32_t{head[18]} << 16 | uint32_t{head[19]} << 24;
  out.byteCount = static_cast<int32_t>(count);
  // The sign is tested first, because a negative count cast to 64 bits would become enormous.
  // Bytes ff ff ff ff give -1 and are refused as negative.
  if (out.byteCount < 0 || !CountFits(stream, static_cast<uint64_t>(out.byteCount), 1,
                                      "a mesh shape's tree block is longer than its stream")) {
    if (out.byteCount < 0) SetShapeError("a mesh shape's tree block has a negative size");
    return false;
  }
  uint8_t scratch[256];
  // The data is skipped through a small fixed buffer, so its size costs no memory: 600 bytes go as
  // 256, 256 and 88.
  for (int32_t left = out.byteCount; left > 0;) {
    const int piece = std::min<int32_t>(left, sizeof(scratch));
    if (reader.Read(scratch, piece) != piece) {
      SetShapeError("a mesh shape's tree block is cut short");
      return false;
    }
    left -= piece;
  }
  uint8_t buildType = 0;
  out.buildType = reader.Read(&buildType, 1) == 1 ? buildType : 1;
  return true;
}

// Goes from user to used: the mesh points to the edge map and the arrays, and the arrays point
// into the vectors.
void CPhysicsMeshShape::Clear() {
  mesh_.reset();
  edges_.reset();
  arrays_.reset();
  vertices_.clear();
  shortIndices_.clear();
  wideIndices32_.clear();
  tree_ = MeshTreeBlock();
  massProperties_ = ShapeMassProperties::Identity();
  wideIndices_ = false;
  triangleCount_ = 0;
  mass_ = volume_ = material_ = 0.0f;
}

bool CPhysicsMeshShape::LoadNested(IStreamIn& stream, int) {
  Clear();
  float radius = 0;
  uint32_t vertexCount = 0, indexCount = 0;
  bool ok = ReadFinite(stream, mass_) && ReadFinite(stream, material_);
  ok = ok && ReadShapeMassProperties(stream, massProperties_) == 0;
  ok = ok && ReadFinite(stream, volume_) && ReadFinite(stream, radius) && LengthsInRange({radius});
  if (ok && (!ReadU32(stream, vertexCount) || !ReadU32(stream, indexCount))) {
    SetShapeError("the stream ends inside a mesh shape");
    ok = false;
  }
  // Bullet holds both counts as int.
  if (ok && (vertexCount > INT32_MAX || indexCount > INT32_MAX)) {
    SetShapeError("a mesh shape is too large");
    ok = false;
  }
  wideIndices_ = vertexCount >= 65536;
  const uint64_t indexBytes = wideIndices_ ? 4 : 2;
  // Checked before the vectors are sized. The width matters here: 4 vertices and 6 short indices
  // need 48 + 12 = 60 bytes.
  ok = ok && CountFits(stream, vertexCount, 12, "a mesh shape's vertex count exceeds its stream") &&
       CountFits(stream, uint64_t{vertexCount} * 12 + uint64_t{indexCount} * indexBytes, 1,
                 "a mesh shape's index count exceeds its stream");
  if (ok) {
    vertices_.resize(size_t{vertexCount} * 3);
    for (float& value : vertices_) {
      ok = ReadFinite(stream, value);
      if (!ok) break;
      if (std::abs(value) > kMaxKitCoordinate) {
        SetShapeError("a mesh shape vertex is out of range");
        ok = false;
        break;
      }
    }
  }
  // Rounds down: 8 indices make 2 triangles, and the index vector is cut to 6 after all 8 have
  // been read and checked.
  triangleCount_ = indexCount / 3;
  if (ok) {
    // Every index is read, the ones past the last whole triangle only to be skipped.
    if (wideIndices_) {
      wideIndices32_.resize(indexCount);
      for (uint32_t& index : wideIndices32_) ok = ok && ReadU32(stream, index) && index < vertexCount;
      wideIndices32_.resize(size_t{triangleCount_} * 3);
    } else {
      shortIndices_.resize(indexCount);
      for (uint16_t& index : shortIndices_) {
        uint8_t bytes[2];
        ok = ok && stream.Read(bytes, 2) == 0;
        index = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        ok = ok && index < vertexCount;
      }
      shortIndices_.resize(size_t{triangleCount_} * 3);
    }
    if (!ok) SetShapeError("a mesh shape index is not below its vertex count");
  }
  // Read before the return for an empty mesh, so that the stream ends up past the block in that
  // case too.
  ok = ok && ReadMeshTreeBlock(stream, tree_);
  if (!ok) {
    Clear();
    return false;
  }
  // The mass, volume and mass properties stay as loaded, but with no Bullet shape the generic
  // extents come out as (1, 1, 1).
  if (triangleCount_ == 0) return true;

  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(triangleCount_);
  part.m_numVertices = static_cast<int>(vertexCount);
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices_.data());
  part.m_vertexStride = 12;
  part.m_vertexType = PHY_FLOAT;
  if (wideIndices_) {
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(wideIndices32_.data());
    // The stride is one triangle, not one index: three 4-byte indices here, three 2-byte ones
    // below.
    part.m_triangleIndexStride = 12;
    part.m_indexType = PHY_INTEGER;
  } else {
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(shortIndices_.data());
    part.m_triangleIndexStride = 6;
    part.m_indexType = PHY_SHORT;
  }
  arrays_ = std::make_unique<btTriangleIndexVertexArray>();
  // The type is passed again because addIndexedMesh overwrites the part's own with its argument,
  // which defaults to 32-bit; short indices would then be misread.
  arrays_->addIndexedMesh(part, part.m_indexType);
  // Meshes of 2,097,152 triangles or more get the larger unquantised tree. The last argument
  // builds the tree at once.
  mesh_ = std::make_unique<btBvhTriangleMeshShape>(arrays_.get(), triangleCount_ < kMaxQuantisedTriangles, true);
  mesh_->setMargin(std::max(radius * 0.01f, 0.0f));
  edges_ = std::make_unique<btTriangleInfoMap>();
  // Fills the map and attaches it to the mesh, so both must exist by now and the map must outlive
  // the mesh's use of it.
  btGenerateInternalEdgeInfo(mesh_.get(), edges_.get());
  return true;
}

}  // namespace qv
