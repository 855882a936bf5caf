// World models over the real object manager, a world bound to an object resource with collision
// data built in memory, and a real physics simulation on a side that only hands these out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/enginephysics/ZTPhysicsSim.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "engine/render/object/SceneObjectDesc.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/physics/body/BodyTestSupport.h"
#include "tests/world/support/NullSideServices.h"
#include "tests/world/support/WorldPhysicsFixture.h"

namespace qv::test {
namespace {

constexpr const char* kWorldName = "Worlds\\Models.objres";
constexpr float kQuarterTurn = 0.70710677f;

class ModelSide final : public NullSideServices {
 public:
  CQuadTree* GetQuadTree() override { return &tree; }
  CPhysicsSimulation* GetPhysicsSimulation() override { return &simulation; }
  void UpdateAttachments(CEngineObject*) override { ++attachmentUpdates; }

  CPhysicsSimulation simulation;
  CQuadTree tree;
  int attachmentUpdates = 0;
};

// The engine physics interface over the fixture's simulation.
class ModelSidePhysics final : public CZTPhysicsSim {
 public:
  explicit ModelSidePhysics(CPhysicsSimulation& simulation) : simulation_(simulation) {}
  const char* GetClassName() const override { return "ModelSidePhysics"; }
  CPhysicsSimulation* GetSimulation() override { return &simulation_; }

 private:
  CPhysicsSimulation& simulation_;
};

// A render object that writes down the commands it is given instead of posting them.
class RecordingRenderObject final : public CSceneRenderableHandle {
 public:
  explicit RecordingRenderObject(std::vector<std::string>& log)
      : CSceneRenderableHandle(&scene_), scene_(SceneWorldModelDescription{}), log_(log) {}
  void Release() override {
    log_.push_back("release");
    if (--references_ == 0) delete this;
  }
  void AddRef() override { ++references_; }
  void SetRigidTransform(const RigidTransform& p) override {
    log_.push_back("place " + std::to_string(int(std::lround(p.position.x))) + " " +
                   std::to_string(int(std::lround(p.position.y))) + " " + std::to_string(int(std::lround(p.position.z))));
  }
  void SetPlaced(uint8_t on) override { log_.push_back(std::string("visible ") + (on != 0 ? "1" : "0")); }
  void SetTagWord(uint32_t argb) override {
    char text[24];
    std::snprintf(text, sizeof(text), "colour %08X", argb);
    log_.push_back(text);
  }
  void SetDrawFlag(uint8_t on) override { log_.push_back(std::string("switch ") + (on != 0 ? "1" : "0")); }
  void SetSettingByte1(uint32_t mode) override { log_.push_back("mode " + std::to_string(mode)); }
  void SetFlagField7(uint32_t variant) override { log_.push_back("variant " + std::to_string(variant)); }

 private:
  ~RecordingRenderObject() override = default;
  alignas(16) CSceneWorldModel scene_;
  std::vector<std::string>& log_;
  int references_ = 0;
};

// The registered renderer while a test runs: hands out recording render objects.
class RecordingRenderer final : public IRenderer {
 public:
  const char* GetClassName() const override { return "RecordingRenderer"; }
  void CreateWorldModelRenderObject(const SceneObjectDesc& desc, CSceneRenderableHandle*& out) override {
    lastDesc = desc;
    log.push_back("create");
    RefPtrAssignScene(out, static_cast<CSceneRenderableHandle*>(new RecordingRenderObject(log)));
  }

  std::vector<std::string> log;
  SceneObjectDesc lastDesc;
};

class WorldModelTest : public ::testing::Test {
 protected:
  enum Element : uint16_t { kFloor, kSecondFloor, kCrate, kCentredHigh };

  WorldModelTest() : resource_(kWorldName, MakeObjRes({}, {})) {
    side_.tree.Build(50000.0f, 6);
    tools::WorldPhysicsDesc desc;
    const auto floor = tools::BoxPolygons({-400, -100, -400}, {400, 100, 400});
    desc.models.push_back(WorldModel(floor, kCollisionElementStatic, {400, 100, 400}));
    desc.models.push_back(WorldModel(floor, kCollisionElementStatic, {400, 100, 400}, 0.0f,
                                     RigidTransform(Vec3{0, -500, 0}, Quaternion{})));
    desc.models.push_back(
        WorldModel(tools::BoxPolygons({-50, -50, -50}, {50, 50, 50}), 0, {50, 50, 50}, 1.0f, {}, "crate"));
    desc.models.push_back(WorldModel(tools::BoxPolygons({-10, -20, -20}, {10, 20, 40}), 0, {50, 50, 50}, 1.0f,
                                     RigidTransform(Vec3{0, 0, 10}, Quaternion{})));
    data_ = LoadWorldPhysics(desc, resource_.Hash());
    world_ = manager_.CreateWorld(resource_.Hash(), 2);
  }
  ~WorldModelTest() override {
    for (CEngineObject* model : models_) manager_.FreeObject(model);
    delete world_;
  }

  // A server-made world model bound through the init hook's work; null when binding fails.
  CWorldModel* Make(const ObjectCreateParams& base, uint16_t state = kObjectStateServerMade) {
    ObjectCreateParams params = base;
    params.world = world_;
    auto* model = static_cast<CWorldModel*>(manager_.CreateObject(&side_, params, kObjectKindWorldModel, true));
    EXPECT_NE(model, nullptr);
    models_.push_back(model);
    model->AddState(state);
    if (!InitWorldModelPhysics(*model, params)) return nullptr;
    model->ActivateBody();
    return model;
  }
  CWorldModel* MakeElement(uint16_t element, const Vec3& position, uint32_t flags = 0x20) {
    ObjectCreateParams params;
    params.collisionElement = element;
    params.position = position;
    params.engineFlags = flags;
    return Make(params);
  }
  void Free(CWorldModel* model) {
    std::erase(models_, model);
    manager_.FreeObject(model);
  }
  void Step(float seconds) { side_.simulation.Step(seconds, 1.0f / 60.0f, 8); }

  RecordingRenderer renderer_;
  CInterfaceRegistration rendererRegistration_{&renderer_, kRendererInterfaceName};
  OwnerLinks links_;
  ObjResTypesRegistered types_;
  TestObjRes resource_;
  WorldPhysicsPtr data_;
  ModelSide side_;
  CObjectMgr manager_{kSideServer, &side_};
  CWorld* world_ = nullptr;
  std::vector<CEngineObject*> models_;
};

TEST_F(WorldModelTest, BindingFindsTheElementByIndexOrNameAndFailsWithoutOne) {
  ASSERT_EQ(world_->GetCollisionData(), data_.get());
  struct Case {
    const char* what;
    int32_t element;
    const char* elementName;
    const char* fieldName;
    bool bound;
    uint16_t index;
  };
  const Case cases[] = {
      {"by index", kCrate, nullptr, "", true, kCrate},
      {"by element name", -1, "Crate", "", true, kCrate},
      {"by the name field", 0xFFFF, nullptr, "CRATE", true, kCrate},
      {"unknown name", -1, "barrel", "", false, kNoElementIndex},
      {"index past the elements", 9, nullptr, "", false, kNoElementIndex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectCreateParams params;
    params.collisionElement = c.element;
    params.elementName = c.elementName;
    std::snprintf(params.name, sizeof(params.name), "%s", c.fieldName);
    CWorldModel* model = Make(params);
    ASSERT_EQ(model != nullptr, c.bound);
    if (model == nullptr) continue;
    EXPECT_EQ(model->GetElementIndex(), c.index);
    ASSERT_NE(model->GetBody(), nullptr);
    EXPECT_TRUE(model->GetBody()->IsInWorld());
    EXPECT_TRUE(model->IsInTree());
  }
  // A world without collision data binds nothing.
  CWorld* bare = manager_.CreateWorld(0x5151, 2);
  ObjectCreateParams params;
  params.world = bare;
  params.collisionElement = kCrate;
  auto* model = static_cast<CWorldModel*>(manager_.CreateObject(&side_, params, kObjectKindWorldModel, true));
  EXPECT_FALSE(InitWorldModelPhysics(*model, params));
  EXPECT_EQ(model->GetBody(), nullptr);
  manager_.FreeObject(model);
  delete bare;
}

// A model keeps its element index in 16 bits: a create record's index past that range must not
// bind one element while the body is made from another element's shape.
TEST_F(WorldModelTest, IndexPastSixteenBitsBindsNothing) {
  // The fixture's four models followed by enough empty elements to reach past 0xFFFF.
  tools::WorldPhysicsDesc desc;
  const auto floor = tools::BoxPolygons({-400, -100, -400}, {400, 100, 400});
  desc.models.push_back(WorldModel(floor, kCollisionElementStatic, {400, 100, 400}));
  desc.models.push_back(WorldModel(floor, kCollisionElementStatic, {400, 100, 400}));
  desc.models.push_back(WorldModel(tools::BoxPolygons({-50, -50, -50}, {50, 50, 50}), 0, {50, 50, 50}, 1.0f));
  desc.models.push_back(WorldModel(tools::BoxPolygons({-10, -20, -20}, {10, 20, 40}), 0, {50, 50, 50}, 1.0f));
  tools::WorldPhysicsLayout layout;
  std::vector<uint8_t> bytes = tools::WriteWorldPhysics(desc, &layout);
  constexpr uint32_t kEmpty = 0x10000;
  constexpr size_t kEmptyElementBytes = 5 * 4 + 2 + 24;  // counts all zero, no name, a zero box
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(layout.shapeSet), kEmpty * kEmptyElementBytes, 0);
  const uint32_t elements = 4 + kEmpty;
  std::memcpy(bytes.data() + 3 * 4, &elements, 4);
  std::string error;
  WorldPhysicsPtr wide = LoadWorldPhysicsBytes(bytes, &error);
  ASSERT_NE(wide, nullptr) << error;
  ASSERT_EQ(wide->GetElementCount(), elements);
  RemoveWorldPhysicsData(data_.get());
  wide->SetKey(resource_.Hash());
  AddWorldPhysicsData(wide.get());
  world_->BindResource(world_->GetResource());
  ASSERT_EQ(world_->GetCollisionData(), wide.get());

  ObjectCreateParams params;
  params.collisionElement = static_cast<int32_t>(kEmpty + kCrate);  // an empty element without shape
  CWorldModel* model = Make(params);
  EXPECT_EQ(model, nullptr);
  for (CEngineObject* made : models_) manager_.FreeObject(made);
  models_.clear();
}

// The object's position is its box centre: the model origin lies the rotated centre back, and a
// turned model's half extents are its box turned into world space.
TEST_F(WorldModelTest, PlacementMatricesAndExtentsFollowTheElementBox) {
  struct Case {
    const char* what;
    Quaternion rotation;
    Vec3 origin;
    Vec3 extents;
  };
  const Case cases[] = {
      {"unturned", Quaternion{}, {5, 0, -10}, {10, 20, 30}},
      {"a quarter turn about y", Quaternion{0, kQuarterTurn, 0, kQuarterTurn}, {-5, 0, 0}, {30, 20, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectCreateParams params;
    params.collisionElement = kCentredHigh;
    params.position = {5, 0, 0};
    params.rotation = c.rotation;
    CWorldModel* model = Make(params);
    ASSERT_NE(model, nullptr);
    const Matrix3x4& m = model->GetPlacementMatrix();
    EXPECT_NEAR(m.m[0][3], c.origin.x, 1e-4f);
    EXPECT_NEAR(m.m[1][3], c.origin.y, 1e-4f);
    EXPECT_NEAR(m.m[2][3], c.origin.z, 1e-4f);
    const Vec3 back = model->GetInverseMatrix().TransformPoint(Vec3{m.m[0][3], m.m[1][3], m.m[2][3]});
    EXPECT_NEAR(back.x * back.x + back.y * back.y + back.z * back.z, 0.0f, 1e-6f);
    EXPECT_NEAR(model->GetHalfExtents().x, c.extents.x, 1e-3f);
    EXPECT_NEAR(model->GetHalfExtents().y, c.extents.y, 1e-3f);
    EXPECT_NEAR(model->GetHalfExtents().z, c.extents.z, 1e-3f);
  }
}

// Static elements make fixed bodies at their shape record, each the simulation's world body while
// it is the newest; removing an older one leaves the newer one's slot alone.
TEST_F(WorldModelTest, StaticElementsHoldTheWorldBodySlotNewestFirst) {
  CWorldModel* older = MakeElement(kFloor, {});
  CWorldModel* newer = MakeElement(kSecondFloor, {123, 45, 6});
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  EXPECT_TRUE(newer->HasState(kObjectStateStatic));
  EXPECT_EQ(newer->GetBody()->GetMotionType(), kMotionFixed);
  RigidTransform placed;
  newer->GetBody()->GetTransform(placed);
  EXPECT_EQ(placed.position, (Vec3{0, -500, 0})) << "a static body sits at its shape record";
  EXPECT_EQ(side_.simulation.GetWorldBody(), newer->GetBody());

  Free(older);
  EXPECT_EQ(side_.simulation.GetWorldBody(), newer->GetBody());
  newer->DestroyBody();
  EXPECT_EQ(side_.simulation.GetWorldBody(), nullptr);
}

// The world-body slot is only a counted reference: every static model's body is in the
// simulation and stops what falls on it. A box dropped on the older floor (which lost the slot to
// the newer one below it) comes to rest on its top; on layer 1, where world models' bodies stay,
// only layers 0 and 7 meet them.
TEST_F(WorldModelTest, EveryStaticModelCollidesNotOnlyTheSlotHolder) {
  CWorldModel* older = MakeElement(kFloor, {});
  CWorldModel* newer = MakeElement(kSecondFloor, {});
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  ASSERT_EQ(side_.simulation.GetWorldBody(), newer->GetBody());
  const ShapeRef shape = BoxShape({20, 20, 20});
  RigidBodyDesc desc = DescOf(side_.simulation, shape.get(), {0, 160, 0});
  desc.collides = 1;
  desc.layer = 0;
  const BodyPtr box = MakeBody(desc);
  for (int i = 0; i < 240; ++i) Step(1.0f / 60.0f);
  RigidTransform at;
  box->GetTransform(at);
  EXPECT_NEAR(at.position.y, 120.0f, 2.0f) << "the box rests on the older floor's top (y = 100)";
}

// A model that is not physics-driven keeps a keyframed body: driven to a new placement over
// 100 ms, the body arrives there, stops and drops its pending target.
TEST_F(WorldModelTest, KeyframedModelReachesItsDrivenPlacementAndStops) {
  CWorldModel* model = MakeElement(kCrate, {0, 500, 0});
  ASSERT_NE(model, nullptr);
  CPhysicsRigidBody* body = model->GetBody();
  ASSERT_TRUE(body->IsKeyframed());
  const Quaternion turned{0, kQuarterTurn, 0, kQuarterTurn};
  model->SetRigidTransform(RigidTransform(Vec3{100, 520, -40}, turned));
  model->DrivePhysicsPlacement(100);
  EXPECT_TRUE(body->HasPendingKeyframeTarget());
  for (int i = 0; i < 12; ++i) Step(1.0f / 60.0f);
  RigidTransform at;
  body->GetTransform(at);
  EXPECT_NEAR(at.position.x, 100.0f, 1e-2f);
  EXPECT_NEAR(at.position.y, 520.0f, 1e-2f);
  EXPECT_NEAR(at.position.z, -40.0f, 1e-2f);
  EXPECT_NEAR(std::fabs(at.rotation.y), kQuarterTurn, 1e-4f);
  EXPECT_FALSE(body->HasPendingKeyframeTarget());
  Vec3 velocity;
  body->GetLinearVelocity(velocity);
  EXPECT_EQ(velocity, (Vec3{0, 0, 0}));
  EXPECT_EQ(model->GetPosition(), (Vec3{100, 520, -40})) << "a keyframed body never moves its model";
}

// A client's moving world model owns a render object made from a description of itself and its
// element, and hands it its state; a static one gets none, and a server one none either.
TEST_F(WorldModelTest, ClientMovingModelsOwnARenderObjectStaticOnesNone) {
  ObjectCreateParams params;
  params.collisionElement = kCentredHigh;
  params.position = {5, 0, 0};
  params.engineFlags = 0x21;
  CWorldModel* model = Make(params, kObjectStateClientMade);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->renderObject, nullptr);
  EXPECT_EQ(renderer_.lastDesc.object, model);
  EXPECT_EQ(renderer_.lastDesc.element, model->GetElement());
  EXPECT_EQ(renderer_.lastDesc.kind, kSceneObjectKindWorldModel);
  EXPECT_EQ(renderer_.lastDesc.flags, kSceneObjectDefaultFlags);
  const std::vector<std::string> made = {"create", "place 5 0 -10", "visible 1", "switch 1", "mode 1",
                                         "colour FFFFFFFF"};
  ASSERT_GE(renderer_.log.size(), made.size());
  EXPECT_EQ(std::vector<std::string>(renderer_.log.begin(), renderer_.log.begin() + made.size()), made);

  renderer_.log.clear();
  model->SetColor32(0x80102030);
  model->SetPosition({7, 0, 0});
  EXPECT_EQ(renderer_.log, (std::vector<std::string>{"colour 80102030", "place 7 0 -10"}));

  renderer_.log.clear();
  ObjectCreateParams floorParams;
  floorParams.collisionElement = kFloor;
  floorParams.engineFlags = 0x21;
  CWorldModel* floor = Make(floorParams, kObjectStateClientMade);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->renderObject, nullptr);
  floorParams.collisionElement = kCrate;
  CWorldModel* serverCrate = Make(floorParams, kObjectStateServerMade);
  ASSERT_NE(serverCrate, nullptr);
  EXPECT_EQ(serverCrate->renderObject, nullptr);
  EXPECT_TRUE(renderer_.log.empty());

  // Made again, the old render object is released.
  model->UpdateRenderObject();
  ASSERT_GE(renderer_.log.size(), 2u);
  EXPECT_EQ(renderer_.log[0], "create");
  EXPECT_EQ(renderer_.log[1], "release");
}

// Each flag change reaches the render object as visibility, second switch and render mode, and
// the body as collision and keyframing when those bits changed.
TEST_F(WorldModelTest, FlagsDriveTheRenderObjectAndTheBody) {
  struct Case {
    const char* what;
    uint32_t flags;
    std::vector<std::string> commands;
    bool collides;
    bool keyframed;
  };
  const Case cases[] = {
      {"visible, colliding", 0x21, {"visible 1", "switch 1", "mode 1"}, true, true},
      {"hidden", 0x20, {"visible 0", "switch 1", "mode 1"}, true, true},
      {"second switch off", 0x25, {"visible 1", "switch 0", "mode 1"}, true, true},
      {"mode flag alone", 0x221, {"visible 1", "switch 1", "mode 3"}, true, true},
      {"both mode flags", 0x2221, {"visible 1", "switch 1", "mode 2"}, true, true},
      {"second mode flag alone", 0x2021, {"visible 1", "switch 1", "mode 1"}, true, true},
      {"not colliding", 0x01, {"visible 1", "switch 1", "mode 1"}, false, true},
      {"client physics", 0x1021, {"visible 1", "switch 1", "mode 1"}, true, false},
      {"server physics on a client object", 0x821, {"visible 1", "switch 1", "mode 1"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectCreateParams params;
    params.collisionElement = kCrate;
    params.position = {0, 300, 0};
    params.engineFlags = 0x21;
    CWorldModel* model = Make(params, kObjectStateClientMade);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetBody(), nullptr);
    renderer_.log.clear();
    model->SetFlags(c.flags);
    EXPECT_EQ(renderer_.log, c.commands);
    EXPECT_EQ(model->GetBody()->IsCollisionEnabled(), c.collides);
    EXPECT_EQ(model->GetBody()->IsKeyframed(), c.keyframed);
    Free(model);
  }
}

// The body's motion type comes from the element and the model's flags; whatever type byte the
// create record carries, a moving crate never becomes a fixed body that takes the world-body slot.
TEST_F(WorldModelTest, CreateRecordTypeByteNeverChoosesTheMotionType) {
  CWorldModel* floor = MakeElement(kFloor, {});
  ASSERT_NE(floor, nullptr);
  struct Case {
    const char* what;
    uint32_t flags;
    uint8_t expectedMotion;
  };
  const Case cases[] = {
      {"keyframed model", 0x20, kMotionKeyframed},
      {"physics-driven model", 0x20 | kEngineFlagServerPhysics, kMotionBoxInertia},
  };
  for (const Case& c : cases) {
    for (const uint8_t typeByte : {uint8_t{32}, uint8_t{0}, uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{5}, uint8_t{200}}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", type byte " << int(typeByte));
      ObjectCreateParams params;
      params.collisionElement = kCrate;
      params.position = {0, 300, 0};
      params.engineFlags = c.flags;
      params.type = typeByte;
      CWorldModel* model = Make(params);
      ASSERT_NE(model, nullptr);
      EXPECT_EQ(model->GetBody()->GetMotionType(), c.expectedMotion);
      EXPECT_EQ(side_.simulation.GetWorldBody(), floor->GetBody());
      Free(model);
    }
  }
}

// A drive over a time that reads as zero or negative places the body at once, with no target
// left pending (a negative inverse time would fling it away).
TEST_F(WorldModelTest, DriveOverNoOrNegativeTimeSnaps) {
  for (const uint32_t ms : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(ms);
    CWorldModel* model = MakeElement(kCrate, {0, 500, 0});
    ASSERT_NE(model, nullptr);
    model->SetPosition({40, 510, 0});
    model->DrivePhysicsPlacement(ms);
    EXPECT_FALSE(model->GetBody()->HasPendingKeyframeTarget());
    RigidTransform at;
    model->GetBody()->GetTransform(at);
    EXPECT_NEAR(at.position.x, 40.0f, 1e-3f);
    EXPECT_NEAR(at.position.y, 510.0f, 1e-3f);
    Free(model);
  }
}

// A physics-driven model follows its body unless the body moved within the dead band; when it
// follows, its attachments are placed again.
TEST_F(WorldModelTest, PhysicsDrivenModelFollowsItsBodyOutsideTheDeadBand) {
  struct Case {
    const char* what;
    Vec3 bodyMove;
    bool follows;
  };
  const Case cases[] = {
      {"moved 0.05", {0.05f, 0, 0}, false},
      {"moved 0.2", {0, 0.2f, 0}, true},
      {"moved 0.09 on two axes", {0.09f, 0, 0.09f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CWorldModel* model = MakeElement(kCrate, {0, 300, 0}, 0x20 | kEngineFlagServerPhysics);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->IsPhysicsDriven());
    ASSERT_FALSE(model->GetBody()->IsKeyframed());
    const int updatesBefore = side_.attachmentUpdates;
    model->GetBody()->SetTransform(RigidTransform(Vec3{0, 300, 0} + c.bodyMove, Quaternion{}));
    model->OnPhysicsMoved();
    const Vec3 expected = c.follows ? Vec3{0, 300, 0} + c.bodyMove : Vec3{0, 300, 0};
    EXPECT_NEAR(model->GetPosition().x, expected.x, 1e-4f);
    EXPECT_NEAR(model->GetPosition().y, expected.y, 1e-4f);
    EXPECT_NEAR(model->GetPosition().z, expected.z, 1e-4f);
    EXPECT_EQ(side_.attachmentUpdates - updatesBefore, c.follows ? 1 : 0);
    Free(model);
  }
}

// The game module reaches a world model's body through the engine physics interface: it is handed
// out with a reference of its own, and the object's collision layer lands on it.
TEST_F(WorldModelTest, PhysicsInterfaceHandsOutTheModelsBodyAndSetsItsLayer) {
  ModelSidePhysics physics(side_.simulation);
  CWorldModel* model = MakeElement(kCrate, {0, 300, 0});
  ASSERT_NE(model, nullptr);
  CPhysicsRigidBody* body = model->GetBody();
  ASSERT_NE(body, nullptr);
  const uint32_t held = body->RefCount();

  IPhysicsRigidBody* out = nullptr;
  physics.GetWorldModelBody(&out, model);
  EXPECT_EQ(out, static_cast<IPhysicsRigidBody*>(body));
  EXPECT_EQ(body->RefCount(), held + 1);
  if (out != nullptr) out->Release();

  EXPECT_EQ(physics.SetObjectCollisionLayer(model, 5), kPhysicsOk);
  EXPECT_EQ(body->GetLayer(), 5u);
  // The filter has 32 layers: 31 is the last, 32 and above are refused and change nothing (a
  // stored byte would turn 261 into layer 5).
  EXPECT_EQ(physics.SetObjectCollisionLayer(model, 31), kPhysicsOk);
  EXPECT_EQ(body->GetLayer(), 31u);
  for (const uint32_t layer : {32u, 261u, 0xFFFFFFFFu}) {
    EXPECT_EQ(physics.SetObjectCollisionLayer(model, layer), kPhysicsInvalid) << layer;
    EXPECT_EQ(body->GetLayer(), 31u) << layer;
  }
  EXPECT_EQ(physics.SetObjectCollisionLayer(model, 5), kPhysicsOk);

  // Once the model has lost its body it answers null, and a layer changes nothing.
  model->DestroyBody();
  out = reinterpret_cast<IPhysicsRigidBody*>(1);
  physics.GetWorldModelBody(&out, model);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(physics.SetObjectCollisionLayer(model, 6), kPhysicsOk);
  physics.GetWorldModelBody(nullptr, model);
}

// Work run after the substeps of a step (a game module's post-step node).
struct RunAfterStep final : IPhysicsPostStep {
  void PhysicsPostStep() override { then(); }
  std::function<void()> then;
};

// Physics-driven models whose bodies moved in a step are told after it; one removed before it is
// told (from post-step work, as a client removes an object of its own at once) is never told, and
// the others still are.
TEST_F(WorldModelTest, ModelRemovedWithinAStepIsNeverToldItMoved) {
  CWorldModel* kept = MakeElement(kCrate, {0, 300, 0}, 0x20 | kEngineFlagServerPhysics);
  CWorldModel* removed = MakeElement(kCrate, {500, 300, 0}, 0x20 | kEngineFlagServerPhysics);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(removed, nullptr);
  RunAfterStep work;
  work.then = [&] { Free(removed); };
  PhysicsPostStepNode node;
  node.object = &work;
  side_.simulation.QueuePostStep(node);
  Step(0.1f);
  EXPECT_LT(kept->GetPosition().y, 300.0f) << "the kept model followed its falling body";
  // A model made now may take the removed one's storage; it hears only of its own moves.
  CWorldModel* next = MakeElement(kCrate, {-500, 300, 0}, 0x20 | kEngineFlagServerPhysics);
  ASSERT_NE(next, nullptr);
  Step(0.1f);
  EXPECT_LT(next->GetPosition().y, 300.0f);
}

}  // namespace
}  // namespace qv::test
