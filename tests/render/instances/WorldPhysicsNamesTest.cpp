// World collision data loaded through its resource type numbers its element names in the
// process's named-instance table, the one the render side numbers the same names in.
#include <gtest/gtest.h>

#include "engine/core/string/NameHash.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/resource/objres/managers/ObjResTypes.h"
#include "tests/common/ObjResTestContent.h"
#include "tools/worldgeo/WorldPhysicsWriter.h"

namespace qv::test {
namespace {

// The registry the client installs, for one test.
class ProcessTableInstalled {
 public:
  ProcessTableInstalled() : previous_(GetWorldPhysicsNameRegistry()) {
    SetWorldPhysicsNameRegistry(&GetNamedInstanceTable());
  }
  ~ProcessTableInstalled() { SetWorldPhysicsNameRegistry(previous_); }

 private:
  ICollisionNameRegistry* previous_;
};

tools::WorldModelDesc NamedBox(const char* name, uint32_t value, float x) {
  tools::WorldModelDesc model;
  model.polygons = tools::BoxPolygons({x, 0, 0}, {x + 1, 1, 1});
  model.shape = tools::BoxShape({0.5f, 0.5f, 0.5f});
  if (name != nullptr) {
    model.name = name;
    model.editElement = [name, value](tools::ElementRecord& record) {
      record.name = name;
      record.nameValue = value;
    };
  }
  return model;
}

TEST(WorldPhysicsNamesTest, LoadNumbersElementNamesInTheProcessTable) {
  ObjResTypesRegistered types;
  ProcessTableInstalled installed;
  CNamedInstanceTable& table = GetNamedInstanceTable();
  // A render instance of the first gate numbered before the load: the load continues after it.
  const uint32_t gateA = ComputeNameHash("wpn_gate_a", 0);
  const uint32_t gateB = ComputeNameHash("wpn_gate_b", 0);
  ASSERT_EQ(table.Register(gateA, 999), 0);

  tools::WorldPhysicsDesc desc;
  desc.models.push_back(NamedBox("wpn_gate_a", 11, 0));
  desc.models.push_back(NamedBox("wpn_gate_b", 11, 2));
  desc.models.push_back(NamedBox(nullptr, 0, 4));
  TestObjRes resource("Worlds\\NamedGates.objres", tools::WriteWorldPhysicsObjRes(desc));
  const CWorldPhysicsData* data = FindWorldPhysicsData(resource.Hash());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->GetElementCount(), 3u);

  EXPECT_EQ(data->GetElement(0)->renderIndex, 1);
  EXPECT_EQ(data->GetElement(1)->renderIndex, 0);
  EXPECT_EQ(data->GetElement(2)->renderIndex, 0) << "an unnamed element registers nothing";
  // The render side, registering the same names and values, gets the same indices.
  EXPECT_EQ(table.Register(gateA, 11), 1);
  EXPECT_EQ(table.Register(gateB, 11), 0);
  EXPECT_EQ(table.Register(gateB, 12), 1);
}

}  // namespace
}  // namespace qv::test
