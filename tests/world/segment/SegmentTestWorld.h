// A world for segment-query tests: the real object manager, quadtree and world collision data,
// with world models bound to the elements of writer-built data loaded through the real loader,
// and plain box objects.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math/Matrix3x4.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/segment/SegmentIntersect.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/physics/body/BodyTestSupport.h"
#include "tests/world/segment/ElementTestSupport.h"
#include "tests/world/support/NullSideServices.h"
#include "tests/world/support/WorldPhysicsFixture.h"

namespace qv::test {

using tools::ElementPolygonDesc;

inline constexpr const char* kWorldName = "Worlds\\Segments.objres";

class SegmentSide final : public NullSideServices {
 public:
  CQuadTree* GetQuadTree() override { return &tree; }
  CPhysicsSimulation* GetPhysicsSimulation() override { return &simulation; }
  CPhysicsSimulation simulation;
  CQuadTree tree;
};

inline ElementPolygonDesc Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, uint16_t id) { return ElementPolygonDesc{{a, b, c, d}, id, 0}; }
// A floor quad facing +y over [x0, x1] x [z0, z1] at height y.
inline ElementPolygonDesc Floor(float x0, float x1, float z0, float z1, float y, uint16_t id) {
  return Quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, id);
}

class SegmentWorldTest : public ::testing::Test {
 protected:
  SegmentWorldTest() : resource_(kWorldName, MakeObjRes({}, {})) { side_.tree.Build(50000.0f, 6); }
  ~SegmentWorldTest() override { ResetWorld(); }

  // Frees the objects, the world and its data, so a test can build another world.
  void ResetWorld() {
    for (CEngineObject* object : objects_) manager_.FreeObject(object);
    objects_.clear();
    delete world_;
    world_ = nullptr;
    data_.reset();
    desc_.models.clear();
  }

  // Adds a world model's element to the collision data, which is written and loaded (and the
  // world made) when the test first needs the world; `edit` may break the element first.
  uint16_t AddElement(const std::vector<ElementPolygonDesc>& polygons, uint32_t flags = kCollisionElementStatic,
                      std::function<void(tools::ElementRecord&)> edit = {},
                      tools::BspSplitChoice split = tools::BspSplitChoice::kFirst) {
    EXPECT_EQ(world_, nullptr) << "elements are added before the world is made";
    tools::WorldModelDesc model = WorldModel(polygons, flags, {10, 10, 10});
    model.editElement = std::move(edit);
    model.split = split;
    desc_.models.push_back(std::move(model));
    return static_cast<uint16_t>(desc_.models.size() - 1);
  }
  CWorld* World() {
    if (world_ == nullptr) {
      data_ = LoadWorldPhysics(desc_, resource_.Hash());
      world_ = manager_.CreateWorld(resource_.Hash(), 2);
    }
    return world_;
  }
  CWorldPhysicsData& Data() {
    World();
    return *data_;
  }
  // A world model whose model origin is `origin` (its position is the rotated box centre from there).
  CWorldModel* MakeModel(uint16_t element, const Vec3& origin = {}, const Quaternion& rotation = Quaternion{}) {
    ObjectCreateParams params;
    params.world = World();
    params.collisionElement = element;
    const Vec3 centre = rotation.RotateVector(Data().GetElement(element)->boxCenter);
    params.position = Vec3{origin.x + centre.x, origin.y + centre.y, origin.z + centre.z};
    params.rotation = rotation;
    params.engineFlags = 0x20;
    auto* model = static_cast<CWorldModel*>(manager_.CreateObject(&side_, params, kObjectKindWorldModel, true));
    EXPECT_NE(model, nullptr);
    objects_.push_back(model);
    model->AddState(kObjectStateServerMade);
    EXPECT_TRUE(InitWorldModelPhysics(*model, params));
    return model;
  }
  CEngineObject* MakeBox(const Vec3& centre, const Vec3& half) {
    ObjectCreateParams params;
    params.world = World();
    params.position = centre;
    params.engineFlags = 0x20;
    CEngineObject* object = manager_.CreateObject(&side_, params, kObjectKindPlain, true);
    EXPECT_NE(object, nullptr);
    objects_.push_back(object);
    object->SetExtents(half);
    return object;
  }
  bool Cast(const SegmentQuery& query, SegmentHit& hit) { return IntersectSegment(query, hit, side_.tree); }

  OwnerLinks links_;
  ObjResTypesRegistered types_;
  TestObjRes resource_;
  tools::WorldPhysicsDesc desc_;
  WorldPhysicsPtr data_;
  SegmentSide side_;
  CObjectMgr manager_{kSideServer, &side_};
  CWorld* world_ = nullptr;
  std::vector<CEngineObject*> objects_;
};

}  // namespace qv::test
