// The render batch queue against the recording back end: the two draw orders, which state the
// draw loop changes between batches (and which it leaves alone), the frame memory and the adds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/batch/FakeBatchBackend.h"

namespace qv {
namespace {

using test::FakeBatchBackend;
using test::FakeMaterial;
using test::FakeObject;
using test::FakeTechnique;
using Lines = std::vector<std::string>;

// Gives the material a technique in one group only. The index refers to the order of AddTechnique
// calls, and -1 stands for no technique, which makes the queue skip the batch.
FakeMaterial MaterialWith(const char* name, int32_t technique, uint32_t group) {
  FakeMaterial m;
  m.name = name;
  m.techniqueByGroup[group] = technique;
  return m;
}

class BatchQueue : public ::testing::Test {
 protected:
  // Materials get their technique under this group and the draws ask for the same one. With
  // differing groups the batches would have no technique to draw with.
  static constexpr uint32_t kGroup = 3;

  FakeObject Object(const char* name) {
    FakeObject o;
    o.name = name;
    return o;
  }
  bool DrawGrouped() { return queue.Draw(view, kGroup, nullptr, nullptr); }

  // Declared before the queue, which is constructed from it: members are built in declaration
  // order and destroyed in reverse.
  FakeBatchBackend backend;
  CRenderBatchQueue queue{backend};
  CViewState view;
};

// ---- Orders

struct OrderCase {
  const char* name;
  // Both numbers are indices in the order in which the test adds materials and objects to the back
  // end, so {4, 0} is M4 with O0.
  std::vector<std::pair<size_t, size_t>> adds;  // (material, object)
  Lines expected;                               // "begin" and "draw" lines
};

TEST_F(BatchQueue, GroupedOrderTable) {
  // In the first case T0 is met, then T1, then T0 again. T1 was first seen last, so it is drawn
  // first, and both T0 batches join in one run although T1 was added between them.
  const OrderCase cases[] = {
      {"two techniques of one bucket: the one seen last first",
       {{0, 0}, {1, 1}, {0, 2}},
       {"begin T1", "draw O1", "begin T0", "draw O0", "draw O2"}},
      {"one technique: object-address order",
       {{0, 2}, {0, 0}, {0, 1}},
       {"begin T0", "draw O0", "draw O1", "draw O2"}},
      {"material address before object address", {{4, 0}, {0, 1}}, {"begin T0", "draw O1", "draw O0"}},
      {"lower solid sort index first", {{0, 0}, {2, 1}}, {"begin T2", "draw O1", "begin T0", "draw O0"}},
      {"no technique: skipped, no hole",
       {{3, 0}, {0, 1}, {3, 2}, {0, 3}},
       {"begin T0", "draw O1", "draw O3"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBatchBackend fake;
    fake.AddTechnique({"T0", 4});
    fake.AddTechnique({"T1", 4});
    // The second value is the solid sort index. T2 has 1 against 4 for the others, so it comes
    // first whatever the order of the adds.
    fake.AddTechnique({"T2", 1});
    fake.AddMaterial(MaterialWith("M0", 0, kGroup));
    fake.AddMaterial(MaterialWith("M1", 1, kGroup));
    fake.AddMaterial(MaterialWith("M2", 2, kGroup));
    fake.AddMaterial(MaterialWith("M3", -1, kGroup));
    fake.AddMaterial(MaterialWith("M4", 0, kGroup));
    // The expected orders follow addresses, so they hold only while objects added later lie at
    // higher addresses. The same goes for the materials above.
    for (const char* name : {"O0", "O1", "O2", "O3"}) fake.AddObject(Object(name));
    CRenderBatchQueue q(fake);
    for (const auto& [m, o] : c.adds)
      ASSERT_NE(q.AddCustomObject(fake.MaterialHandle(m), fake.ObjectAt(o), 0), nullptr);
    uint32_t count = 0;
    q.OrderGrouped(kGroup, &count);
    size_t drawable = 0;
    // Material 3 is the one without a technique. The fifth case adds four batches and leaves two,
    // so the count must be 2 with no gap in the order.
    for (const auto& add : c.adds) drawable += add.first != 3 ? 1 : 0;
    EXPECT_EQ(count, drawable) << "the order holds exactly the batches with a technique";
    ASSERT_TRUE(q.Draw(view, kGroup, nullptr, nullptr));
    EXPECT_EQ(fake.LogOf({"begin", "draw"}), c.expected);
    EXPECT_EQ(q.GetBatchCount(), c.adds.size()) << "drawing leaves the batches queued";
  }
}

TEST_F(BatchQueue, ManyTechniquesKeepTheirRunsAcrossTheTablesGrowth) {
  // 100 techniques of one bucket, each met twice: every run stays whole, the last met first.
  constexpr int kTechniques = 100;
  for (int t = 0; t < kTechniques; ++t) backend.AddTechnique({"T" + std::to_string(t), 4});
  for (int t = 0; t < kTechniques; ++t) backend.AddMaterial(MaterialWith("M", t, kGroup));
  const CSceneObject* first = backend.AddObject(Object("A"));
  const CSceneObject* second = backend.AddObject(Object("B"));
  // B is added before A, yet A is expected first in each run, so address order rather than add
  // order decides inside a run.
  for (const CSceneObject* object : {second, first}) {
    for (int t = 0; t < kTechniques; ++t) queue.AddCustomObject(backend.MaterialHandle(t), object, 0);
  }
  DrawGrouped();
  Lines expected;
  for (int t = kTechniques - 1; t >= 0; --t) {
    for (const char* line : {"begin T", "draw A", "draw B"}) {
      // Only the "begin T" line takes the technique's number. The draw lines are the same in each
      // run.
      expected.push_back(line[0] == 'b' ? std::string(line) + std::to_string(t) : line);
    }
  }
  EXPECT_EQ(backend.LogOf({"begin", "draw"}), expected);
}

TEST_F(BatchQueue, EmptyQueueDrawsNothingAndChangesNoState) {
  EXPECT_TRUE(DrawGrouped());
  EXPECT_TRUE(queue.DrawByDistance(view, kGroup, nullptr, nullptr));
  // The log is empty, not merely free of draws: with nothing queued, neither order may begin a
  // technique or set a constant.
  EXPECT_TRUE(backend.log.empty());
}

TEST_F(BatchQueue, FarToNearOrderPutsObjectsOutsideDrawLists3And5First) {
  backend.AddTechnique({"T0", 4});
  backend.AddMaterial(MaterialWith("M0", 0, kGroup));
  view.camera.position = {0, 0, 0};
  struct Placed {
    const char* name;
    uint8_t drawList;
    float x;
  };
  // "other list" is the closest of the four at 0.5, but its draw list is neither 3 nor 5. It gets
  // the fixed far distance instead of a measured one and so leads the far to near order.
  for (const Placed& p :
       {Placed{"near", 3, 1}, Placed{"other list", 1, 0.5f}, Placed{"far", 5, 10}, Placed{"middle", 3, 4}}) {
    FakeObject o = Object(p.name);
    o.info.drawList = p.drawList;
    o.info.transform.position = {p.x, 0, 0};
    queue.AddCustomObject(backend.MaterialHandle(0), backend.AddObject(o), 0);
  }
  ASSERT_TRUE(queue.DrawByDistance(view, kGroup, nullptr, nullptr));
  EXPECT_EQ(backend.LogOf({"draw"}), (Lines{"draw other list", "draw far", "draw middle", "draw near"}));
  // The stored distance is squared: 10 away gives 100. Batches keep their add index after sorting,
  // so 2 is still "far" and 1 is still "other list".
  EXPECT_FLOAT_EQ(queue.GetBatch(2).distance, 100.0f);
  EXPECT_FLOAT_EQ(queue.GetBatch(1).distance, kBatchFarDistance);
}

// ---- Constants

TEST_F(BatchQueue, ConstantsChangeOnlyWhenTheyDiffer) {
  backend.AddTechnique({"T0", 4});
  backend.AddMaterial(MaterialWith("M0", 0, kGroup));
  FakeObject o = Object("O0");
  o.info.objectId = 51;
  const CSceneObject* object = backend.AddObject(o);
  backend.parts.resize(1);
  // Both transforms live in the queue's frame memory and the batches refer to them by pointer, so
  // they last only until the queue is cleared.
  const ScaledTransform* first = queue.AllocTransform(ScaledTransform({1, 0, 0}, {}, 1));
  const ScaledTransform* second = queue.AllocTransform(ScaledTransform({2, 0, 0}, {}, 1));
  const uint32_t red = 0xFFFF0000u;
  // Three batches share mesh part, object, material and colour, and only the third uses the other
  // transform. Whatever is set again between draws must therefore come from that one change.
  queue.AddMeshPartWithMaterial(backend.Mesh(), &backend.parts[0], object, first, 0,
                                backend.MaterialHandle(0), red);
  queue.AddMeshPartWithMaterial(backend.Mesh(), &backend.parts[0], object, first, 0,
                                backend.MaterialHandle(0), red);
  queue.AddMeshPartWithMaterial(backend.Mesh(), &backend.parts[0], object, second, 0,
                                backend.MaterialHandle(0), red);
  ASSERT_TRUE(DrawGrouped());

  EXPECT_EQ(backend.CountSets(BatchConstant::kObjectColor), 2u) << "the start's white, then red once";
  // The colour is packed with alpha in the top byte, then red, green and blue, so 0xFFFF0000
  // unpacks to red 1, green 0, blue 0, alpha 1.
  EXPECT_EQ(backend.LastSet(BatchConstant::kObjectColor)->values, (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(backend.CountSets(BatchConstant::kRenderObjectId), 1u);
  // An object id is sent as a fraction of 255, so 51 arrives as 0.2.
  EXPECT_FLOAT_EQ(backend.LastSet(BatchConstant::kRenderObjectId)->values[0], 51.0f / 255.0f);
  EXPECT_EQ(backend.CountSets(BatchConstant::kObjectToWorld), 2u) << "the object, then its second transform";
  EXPECT_EQ(backend.LogOf({"apply"}).size(), 1u) << "one material applied once";
  // Between the draws of the same object only the transform constants change.
  Lines between;
  bool seenDraw = false;
  for (const std::string& line : backend.log) {
    if (line.rfind("draw", 0) == 0) {
      // Gathers the lines between two draws and stops at the first gap that has any. The first two
      // draws have nothing between them, so the result is what was set before the third.
      if (seenDraw && !between.empty()) break;
      seenDraw = true;
      between.clear();
    } else if (seenDraw) {
      between.push_back(line);
    }
  }
  EXPECT_EQ(between, (Lines{"const 2", "const 3", "const 4", "const 5"}));
  EXPECT_EQ(queue.GetLastDrawCounts().batchesDrawn, 3u);
}

struct SpaceCase {
  uint32_t space;
  // An empty list also means that no clip matrix is expected, and the loop then skips the
  // remaining checks for that case.
  std::vector<float> world;  // 12 floats, empty: not set
  std::vector<float> clip;   // 16 floats
  std::vector<float> eye;
};

TEST_F(BatchQueue, TransformSpaceTable) {
  backend.AddTechnique({"T0", 4});
  backend.AddMaterial(MaterialWith("M0", 0, kGroup));
  view.camera.position = {5, 2, 3};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) view.worldToView.m[r][c] = static_cast<float>(10 + r * 4 + c);
  }
  // The two matrices have 2 and 3 on the diagonal, so the clip values show which one was used: 2
  // for the world-to-clip matrix, 3 for the projection, 1 for neither.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      view.worldToClip.m[r][c] = r == c ? 2.0f : 0.0f;
      view.projection.m[r][c] = r == c ? 3.0f : 0.0f;
    }
  }
  const std::vector<float> id12 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const std::vector<float> id16 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Space 0 places the object at (1, 2, 3) with scale 2, so its clip matrix is twice the world
  // one. The eye is (5, 2, 3) less (1, 2, 3), which is (4, 0, 0), divided by the scale: (2, 0, 0).
  // Spaces 1 to 3 ignore the placement and use the identity as world matrix, and space 7 sets none
  // of these constants.
  const SpaceCase cases[] = {
      {0, {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3}, {4, 0, 0, 2, 0, 4, 0, 4, 0, 0, 4, 6, 0, 0, 0, 2}, {2, 0, 0}},
      {1, id12, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}, {5, 2, 3}},
      {2, id12, {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3}, {0, 0, 0}},
      {3, id12, id16, {0, 0, 0}},
      {7, {}, {}, {}},
  };
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(c.space);
    // LastSet looks through the recorded sets, so values left from the previous case could satisfy
    // this one, above all where nothing should be set.
    backend.sets.clear();
    FakeObject o = Object("O");
    o.info.transformSpace = static_cast<uint8_t>(c.space);
    o.info.transform = ScaledTransform({1, 2, 3}, {}, 2);
    queue.Clear();
    queue.AddCustomObject(backend.MaterialHandle(0), backend.AddObject(o), 0);
    int calls = 0;
    // No case uses 99, so a callback that never ran cannot pass the comparison with c.space.
    uint32_t seenSpace = 99;
    // The callback captures nothing and gets its state through the void pointer, so both results
    // travel in this struct.
    struct Seen {
      int* calls;
      uint32_t* space;
    } seen{&calls, &seenSpace};
    queue.Draw(
        view, kGroup,
        [](uint32_t space, const CSceneObject*, const Matrix3x4&, const ScaledTransform*, void* data) {
          auto* s = static_cast<Seen*>(data);
          ++*s->calls;
          *s->space = space;
        },
        &seen);
    EXPECT_EQ(calls, 1) << "the callback runs for every space";
    EXPECT_EQ(seenSpace, c.space);
    if (c.world.empty()) {
      EXPECT_EQ(backend.LastSet(BatchConstant::kObjectToWorld), nullptr);
      EXPECT_EQ(backend.LastSet(BatchConstant::kObjectToClip), nullptr);
      continue;
    }
    ASSERT_NE(backend.LastSet(BatchConstant::kObjectToWorld), nullptr);
    EXPECT_EQ(backend.LastSet(BatchConstant::kObjectToWorld)->values, c.world);
    EXPECT_EQ(backend.LastSet(BatchConstant::kObjectToClip)->values, c.clip);
    const std::vector<float>& eye = backend.LastSet(BatchConstant::kObjectSpaceEyePos)->values;
    ASSERT_EQ(eye.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(eye[i], c.eye[i], 1e-5f);
  }
}

TEST_F(BatchQueue, ObjectSpaceViewMatrixIsTheViewTimesThePlacement) {
  backend.AddTechnique({"T0", 4});
  backend.AddMaterial(MaterialWith("M0", 0, kGroup));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) view.worldToView.m[r][c] = r == c ? 1.0f : 0.0f;
  }
  view.worldToView.m[0][3] = -10;  // the view moves x by -10
  FakeObject o = Object("O");
  o.info.transform = ScaledTransform({1, 0, 0}, {}, 1);
  const CSceneObject* object = backend.AddObject(o);
  // A batch transform is placed inside the object's.
  const ScaledTransform* local = queue.AllocTransform(ScaledTransform({0, 4, 0}, {}, 1));
  backend.parts.resize(1);
  queue.AddMeshPartWithMaterial(backend.Mesh(), &backend.parts[0], object, local, 0,
                                backend.MaterialHandle(0), 0xFFFFFFFFu);
  DrawGrouped();
  const std::vector<float>& toView = backend.LastSet(BatchConstant::kObjectToView)->values;
  EXPECT_EQ(toView, (std::vector<float>{1, 0, 0, -9, 0, 1, 0, 4, 0, 0, 1, 0}));
}

// ---- Materials, depth bias, frame copies

TEST_F(BatchQueue, OverridesAreAppliedAndUndone) {
  backend.AddTechnique({"T0", 4});
  backend.AddMaterial(MaterialWith("M0", 0, kGroup));
  FakeMaterial animated = MaterialWith("M1", 0, kGroup);
  animated.animated = true;
  backend.AddMaterial(animated);
  FakeObject withOverrides = Object("O0");
  withOverrides.info.hasOverrides = true;
  const CSceneObject* o0 = backend.AddObject(withOverrides);
  const CSceneObject* o1 = backend.AddObject(Object("O1"));
  const CSceneObject* o2 = backend.AddObject(Object("O2"));
  // The adds are out of order on purpose. The draw goes by address, so O0 with its overrides comes
  // first and O1 is the object that must see them undone.
  for (const CSceneObject* o : {o2, o0, o1}) queue.AddCustomObject(backend.MaterialHandle(0), o, 0);
  for (const CSceneObject* o : {o1, o2}) queue.AddCustomObject(backend.MaterialHandle(1), o, 0);
  DrawGrouped();
  EXPECT_EQ(backend.LogOf({"apply", "animate", "draw"}),
            (Lines{"apply M0 +O0", "draw O0",   // the overrides with the material
                   "apply M0", "draw O1",       // undone for the next object of that material
                   "draw O2",                   // nothing left to undo
                   "apply M1", "draw O1",       // an animated material ...
                   "animate M1", "draw O2"}));  // ... re-applies its textures per object
}

struct BiasCase {
  const char* name;
  // Each preset gets its own object because the bias is looked at when the object changes. The
  // objects are added at rising addresses, which keeps the listed order.
  std::vector<uint8_t> presets;  // one object each, drawn in this order
  Lines expected;
};

TEST_F(BatchQueue, DepthBiasPerPresetAndResetTable) {
  const BiasCase cases[] = {
      {"no preset: never set", {0, 0}, {}},
      {"one preset twice: set once, reset at the end",
       {1, 1},
       {"bias 0.001000 1.000000", "bias 0.000000 0.000000"}},
      {"two presets",
       {1, 2, 0},
       {"bias 0.001000 1.000000", "bias 0.002000 2.000000", "bias 0.000000 0.000000"}},
  };
  // The entries not filled in below stay zero, so preset 0 means no bias. That is also the state a
  // draw starts from, which is why presets {0, 0} produce no call.
  DepthBiasEntry table[kDepthBiasPresetCount] = {};
  table[1] = {0.001f, 1.0f};
  table[2] = {0.002f, 2.0f};
  // For presets 1, 2, 0 the third object already brings the bias back to zero. Nothing is left to
  // reset at the end, so one zero line is expected and not two.
  for (const BiasCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBatchBackend fake;
    fake.AddTechnique({"T0", 4});
    fake.AddMaterial(MaterialWith("M0", 0, kGroup));
    CRenderBatchQueue q(fake);
    q.SetDepthBiasTable(table);
    for (uint8_t preset : c.presets) {
      FakeObject o = Object("O");
      o.info.depthBiasPreset = preset;
      q.AddCustomObject(fake.MaterialHandle(0), fake.AddObject(o), 0);
    }
    q.Draw(view, kGroup, nullptr, nullptr);
    EXPECT_EQ(fake.LogOf({"bias"}), c.expected);
  }
}

TEST_F(BatchQueue, DepthBiasIsResetBeforeTheNextTechnique) {
  DepthBiasEntry table[kDepthBiasPresetCount] = {};
  table[3] = {0.5f, 0.0f};
  queue.SetDepthBiasTable(table);
  backend.AddTechnique({"T0", 4});
  backend.AddTechnique({"T1", 4});
  backend.AddMaterial(MaterialWith("M0", 0, kGroup));
  backend.AddMaterial(MaterialWith("M1", 1, kGroup));
  FakeObject biased = Object("O0");
  biased.info.depthBiasPreset = 3;
  const CSceneObject* o0 = backend.AddObject(biased);
  queue.AddCustomObject(backend.MaterialHandle(0), o0, 0);
  // T1 was first seen last, so it is drawn first and sets the bias of preset 3. The reset has to
  // come before T0 begins, or T0 would start with the bias of the technique before it.
  queue.AddCustomObject(backend.MaterialHandle(1), o0, 0);
  DrawGrouped();
  EXPECT_EQ(backend.LogOf({"bias", "begin"}),
            (Lines{"begin T1", "bias 0.500000 0.000000", "bias 0.000000 0.000000", "begin T0"}))
      << "the same object in the next technique keeps entry 0: its bias is set on a new object only";
}

struct CopyCase {
  const char* name;
  FakeTechnique technique;
  // The state the back end starts in. A copy makes the frame map fresh, so in the first case the
  // second object finds nothing to renew.
  bool stale;
  Lines expected;
};

TEST_F(BatchQueue, DestinationCopyTable) {
  FakeTechnique current{"T", 4};
  current.samplesCurrent = true;
  FakeTechnique forced{"T", 4};
  forced.samplesForced = true;
  FakeTechnique discard{"T", 4};
  discard.samplesDiscard = true;
  const CopyCase cases[] = {
      {"current map while stale: once, then fresh", current, true, {"resolve 0"}},
      {"current map not stale: none", current, false, {}},
      {"forced: every new object", forced, false, {"resolve 0", "resolve 0"}},
      {"discard: every new object, mode 1", discard, false, {"resolve 1", "resolve 1"}},
      {"no frame map: none", FakeTechnique{"T", 4}, true, {}},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBatchBackend fake;
    fake.AddTechnique(c.technique);
    fake.AddMaterial(MaterialWith("M0", 0, kGroup));
    fake.stale = c.stale;
    CRenderBatchQueue q(fake);
    // Two different objects, because the forced and discard techniques copy once per new object.
    // With one object added twice, their rows could not show a second copy.
    q.AddCustomObject(fake.MaterialHandle(0), fake.AddObject(Object("O0")), 0);
    q.AddCustomObject(fake.MaterialHandle(0), fake.AddObject(Object("O1")), 0);
    q.Draw(view, kGroup, nullptr, nullptr);
    EXPECT_EQ(fake.LogOf({"resolve"}), c.expected);
  }
}

// ---- Skinning

TEST_F(BatchQueue, SkinningUploadsAtMost32MatricesAndIdentityPastThePose) {
  FakeTechnique skinned{"T0", 4};
  skinned.usesNodes = true;
  backend.AddTechnique(skinned);
  backend.AddTechnique({"T1", 4});
  backend.AddMaterial(MaterialWith("M0", 0, kGroup));
  backend.AddMaterial(MaterialWith("M1", 1, kGroup));
  FakeObject model = Object("model");
  // Each part of the pose leaves its own mark: the current transform moves x by the node's index,
  // the stored one moves y by 1 and scales by 2. A swapped or missing factor shows in the result.
  for (uint32_t i = 0; i < 10; ++i) {
    model.current.push_back(RigidTransform({static_cast<float>(i), 0, 0}, {}));
    model.stored.push_back(ScaledTransform({0, 1, 0}, {}, 2));
  }
  const CSceneObject* object = backend.AddObject(model);
  // 40 entries that repeat nodes 0 to 9, eight more than the 32 matrices the upload may hold. Only
  // the first 32 are sent.
  for (uint32_t i = 0; i < 40; ++i) backend.skinningNodes.push_back(static_cast<uint8_t>(i % 10));
  backend.skinningNodes[3] = 200;  // past the pose's 10 nodes
  backend.parts.resize(1);
  backend.parts[0].skinningNodeCount = 40;
  queue.AddMeshPartWithMaterial(backend.Mesh(), &backend.parts[0], object, nullptr, 1,
                                backend.MaterialHandle(0), 0xFFFFFFFFu);
  DrawGrouped();
  const test::ConstantSet* nodes = backend.LastSet(BatchConstant::kModelObjectNodes);
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->values.size(), 32u * 12u) << "40 bones give 32 matrices";
  // Slot 1: node 1 of the pose (x + 1) times the stored (y + 1, scale 2).
  EXPECT_EQ(std::vector<float>(nodes->values.begin() + 12, nodes->values.begin() + 24),
            (std::vector<float>{2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 2, 0}));
  // Each matrix takes 12 floats, so slot 3 covers 36 to 47. That is the slot whose node index was
  // set to 200, and it must not be read from beyond the pose.
  EXPECT_EQ(std::vector<float>(nodes->values.begin() + 36, nodes->values.begin() + 48),
            (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}))
      << "a node index past the pose gives the identity";
  // A pose lock held after the draw would show here as a count above zero.
  EXPECT_EQ(backend.poseLocks, 0) << "the pose is let go after the read";

  // Without this, the check below would find the nodes uploaded by the first draw.
  backend.sets.clear();
  queue.Clear();
  queue.AddMeshPartWithMaterial(backend.Mesh(), &backend.parts[0], object, nullptr, 1,
                                backend.MaterialHandle(1), 0xFFFFFFFFu);
  DrawGrouped();
  EXPECT_EQ(backend.LastSet(BatchConstant::kModelObjectNodes), nullptr)
      << "an effect without the nodes gets none";
}

// ---- Adds and memory

TEST_F(BatchQueue, AddMeshPartRefusesWhatCannotBeDrawnYet) {
  backend.AddTechnique({"T0", 4});
  backend.AddMaterial(MaterialWith("M0", 0, kGroup));
  backend.AddMaterial(MaterialWith("M1", 0, kGroup));
  backend.parts.resize(2);
  // Part 1 takes its material from slot 1, so a view that offers a single material has nothing for
  // it and the add must fail.
  backend.parts[1].materialSlot = 1;
  ResourceHandle* const materials[2] = {backend.MaterialHandle(0), backend.MaterialHandle(1)};
  struct AddCase {
    const char* name;
    BatchMeshView view;
    uint32_t part;
    bool materialLoaded;
    bool added;
  };
  const AddCase cases[] = {
      {"drawable", {backend.MeshHandle(), 2, materials}, 1, true, true},
      {"mesh not loaded", {nullptr, 2, materials}, 0, true, false},
      {"part index past the parts", {backend.MeshHandle(), 2, materials}, 2, true, false},
      {"material slot past the view's materials", {backend.MeshHandle(), 1, materials}, 1, true, false},
      {"material not loaded", {backend.MeshHandle(), 2, materials}, 1, false, false},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, since the flag stays on the back end and the last case turns it off.
    backend.allLoaded = c.materialLoaded;
    // A null object and a null transform are accepted: the drawable case passes both and still
    // gets its batch.
    RenderBatch* batch = queue.AddMeshPart(c.view, c.part, nullptr, 0, 0x80FFFFFFu, nullptr);
    EXPECT_EQ(batch != nullptr, c.added);
    if (batch != nullptr) {
      EXPECT_EQ(batch->material, backend.MaterialAt(1)) << "the material of the part's slot";
      EXPECT_EQ(batch->part, &backend.parts[1]);
    }
  }
}

TEST(BatchFrameMemory, AllocationTable) {
  struct Step {
    uint32_t bytes;
    uint32_t alignment;
    bool ok;
    uint32_t blocks;
  };
  // A block holds 4088 bytes, and a request must fit with its worst padding: 4081 + 7 is 4088 and
  // passes, 4082 + 7 is 4089 and fails. A refused request opens no block. In the fifth run 4000 +
  // 88 fills a block exactly, so one more byte opens the second. In the last run 4070 fits a new
  // block but not the rest of the first.
  const std::vector<std::vector<Step>> runs = {
      {{4088, 1, true, 1}},
      {{4089, 1, false, 0}},
      {{4081, 8, true, 1}},
      {{4082, 8, false, 0}},
      {{4000, 1, true, 1}, {88, 1, true, 1}, {1, 1, true, 2}},
      {{3, 1, true, 1}, {32, 16, true, 1}, {4070, 4, true, 2}},
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(r);
    // A new memory for each run, so the block counts start from zero.
    CBatchFrameMemory memory;
    for (const Step& s : runs[r]) {
      void* p = memory.Allocate(s.bytes, s.alignment);
      EXPECT_EQ(p != nullptr, s.ok) << s.bytes << " aligned to " << s.alignment;
      if (p != nullptr) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % s.alignment, 0u);
      }
      EXPECT_EQ(memory.GetBlockCount(), s.blocks);
    }
    memory.Release();
    EXPECT_EQ(memory.GetBlockCount(), 0u);
  }
}

TEST_F(BatchQueue, ArraysReserve1024AndGrowBy512AndClearReturnsTheMemory) {
  backend.AddMaterial(MaterialWith("M0", 0, kGroup));
  EXPECT_EQ(queue.GetBatchCapacity(), 1024u);
  // 1025 is one more than the starting capacity, so the last add forces a single growth to 1024 +
  // 512 = 1536. Nothing is drawn here, so no technique is registered and a null object will do.
  for (int i = 0; i < 1025; ++i)
    ASSERT_NE(queue.AddCustomObject(backend.MaterialHandle(0), nullptr, 0), nullptr);
  EXPECT_EQ(queue.GetBatchCapacity(), 1536u);
  // The batches alone use no frame memory. This transform opens the single block that Clear must
  // give back.
  ASSERT_NE(queue.AllocTransform(ScaledTransform()), nullptr);
  EXPECT_EQ(queue.GetFrameMemory().GetBlockCount(), 1u);
  queue.Clear();
  EXPECT_EQ(queue.GetBatchCount(), 0u);
  EXPECT_EQ(queue.GetBatchCapacity(), 1536u) << "capacity is kept between frames";
  EXPECT_EQ(queue.GetFrameMemory().GetBlockCount(), 0u);
}

}  // namespace
}  // namespace qv
