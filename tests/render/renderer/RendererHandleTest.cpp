// The renderer handle's posted commands, seen by a recording render side while the process ring
// runs single-threaded (each command runs as it is kicked): what each command carried and in which
// order, the refusals that post nothing, and the device's release and restore.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/render/renderer/DepthBiasTable.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/shader/GlobalShaderConstant.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/renderer/RecordingRenderSide.h"
#include "tests/render/thread/RecordingRenderSteps.h"

namespace qv {
namespace {

using test::RecordingRenderSide;

// Drives the renderer handle and compares the text lines a recording render side keeps for each
// routine reached with lines written out by hand. A command runs inside the call that posts it, so
// a test reads side.Lines() or the executed count straight after the call, without a sync. The two
// gauges complement each other: the lines show what arrived and in which order, the count shows
// that a refused call put nothing in the queue. SetUp claims the ring's producer side for the test
// thread and empties the recording. The depth bias table and the shader constants live outside the
// fixture, so tests reset or release what they use.
class RendererHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetRenderCommandQueue().ClaimProducer();
    side.Clear();
  }
  // A running total of the queue, so tests compare two readings and never expect an absolute
  // number.
  uint64_t Executed() const { return GetRenderCommandQueue().GetStatistics().executed; }

  CRendererHandle& renderer = GetRendererHandle();
  RecordingRenderSide side;
};

// Sets two fields that the recording prints as "p3/9.5": lightDetail 3, then values[0] 9.5.
// Parameters dropped or replaced by defaults on the way would change that text.
RenderSceneParams MarkedParams() {
  RenderSceneParams params;
  params.lightDetail = 3;
  params.values[0] = 9.5f;
  return params;
}

// Four components of 0.5 make a unit quaternion (4 x 0.25 = 1), and they print exactly.
RigidTransform Camera() { return RigidTransform(Vec3{1, 2, 3}, Quaternion{0.5f, 0.5f, 0.5f, 0.5f}); }

// Neighbouring arguments of one type differ within each call, so swapping two of them changes the
// recorded line. The tiled view, for example, ends in 4 16 4096 2048.
TEST_F(RendererHandleTest, CapturesAndTheBakeReachTheirRoutinesWithEveryValueInOrder) {
  const RenderSceneParams params = MarkedParams();
  const std::string camera = "[(1,2,3),0.5,0.5,0.5,0.5]";
  struct Case {
    const char* what;
    std::function<bool()> post;
    std::string expected;
  };
  // Building the table posts nothing; each lambda runs later through c.post(). The lambdas hold
  // params by reference, so params has to outlive the table.
  const std::vector<Case> cases = {
      {"cube map", [&] { return renderer.SaveCubeMapCapture(1.25, {4, 5, 6}, 128, 0.5f, 900, params, "cube.dds"); },
       "Cube 1.25 (4,5,6) 128 0.5 900 p3/9.5 cube.dds"},
      {"filtered cube map",
       [&] {
         return renderer.SaveFilteredCubeMapCapture(2.5, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 64, 256, 7, 0.25f,
                                                    500, params, "shots\\sphere.dds");
       },
       "Sphere 2.5 (1,1,1) (1,0,0) (0,1,0) (0,0,1) 64 256 7 0.25 500 p3/9.5 shots\\sphere.dds"},
      {"tiled view",
       [&] {
         return renderer.SaveTiledViewCapture(3.0, Camera(), 1.5f, 1.25f, 0.1f, 800, params, 4, 16, 4096, 2048,
                                              "tiled.png");
       },
       "Tiled 3 " + camera + " 1.5 1.25 0.1 800 p3/9.5 4 16 4096 2048 tiled.png"},
      {"ortho view",
       [&] {
         return renderer.SaveViewCapture(4.0, Camera(), 0.2f, 700, params, 50.5f, 25.25f, 1024, 512, "map.tga");
       },
       "OrthoCapture 4 " + camera + " 0.2 700 p3/9.5 50.5 25.25 1024 512 map.tga"},
      {"bake",
       [&] {
         return renderer.BakeStaticLightVolume(Camera(), {8, 9, 10}, 3, 4, 5, 32, 0.3f, 600, params, "vol.sldv");
       },
       "Bake " + camera + " (8,9,10) 3 4 5 32 0.3 600 p3/9.5 vol.sldv"},
      {"front buffer", [&] { return renderer.SaveScreenshot("shot.bmp", nullptr); }, "SaveFrontBuffer shot.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    side.Clear();
    EXPECT_TRUE(c.post());
    // Comparing with a one-element list also fails when a call posts nothing or posts twice.
    EXPECT_EQ(side.Lines(), std::vector<std::string>{c.expected});
  }
}

TEST_F(RendererHandleTest, FileNamesLeavingTheUserFolderAreRefusedBeforeAnythingIsPosted) {
  struct Case {
    const char* name;
    bool accepted;
  };
  // The limit itself is already too long: a name of kMaxUserFileNameLength - 1 characters passes
  // and one more is refused. Both strings must outlive the table below, which keeps their c_str()
  // pointers.
  const std::string longest(kMaxUserFileNameLength - 1, 'a');
  const std::string tooLong(kMaxUserFileNameLength, 'a');
  // Refused are the empty name, a leading slash of either kind, a drive prefix even without a
  // slash after it (C:x.png), and ".." as a whole path component between either kind of separator.
  // Dots inside a longer component pass, as in a..b.png or "...".
  const Case cases[] = {
      {longest.c_str(), true},   {tooLong.c_str(), false},
      {"shot.png", true},        {"shots/a.png", true},  {"shots\\a..b.png", true}, {"", false},
      {"/etc/passwd", false},    {"\\root.png", false},  {"C:\\shot.png", false},   {"../up.png", false},
      {"a/../../up.png", false}, {"a\\..\\b.png", false}, {"..", false},
      {"\\\\host\\share\\x.png", false}, {"C:x.png", false}, {"\\\\?\\C:\\x.png", false},
      {"shots/..", false},       {"..\\up.png", false},  {"...", true},           {".../x.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsUserFileName(c.name), c.accepted);
    side.Clear();
    const uint64_t before = Executed();
    EXPECT_EQ(renderer.SaveScreenshot(c.name, nullptr), c.accepted);
    // This call and the ones below pass the same arguments for every name and succeed for the
    // accepted ones, so a refusal can only come from the name.
    EXPECT_EQ(renderer.SaveCubeMapCapture(0, {}, 1, 1, 2, RenderSceneParams{}, c.name), c.accepted);
    EXPECT_EQ(renderer.SaveFilteredCubeMapCapture(0, {}, {}, {}, {}, 1, 1, 1, 1, 2, RenderSceneParams{}, c.name),
              c.accepted);
    EXPECT_EQ(renderer.SaveTiledViewCapture(0, RigidTransform{}, 1, 1, 1, 2, RenderSceneParams{}, 1, 0, 4, 4, c.name),
              c.accepted);
    EXPECT_EQ(renderer.SaveViewCapture(0, RigidTransform{}, 1, 2, RenderSceneParams{}, 1, 1, 4, 4, c.name), c.accepted);
    EXPECT_EQ(renderer.BakeStaticLightVolume(RigidTransform{}, {}, 1, 1, 1, 1, 1, 2, RenderSceneParams{}, c.name),
              c.accepted);
    // Six calls took the name, and each accepted one leaves one line.
    EXPECT_EQ(side.Lines().size(), c.accepted ? 6u : 0u);
    // The count would also reveal a command that ran without leaving a line in the recording.
    if (!c.accepted) EXPECT_EQ(Executed(), before);
  }
  // Null is tried on the check alone, outside the table, whose names also go to SCOPED_TRACE and
  // the six calls.
  EXPECT_FALSE(IsUserFileName(nullptr));
}

// The list forms return false whether or not they post, so only the recording tells the cases
// apart. A null array or a zero count posts nothing, while an array of three null handles is
// posted, each printed as "-". Six calls therefore leave three lines.
TEST_F(RendererHandleTest, SceneRendersCarryTheirViewPointAndObjectsAndTheListFormsAnswerFalse) {
  const RenderSceneParams params = MarkedParams();
  const float point[3] = {7, 8, 9};
  EXPECT_TRUE(renderer.CRenderScene(params, point));
  EXPECT_TRUE(renderer.CRenderScene(params, nullptr));
  CSceneRenderableHandle* none[3] = {};
  EXPECT_FALSE(renderer.RenderObjectArray(none, 3, params));  // posted all the same
  EXPECT_FALSE(renderer.RenderObjectArray(none, 0, params));
  EXPECT_FALSE(renderer.RenderObjectArray(nullptr, 2, params));
  EXPECT_FALSE(renderer.RenderObjectList(nullptr, 2, params));
  EXPECT_EQ(side.Lines(), (std::vector<std::string>{"Scene 0 [] (7,8,9) p3/9.5", "Scene 0 [] none p3/9.5",
                                                    "Scene 3 [---] none p3/9.5"}));
}

TEST_F(RendererHandleTest, DepthBiasPresetsOneToSevenAreSetAndZeroAndEightChangeNothing) {
  DepthBiasEntry* table = GetDepthBiasTable();
  // The table outlasts a single test, so it is zeroed first to keep earlier values from passing
  // for new ones.
  for (uint32_t i = 0; i < kDepthBiasPresetCount; ++i) table[i] = DepthBiasEntry{};
  for (uint32_t index = 0; index <= 8; ++index) {
    // The call returns true for 0 and 8 too, so the result does not tell whether an entry was set
    // and the table has to be read. Index 3, for example, must end up with 1.5 and -3.
    EXPECT_TRUE(renderer.SetDepthBiasPreset(index, 0.5f * static_cast<float>(index), -1.0f * static_cast<float>(index)));
  }
  EXPECT_EQ(table[0].depthBias, 0.0f);
  EXPECT_EQ(table[0].slopeScaledBias, 0.0f);
  for (uint32_t index = 1; index < kDepthBiasPresetCount; ++index) {
    EXPECT_EQ(table[index].depthBias, 0.5f * static_cast<float>(index)) << index;
    EXPECT_EQ(table[index].slopeScaledBias, -1.0f * static_cast<float>(index)) << index;
  }
  const uint64_t before = Executed();
  // A null object also counts as success, but no command is posted for it.
  EXPECT_TRUE(renderer.SetObjectDepthBiasPreset(nullptr, 3));
  EXPECT_EQ(Executed(), before);
}

// The call takes offset before scale and the recorded line has scale before offset. Three
// different values make a mix-up visible.
TEST_F(RendererHandleTest, GammaReachesTheRampAsGammaScaleOffset) {
  renderer.SetGamma(2.2f, 0.25f, 1.5f);  // gamma, offset, scale
  EXPECT_EQ(side.Lines(), std::vector<std::string>{"Gamma 2.2 1.5 0.25"});
}

TEST_F(RendererHandleTest, ShaderConstantSettersAcceptOnlyTheirOwnTypeCode) {
  struct Setter {
    uint32_t typeCode;
    std::function<bool(CGlobalShaderConstant*)> set;
  };
  Matrix3x4 m3;
  Matrix4 m4;
  const float pair[2] = {1, 2};
  const std::vector<Setter> setters = {
      {11, [&](CGlobalShaderConstant* c) { return renderer.SetShaderConstantFloat2(c, pair); }},
      {2, [&](CGlobalShaderConstant* c) { return renderer.SetShaderConstantFloat3(c, Vec3{1, 2, 3}); }},
      {3, [&](CGlobalShaderConstant* c) { return renderer.SetShaderConstantFloat4(c, Vec4{1, 2, 3, 4}); }},
      {5, [&](CGlobalShaderConstant* c) { return renderer.SetShaderConstantFloat(c, 1.0f); }},
      {6, [&](CGlobalShaderConstant* c) { return renderer.SetShaderConstantBool(c, 1); }},
      {4, [&](CGlobalShaderConstant* c) { return renderer.SetShaderConstantInt(c, 7); }},
      {10, [&](CGlobalShaderConstant* c) { return renderer.SetShaderConstantFloat4x3(c, m3); }},
      {9, [&](CGlobalShaderConstant* c) { return renderer.SetShaderConstantFloat4x4(c, m4); }},
  };
  std::vector<CGlobalShaderConstant*> constants;
  // All constants are created before any setter runs, because each setter is tried on every one of
  // them: 8 x 8 pairs, of which 8 match.
  for (const Setter& s : setters) {
    constants.push_back(renderer.FindGlobalShaderConstant(("test.type" + std::to_string(s.typeCode)).c_str(),
                                                          s.typeCode));
    // Stops the test here, since the loop below dereferences each constant.
    ASSERT_NE(constants.back(), nullptr);
  }
  for (const Setter& s : setters) {
    EXPECT_FALSE(s.set(nullptr)) << s.typeCode;
    for (CGlobalShaderConstant* constant : constants) {
      const uint64_t before = Executed();
      const bool same = static_cast<uint32_t>(constant->GetType()) == s.typeCode;
      EXPECT_EQ(s.set(constant), same) << s.typeCode << " on " << constant->GetName();
      // A matching type costs exactly one command; a mismatch is refused before posting.
      EXPECT_EQ(Executed(), before + (same ? 1 : 0));
    }
  }
  for (CGlobalShaderConstant* constant : constants) renderer.ReleaseGlobalShaderConstant(constant);
}

TEST_F(RendererHandleTest, ShaderConstantValuesArriveAndABoolIsAWord) {
  CGlobalShaderConstant* vector = renderer.FindGlobalShaderConstant("test.values.float3", 2);
  CGlobalShaderConstant* flag = renderer.FindGlobalShaderConstant("test.values.bool", 6);
  ASSERT_NE(vector, nullptr);
  ASSERT_NE(flag, nullptr);
  ASSERT_TRUE(renderer.SetShaderConstantFloat3(vector, Vec3{1.5f, -2.0f, 3.25f}));
  // 0xAB rather than 1 shows that the value is stored as given in a 32-bit word and not reduced to
  // 0 or 1.
  ASSERT_TRUE(renderer.SetShaderConstantBool(flag, 0xAB));
  const float* v = static_cast<const float*>(vector->GetValue());
  EXPECT_EQ(v[0], 1.5f);
  EXPECT_EQ(v[1], -2.0f);
  EXPECT_EQ(v[2], 3.25f);
  EXPECT_EQ(*static_cast<const uint32_t*>(flag->GetValue()), 0xABu);
  renderer.ReleaseGlobalShaderConstant(vector);
  renderer.ReleaseGlobalShaderConstant(flag);
}

TEST_F(RendererHandleTest, TargetsAndViewsPostTheirOperationsWithTheOriginOrZero) {
  const IntPair origin{12, 34};
  const NormalisedRect rect{0.0f, 0.25f, 0.5f, 1.0f};
  // A null target is recorded as "back" and a null origin as (0,0); the next call passes an origin
  // and gets (12,34).
  renderer.BeginTarget(nullptr, 1, 2, nullptr, 9);
  renderer.BeginTarget(nullptr, 0, 0, &origin, 0);
  renderer.BeginPerspectiveView(Camera(), 1.5f, 1.0f, rect, 0.5f, 1000.0f);
  renderer.BeginOrthoView(Camera(), ViewPair{3, 4}, rect, 1, 2);
  renderer.BeginScreenView(rect);
  // The recording prints the colour in decimal: 0xFF112233 is 4279312947.
  renderer.Clear(1, 0xFF112233u);
  renderer.EndView();
  renderer.EndTarget(2);
  EXPECT_EQ(side.Lines(), (std::vector<std::string>{
                              "SetTarget back 1 2 (0,0) 9",
                              "SetTarget back 0 0 (12,34) 0",
                              "Perspective [(1,2,3),0.5,0.5,0.5,0.5] 1.5 1 {0,0.25,0.5,1} 0.5 1000",
                              "Ortho [(1,2,3),0.5,0.5,0.5,0.5] 3 4 {0,0.25,0.5,1} 1 2",
                              "Screen {0,0.25,0.5,1}",
                              "Clear 1 4279312947",
                              "EndView",
                              "EndTarget 2",
                          }));
  // Starting from 1 shows that the call writes zeros even when it returns false.
  uint32_t width = 1, height = 1;
  EXPECT_FALSE(renderer.GetTargetSize(&width, &height));  // EndTarget cleared them
  EXPECT_EQ(width, 0u);
  EXPECT_EQ(height, 0u);
}

TEST_F(RendererHandleTest, WhileReleasedFramesAndPresentsAreRefusedAndASecondReleaseDoesNothing) {
  test::RecordingRenderSteps steps;
  // From here the device release and restore steps go to the recorder, which can be told to fail
  // one by name.
  SetRenderServiceSteps(&steps);
  renderer.ReleaseDevice();
  renderer.ReleaseDevice();
  // Two releases leave one pair of steps, so the second call stopped before reaching them.
  EXPECT_EQ(steps.Names(), (std::vector<std::string>{"device release for reset", "state machine end"}));
  const uint64_t before = Executed();
  EXPECT_FALSE(renderer.BeginFrame());
  EXPECT_FALSE(renderer.Present(0));
  EXPECT_EQ(Executed(), before);
  EXPECT_TRUE(side.Lines().empty());

  // A failed restore must leave the handle released, so that the same call can be tried again and
  // succeed.
  steps.failing.insert("device restore");
  EXPECT_FALSE(renderer.RestoreDevice());
  EXPECT_TRUE(renderer.IsDeviceReleased());
  steps.failing.clear();
  EXPECT_TRUE(renderer.RestoreDevice());
  EXPECT_FALSE(renderer.IsDeviceReleased());
  EXPECT_TRUE(renderer.RestoreDevice());  // not released: true at once
  // The recorder is local to this test, so the pointer to it is withdrawn before it goes out of
  // scope.
  SetRenderServiceSteps(nullptr);

  renderer.SetTime(2.5);
  EXPECT_TRUE(renderer.BeginFrame());
  EXPECT_TRUE(renderer.EndFrame());
  // Present still returns true when it finds the device lost; the loss shows only through
  // IsDeviceLost().
  side.presentFindsLoss = true;
  EXPECT_TRUE(renderer.Present(3));
  EXPECT_TRUE(renderer.IsDeviceLost());
  EXPECT_EQ(side.Lines(), (std::vector<std::string>{"BeginFrame 2.5", "EndFrame", "Present 3"}));
  side.presentFindsLoss = false;
  // The lost state follows the latest present, so one that finds no loss clears it without a
  // release or restore.
  renderer.Present(0);
  EXPECT_FALSE(renderer.IsDeviceLost());
}

}  // namespace
}  // namespace qv
