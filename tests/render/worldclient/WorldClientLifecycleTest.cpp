// The "wldclnt" handler from finalise to free against the real render world and scene objects:
// finalising hands the data over under its name's hash and takes its resources; freeing takes
// the data out, leaves no object linked into it and gives every resource back. The handler the
// renderer registers is this one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/worldclient/WorldClientStore.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceType.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

// A custom mesh whose local box, placed at the origin unscaled, is its world box.
class BoxObject final : public CSceneMesh {
 public:
  BoxObject() : CSceneMesh(Description()) {}
  void MoveTo(const Aabb& box) { SetLocalBox(box.min, box.max); }

 private:
  static SceneMeshDescription Description() {
    SceneMeshDescription description;
    description.placed = true;
    description.boundsKind = SceneMeshBoundsKind::kBox;
    return description;
  }
};

std::vector<SectionRef> LinksOf(const CSceneObject& object) {
  SectionRef links[32];
  const uint32_t count = GetRenderWorld().GetObjectSections(object, links, 32);
  return std::vector<SectionRef>(links, links + std::min<uint32_t>(count, 32));
}

class WorldClientLifecycle : public ::testing::Test {
 protected:
  WorldClientLifecycle() : type_(CreateWorldClientResourceType()) {
    GetRenderCommandQueue().ClaimProducer();
    GetNamedInstanceTable().Clear();
  }
  ~WorldClientLifecycle() override {
    type_->Release();
    GetNamedInstanceTable().Clear();
    GetRenderCommandQueue().ReleaseProducer();
  }

  CWorldClientData* LoadAndFinalise(const tools::WorldDescription& world, const char* name) {
    const std::vector<uint8_t> bytes = tools::WriteWorld(world);
    StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    void* loaded = type_->Load(*stream);
    if (loaded == nullptr) return nullptr;
    return static_cast<CWorldClientData*>(type_->Finalize(loaded, name));
  }

  CScopedSceneContext scene_;
  CResourceType* type_;
};

TEST_F(WorldClientLifecycle, FinaliseActivatesAndFreeTakesEverythingBack) {
  const char* name = "worlds\\lifecycle.wldclnt";
  const size_t handlesBefore = CountResourceHandles();
  CRenderWorld& world = GetRenderWorld();
  world.AddWorldRef(ComputeNameHash(name));

  // Two rooms and a door; room B carries an aggregation key, room A none; a crate in each room.
  tools::WorldDescription description = tools::TwoRoomsAndDoor();
  description.sections[1].aggregationKey = 12;
  tools::WorldInstance crate;
  crate.prefab = "prefabs\\crate.inst";
  crate.namedValue = 3;
  tools::AddPrefabInstance(description, 0, crate);
  crate.namedValue = 4;
  tools::AddPrefabInstance(description, 1, crate);
  CWorldClientData* data = LoadAndFinalise(description, name);
  ASSERT_NE(nullptr, data);

  EXPECT_EQ(ComputeNameHash(name), data->GetWorldId());
  ASSERT_EQ(1u, world.GetActiveSetCount());
  EXPECT_EQ(data, world.GetActiveSetData(0));
  EXPECT_EQ((SectionRef{data, 1}), world.FindSection({5, 1, 0}));
  // Key 0 is not aggregated; key 12 makes one aggregate, the section's parent.
  EXPECT_EQ(1u, world.GetAggregateCount());
  EXPECT_EQ(kNoIndex, data->GetSection(0).parent);
  EXPECT_NE(0u, data->GetSection(1).parent & kAggregateParentBit);
  // Resources: the room mesh, its material, the crate prefab; instance roots 0 and 1 under it.
  EXPECT_EQ(handlesBefore + 3, CountResourceHandles());
  EXPECT_EQ(0, data->GetInstance(0).rootNode);
  EXPECT_EQ(1, data->GetInstance(1).rootNode);
  EXPECT_GE(type_->GetSize(data), data->GetArenaBytes());

  // Objects linked into its sections when it goes.
  auto straddling = std::make_unique<BoxObject>();
  auto inside = std::make_unique<BoxObject>();
  straddling->MoveTo({{-1, 0, -1}, {1, 2, 1}});
  inside->MoveTo({{-6, 0, -2}, {-4, 2, 2}});
  EXPECT_EQ(2u, LinksOf(*straddling).size());
  EXPECT_EQ((std::vector<SectionRef>{{data, 0}}), LinksOf(*inside));

  type_->Destroy(data);
  EXPECT_EQ(0u, world.GetActiveSetCount());
  EXPECT_EQ(0u, world.GetAggregateCount());
  EXPECT_TRUE(LinksOf(*straddling).empty());
  EXPECT_TRUE(LinksOf(*inside).empty());
  EXPECT_EQ(0u, world.GetLinkNodesInUse());
  EXPECT_EQ(handlesBefore, CountResourceHandles());
  EXPECT_EQ(0u, WorldClientStore::CountLive());
  // The objects move on without touching the freed data (the sanitizer build watches).
  straddling->MoveTo({{-2, 0, -2}, {2, 2, 2}});
  EXPECT_EQ(kNoIndex, world.FindSection({0, 1, 0}).index);
  straddling.reset();
  inside.reset();
  world.ReleaseWorldRef(ComputeNameHash(name));
}

TEST_F(WorldClientLifecycle, DiscardOfLoadedDataGivesEverythingBack) {
  const std::vector<uint8_t> bytes = tools::WriteWorld(tools::GridOfRooms(3));
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  void* loaded = type_->Load(*stream);
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(1u, WorldClientStore::CountLive());
  type_->Discard(loaded);
  EXPECT_EQ(0u, WorldClientStore::CountLive());
  EXPECT_EQ(0u, GetRenderWorld().GetActiveSetCount());
  type_->Destroy(nullptr);  // a record that never held data
}

// A refused file is said on the console with its reason, as the other scene data's handlers do:
// a world that silently fails to load is hard to tell from one without sections.
TEST_F(WorldClientLifecycle, ARefusedFileIsReportedWithItsReason) {
  std::vector<uint8_t> bytes = tools::WriteWorld(tools::TwoRoomsAndDoor());
  bytes[3] = 'X';  // the magic
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  CConsoleOutputCapture console;
  EXPECT_EQ(nullptr, type_->Load(*stream));
  std::string said;
  for (const CConsoleOutputCapture::Line& line : console.Lines()) said += line.text;
  EXPECT_NE(std::string::npos, said.find("wldclnt")) << said;
  EXPECT_NE(std::string::npos, said.find("magic")) << said;
  EXPECT_EQ(0u, WorldClientStore::CountLive());
}

TEST(WorldClientHandler, TheRendererRegistersTheRealHandler) {
  CResourceType* type = GetStandInRenderServiceSteps().CreateResourceType(kWorldClientTypeName);
  ASSERT_NE(nullptr, type);
  const std::vector<uint8_t> bytes = tools::WriteWorld(tools::RoomWithPillarOccluder());
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  void* loaded = type->Load(*stream);
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(1u, static_cast<CWorldClientData*>(loaded)->GetOccluderCount());
  type->Discard(loaded);
  type->Release();
}

}  // namespace
}  // namespace qv
