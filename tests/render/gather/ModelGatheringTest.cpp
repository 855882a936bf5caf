// Drawables of the opaque list over a loaded model mesh: the piece group chosen by the instance's
// metric, hidden pieces skipped, the fade transform, and custom meshes and other draw lists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/gather/GatherView.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "engine/render/world/PoseBuffer.h"
#include "tests/render/gather/RecordingBatchSink.h"
#include "tests/render/scene/SceneMeshSupport.h"

namespace qv::test {
namespace {

// A box mesh with four draws in three pieces: piece 0 (hide bit 0) draws 0-1, piece 1 (hide bit
// 1) draw 2, piece 2 (hide bit 5) draw 3. Opaque list: from metric 20 piece 2 alone, below it all
// three.
tools::MeshContent PiecedMesh() {
  tools::MeshContent mesh = tools::MakeBoxMesh(1, 1, 1);
  // One draw is copied four times, so the draws share their geometry and differ in material slot
  // alone; the tests tell them apart by the part index each batch records.
  const tools::MeshDrawContent draw = mesh.draws[0];
  mesh.draws = {draw, draw, draw, draw};
  for (uint16_t i = 0; i < 4; ++i) mesh.draws[i].materialSlot = i;
  tools::MeshTableContent table;
  // In each row the first number is the hide bit and the last two are the first draw and the draw
  // count: {5, 0, 0, 3, 1} is hidden by bit 5 and draws one draw from draw 3. Bit and piece number
  // differ for piece 2, so a mix-up of the two would show.
  table.pieces = {{0, 0, 0, 0, 2}, {1, 0, 0, 2, 1}, {5, 0, 0, 3, 1}};
  // Groups run from the highest starting metric down, and a start belongs to its own group: metric
  // 30 or exactly 20 takes {2}, metric 10 falls through to {0, 1, 2}.
  table.lists[0] = {{20.0f, {2}}, {0.0f, {0, 1, 2}}};
  mesh.table = table;
  return mesh;
}

// Looking down +z from the origin, 1000 pixels wide.
GatherViewSettings ViewDownZ() {
  // With the eye at the origin, an unscaled and unbiased instance at (0, 0, z) has metric z, so
  // the tests can pick a piece group by z alone.
  return MakePerspectiveGatherView({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, 1.0f, 0.1f, 1000.0f, 1000.0f);
}

// Loads the pieced mesh ahead of each test, so a gathering finds it ready on its first call; only
// the test of a missing mesh brings its own file.
class ModelGatheringTest : public SceneLoadedMeshTest {
 protected:
  void SetUp() override {
    SceneLoadedMeshTest::SetUp();
    WriteMesh("models/pieced.mesh", PiecedMesh());
    LoadMesh("models\\pieced.mesh");
  }

  // Negative fade distances, the defaults, leave the instance without a fade band. The render
  // scalar is the metric's bias and is set to 0 to keep metric equal to distance. The caller owns
  // the result and must keep it alive while it reads the sink, which records bare object pointers.
  std::unique_ptr<CSceneModelInstance> Instance(float z, float fadeStart = -1.0f, float fadeEnd = -1.0f) {
    SceneModelInstanceDescription d;
    d.placed = true;
    d.transform.position = {0, 0, z};
    d.colour = 0xFF102030u;
    d.renderScalar = 0.0f;
    d.fadeStart = fadeStart;
    d.fadeEnd = fadeEnd;
    auto instance = std::make_unique<CSceneModelInstance>(d);
    instance->SetMesh("models\\pieced.mesh");
    return instance;
  }

  // Keeps the order and any repeats of the batches, so a comparison also catches a piece drawn
  // twice or out of turn.
  static std::vector<uint32_t> Parts(const RecordingBatchSink& sink) {
    std::vector<uint32_t> parts;
    for (const RecordedBatch& b : sink.batches) parts.push_back(b.part);
    return parts;
  }
};

TEST_F(ModelGatheringTest, PieceGroupByMetricAndHiddenPiecesSkipped) {
  struct Case {
    const char* what;
    float z;
    std::vector<uint32_t> hiddenBits;
    std::vector<uint32_t> parts;
  };
  // Hidden bits are matched with each piece's hide bit, not its index: {0, 5} hides pieces 0 and 2
  // and leaves draw 2. Hiding does not change the group, so at 30 a hidden coarse piece leaves
  // nothing rather than falling back to the fine ones.
  const std::vector<Case> cases = {
      {"near: every piece", 10.0f, {}, {0, 1, 2, 3}},
      {"far: the coarse group", 30.0f, {}, {3}},
      {"piece 1 hidden", 10.0f, {1}, {0, 1, 3}},
      {"pieces 0 and 2 hidden", 10.0f, {0, 5}, {2}},
      {"a bit no piece uses hides nothing", 10.0f, {3}, {0, 1, 2, 3}},
      {"the coarse piece hidden: nothing", 30.0f, {5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto instance = Instance(c.z);
    CPoseBufferHandle* pose = instance->GetPoseBuffer();
    uint32_t words[2] = {0, 0};
    // Two words give 64 bits; bit 5, for example, sets 0x20 in the first word.
    for (uint32_t bit : c.hiddenBits) words[bit / 32] |= 1u << (bit % 32);
    pose->WriteBits(words, 2);
    pose->Flip();  // the render side reads the half written before the flip
    RecordingBatchSink sink;
    GatherObjectBatches(ViewDownZ(), *instance, sink, nullptr);
    EXPECT_EQ(Parts(sink), c.parts);
    // Runs zero times for the case that hides everything, where the part list above is the whole
    // check.
    for (const RecordedBatch& b : sink.batches) {
      EXPECT_EQ(b.kind, RecordedBatch::kMeshPart);
      EXPECT_EQ(b.source, instance->GetMesh().Get());
      EXPECT_EQ(b.object, instance.get());
      EXPECT_EQ(b.vertexKind, 1u) << "model pieces are skeletal";
      EXPECT_EQ(b.colour, 0xFF102030u);
      EXPECT_EQ(b.transform, nullptr) << "no fade band";
    }
    for (const BatchMeshView& view : sink.views) EXPECT_EQ(view.materialCount, 16u);
    // The handle is released at the end of each case, after the gathering has read its bits and
    // while the instance still lives.
    pose->Release();
  }
}

TEST_F(ModelGatheringTest, FadeTransformAcrossTheFadeBand) {
  // Fade band 5 to 15 (metric = distance: scale 1, no bias, level-of-detail scale 1).
  struct Case {
    float z;
    bool faded;
    float scale;
  };
  // The scale is sqrt((15 - z) / 10) held at 0 or above: z = 10 gives sqrt(0.5), and z = 19 lies
  // past the end and gives 0. All three distances stay below 20, so the fine group is used
  // throughout.
  for (const Case& c :
       {Case{4.0f, false, 0.0f}, Case{10.0f, true, std::sqrt(0.5f)}, Case{19.0f, true, 0.0f}}) {
    auto instance = Instance(c.z, 5.0f, 15.0f);
    RecordingBatchSink sink;
    GatherObjectBatches(ViewDownZ(), *instance, sink, nullptr);
    // Must hold before the first batch is read below. It also shows that an instance faded to
    // scale 0 still yields its batches.
    ASSERT_FALSE(sink.batches.empty()) << c.z;
    const ScaledTransform* t = sink.batches[0].transform;
    ASSERT_EQ(t != nullptr, c.faded) << c.z;
    if (t != nullptr) {
      EXPECT_NEAR(t->scale, c.scale, 1e-5f) << c.z;
      EXPECT_EQ(t->position, (Vec3{0, 0, 0})) << "the fade only scales; the object's transform places it";
    }
    // Compares addresses, not values: a separate but equal transform for each piece would fail
    // here.
    for (const RecordedBatch& b : sink.batches) EXPECT_EQ(b.transform, t) << "one fade for every piece";
  }
  // With the frame memory full the pieces are drawn without the fade.
  auto instance = Instance(10.0f, 5.0f, 15.0f);
  // The sink then returns null for a transform request, and the gathering has to pass that on as
  // "no fade" instead of dropping the instance.
  RecordingBatchSink full;
  full.failAllocations = true;
  GatherObjectBatches(ViewDownZ(), *instance, full, nullptr);
  ASSERT_EQ(full.batches.size(), 4u);
  EXPECT_EQ(full.batches[0].transform, nullptr);
}

TEST_F(ModelGatheringTest, LevelOfDetailScaleAndBiasMoveTheMetric) {
  auto instance = Instance(10.0f);
  GatherViewSettings view = ViewDownZ();
  // The result lands exactly on the coarse group's start, which checks that the limit is
  // inclusive.
  view.lodScale = 2.0f;  // 10 x 2 = 20: the coarse group
  RecordingBatchSink coarse;
  GatherObjectBatches(view, *instance, coarse, nullptr);
  EXPECT_EQ(Parts(coarse), (std::vector<uint32_t>{3}));
  instance->SetRenderScalar(-5.0f);  // (10 - 5) x 2 = 10: all pieces
  RecordingBatchSink fine;
  GatherObjectBatches(view, *instance, fine, nullptr);
  EXPECT_EQ(Parts(fine), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST_F(ModelGatheringTest, OnlyOpaqueDrawablesOfTheListAreGathered) {
  auto opaque = Instance(10.0f);
  auto translucent = Instance(10.0f);
  // This setting moves the instance out of the opaque list. Its mesh and place equal those of the
  // first instance, so if it leaked in there would be nine batches instead of five.
  translucent->SetSettingByte1(2);
  SceneMeshDescription d;
  d.placed = true;
  d.boundsKind = SceneMeshBoundsKind::kSphere;
  d.localSphere = {{0, 0, 5}, 1};
  CSceneMesh custom(d);
  ScenePointLightDescription lightDescription;
  CScenePointLight light(lightDescription);
  VisibilityFrameLists lists;
  // Batches follow the order of this list, which is why the checks below expect the model's four
  // first and the custom mesh last. The light adds none.
  lists.objects = {opaque.get(), translucent.get(), &custom, &light};
  RecordingBatchSink sink;
  EXPECT_TRUE(GatherOpaqueBatches(ViewDownZ(), lists, sink, nullptr));
  ASSERT_EQ(sink.batches.size(), 5u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(sink.batches[i].object, opaque.get());
  EXPECT_EQ(sink.batches[4].kind, RecordedBatch::kCustom);
  EXPECT_EQ(sink.batches[4].object, &custom);
  EXPECT_EQ(sink.batches[4].vertexKind, 0u);
  EXPECT_EQ(sink.batches[4].material, nullptr) << "no draw binding";

  // The return value tells whether any batch was added, so empty lists give false.
  VisibilityFrameLists none;
  RecordingBatchSink empty;
  EXPECT_FALSE(GatherOpaqueBatches(ViewDownZ(), none, empty, nullptr));
}

TEST_F(ModelGatheringTest, AMeshNotLoadedIsRequestedAndSkipped) {
  // Set before the first gathering, because that gathering itself asks for the mesh.
  GetResourceMgr().SetAcceptRequests(true);
  WriteMesh("models/later.mesh", PiecedMesh());
  SceneModelInstanceDescription d;
  d.placed = true;
  CSceneModelInstance instance(d);
  instance.SetMesh("models\\later.mesh");
  RecordingBatchSink sink;
  // The first pass finds no mesh, so it draws nothing and leaves a request behind. Serve and
  // Finalise then complete the load, and the second pass can reuse the sink because it was just
  // shown to be empty.
  GatherObjectBatches(ViewDownZ(), instance, sink, nullptr);
  EXPECT_TRUE(sink.batches.empty());
  Serve();
  Finalise(-1.0, kFinalizeQueueRender);
  GatherObjectBatches(ViewDownZ(), instance, sink, nullptr);
  EXPECT_FALSE(sink.batches.empty()) << "the request loaded it for the next frame";
  GetResourceMgr().UnlockQueued();
}

}  // namespace
}  // namespace qv::test
