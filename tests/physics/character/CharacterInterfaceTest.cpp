// Characters made through the engine physics interface: the arguments reach the character in
// their order and units, and a character is refused (null) without a simulation or a usable shape.
#include <gtest/gtest.h>

#include "engine/physics/character/CharacterProxy.h"
#include "engine/physics/enginephysics/ZTPhysicsSim.h"
#include "engine/physics/world/CollisionFilterInfo.h"
#include "tests/physics/character/CharacterTestSupport.h"

namespace qv::test {
namespace {

class TestSidePhysics final : public CZTPhysicsSim {
 public:
  const char* GetClassName() const override { return "TestSidePhysics"; }
  CPhysicsSimulation* GetSimulation() override { return simulation; }
  CPhysicsSimulation* simulation = nullptr;
};

TEST(CharacterInterface, CreateCharacterHandsOutACreatedCharacter) {
  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  physics.simulation = &simulation;
  ShapeRef capsule = CapsuleShape(40);
  IPhysicsCharacter* out = nullptr;
  const RigidTransform placement{{10, 200, 30}, {}};
  physics.CreateCharacter(&out, capsule.get(), placement, true, 5, 9, -500, 0.5f, 20, 1234);
  ASSERT_NE(out, nullptr);
  // Every character handed out is the engine's own.
  CharacterPtr character(static_cast<CPhysicsCharacter*>(out));
  EXPECT_EQ(character->RefCount(), 1u);
  EXPECT_EQ(character->GetUserValue(), 1234u);
  EXPECT_NEAR(PositionOf(*character).y, 200, 1e-3f);
  EXPECT_FLOAT_EQ(character->VerticalAcceleration(), -5.0f);
  EXPECT_NEAR(character->Proxy()->CosMaximumSlope(), std::cos(0.5f), 1e-6f);
  EXPECT_EQ(GetKitFilterInfo(character->Proxy()->Ghost()), MakeFilterInfo(true, 5, 9));
  IPhysicsShape* shape = character->GetShape();
  EXPECT_EQ(shape, capsule.get());
  shape->Release();
}

TEST(CharacterInterface, CreateCharacterAnswersNullWhenRefused) {
  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  ShapeRef capsule = CapsuleShape(40);
  ShapeRef sphere = SphereShape(20);
  struct Row {
    const char* what;
    CPhysicsSimulation* simulation;
    CPhysicsShape* shape;
  };
  const Row rows[] = {
      {"no simulation", nullptr, capsule.get()},
      {"no shape", &simulation, nullptr},
      {"a sphere", &simulation, sphere.get()},
  };
  for (const Row& row : rows) {
    physics.simulation = row.simulation;
    IPhysicsCharacter* out = reinterpret_cast<IPhysicsCharacter*>(&physics);  // not left as it was
    physics.CreateCharacter(&out, row.shape, {}, false, 2, 0, -980, 1, 0, 1);
    EXPECT_EQ(out, nullptr) << row.what;
  }
  EXPECT_EQ(capsule->RefCount(), 1u);
}

}  // namespace
}  // namespace qv::test
