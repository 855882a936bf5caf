// The triangle mesh shape: static geometry (world models, fixed and keyframed bodies).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include "engine/physics/shapes/PhysicsShape.h"

namespace qv {

// The precomputed tree block that follows a mesh's indices. Bullet builds its own tree at load, so
// the block is read and dropped.
struct MeshTreeBlock {
  float offset[4] = {0, 0, 0, 0};
  int32_t byteCount = 0;
  uint8_t buildType = 1;  // 1 when the stream ends before it
};

// Reads the block through a CKitStreamReader over the stream. False when a field before the build
// type cannot be read or the byte count is negative or larger than the stream's rest.
bool ReadMeshTreeBlock(IStreamIn& stream, MeshTreeBlock& out);

// Stream: mass, material, mass properties (48 bytes), volume, radius (engine units), vertex count
// V, index count I, V vertices (kit units), I indices (u16 when V < 65536, else u32), the tree
// block. Every index must be below V; a remainder of I / 3 is ignored. A mesh without triangles
// loads with no Bullet shape.
//
// The Bullet shape carries its internal-edge information (the angle between the triangles at each
// shared edge), which the contacts against it need: see world/MeshEdgeContacts.h.
class CPhysicsMeshShape : public CPhysicsShape {
 public:
  float GetMass() const override { return mass_; }
  float GetVolume() const override { return volume_; }
  uint32_t GetType() const override { return kShapeMesh; }
  const btCollisionShape* GetExtentsShape() const override { return mesh_.get(); }
  btCollisionShape* GetKitShape() const override { return mesh_.get(); }
  bool LoadNested(IStreamIn& stream, int depth) override;

  bool WideIndices() const { return wideIndices_; }
  uint32_t TriangleCount() const { return triangleCount_; }
  const MeshTreeBlock& TreeBlock() const { return tree_; }

 private:
  void Clear();

  std::vector<float> vertices_;
  std::vector<uint16_t> shortIndices_;
  std::vector<uint32_t> wideIndices32_;
  std::unique_ptr<btTriangleIndexVertexArray> arrays_;
  std::unique_ptr<btTriangleInfoMap> edges_;  // the mesh points to it: released after the mesh
  std::unique_ptr<btBvhTriangleMeshShape> mesh_;
  MeshTreeBlock tree_;
  bool wideIndices_ = false;
  uint32_t triangleCount_ = 0;
  float mass_ = 0.0f;
  float volume_ = 0.0f;
  float material_ = 0.0f;
};

}  // namespace qv
