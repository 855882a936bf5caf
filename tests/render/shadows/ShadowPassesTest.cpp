// The shadow passes of a view over the test world, through a recording device: which slots the
// cascades and lights clear and draw, the depth biases, the skipped cases, the records a frame
// leaves for the mask and the next frame, and the mask's pass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/shadows/ShadowMaskConstants.h"
#include "engine/render/shadows/ShadowPassDevice.h"
#include "engine/render/shadows/ShadowPasses.h"
#include "tests/render/shadows/ShadowTestWorld.h"

namespace qv {
namespace {

// Turns the passes' calls into log words, with slots, biases, batch counts and matrices also kept
// in lists of their own. It shares the sink that the casters are gathered into, so a draw can
// report how many batches were waiting.
class RecordingShadowDevice final : public IShadowPassDevice {
 public:
  explicit RecordingShadowDevice(test::RecordingBatchSink& sink) : sink_(sink) {}

  // Logged before the answer is given, so a refused bind still shows in the log.
  bool BindShadowMapLayout() override {
    log.push_back("bind 4");
    return bindShadow;
  }
  void ClearShadowSlot(uint32_t slot) override {
    log.push_back("clear " + std::to_string(slot));
    cleared.push_back(slot);
  }
  void SetDepthBias(float bias, float slope) override {
    char text[64];
    std::snprintf(text, sizeof text, "bias %g %g", bias, slope);
    log.push_back(text);
    // Skips the five characters of "bias " and keeps the two numbers. They are compared as %g
    // prints them, so 0.00001 has to be expected as 1e-05.
    biases.push_back(text + 5);
  }
  void DrawCasters(const Matrix4& matrix) override {
    // The count is read at the moment of the draw, so it is only right if the casters are still in
    // the sink; ClearCasters must come after.
    log.push_back("draw " + std::to_string(sink_.batches.size()));
    drawn.push_back(static_cast<uint32_t>(sink_.batches.size()));
    matrices.push_back(matrix);
  }
  // Leaves no log line, so traces do not show when the sink is emptied.
  void ClearCasters() override { sink_.batches.clear(); }
  void ForgetBinding() override { log.push_back("forget"); }
  bool BindMaskLayout() override {
    log.push_back("bind 5");
    return true;
  }
  void BeginMaskDraw() override { log.push_back("screen begin"); }
  void EndMaskDraw() override { log.push_back("screen end"); }
  void SetMaskConstants(const ShadowMaskConstants& constants, const Matrix4&, const Vec3&) override {
    log.push_back("mask constants");
    mask = constants;
  }
  void BindShadowMapTextures(bool bind) override { log.push_back(bind ? "textures" : "no textures"); }
  void DrawMask(bool single) override { log.push_back(single ? "mask single" : "mask"); }
  void BeginMarker(const char* name) override { log.push_back(std::string("[") + name); }
  void EndMarker() override { log.push_back("]"); }

  std::vector<std::string> log;
  std::vector<uint32_t> cleared;
  std::vector<uint32_t> drawn;
  std::vector<std::string> biases;
  std::vector<Matrix4> matrices;
  ShadowMaskConstants mask;
  bool bindShadow = true;

  void Reset() {
    log.clear();
    cleared.clear();
    drawn.clear();
    biases.clear();
    matrices.clear();
    // A test case may have switched this off, and it has to be back on before the next one.
    bindShadow = true;
  }

 private:
  test::RecordingBatchSink& sink_;
};

// Rules that give every light full intensity and a fade of 1 inside its fade distances' far end.
const ShadowLightRules kRules{
    [](const RenderSceneParams&, const CSceneLight&, const Vec3&) { return 1.0f; },
    [](uint32_t detail, const CSceneLight&, float) { return detail != 3; },
    [](uint32_t detail, const CSceneLight&) { return detail != 3; },
    [](float, float second, float distance) { return second <= 0.0f || distance < second ? 1.0f : 0.0f; },
};

class ShadowPassesTest : public test::ShadowWorldTest {
 protected:
  void SetUp() override {
    // ResetFrame copies pointers from the base fixture, such as the walker's, so the base has to
    // be set up first.
    test::ShadowWorldTest::SetUp();
    ResetFrame();
  }

  // A fresh frame: four cascades of a sun shining down, 16 slots of 256 texels, nothing recorded.
  void ResetFrame() {
    // Assigning fresh values drops whatever a case edited; the pointers into the fixture are then
    // set again because the new frame has lost them. The light table is not touched here, since
    // Run replaces it.
    scene_ = RenderSceneParams();
    frame_ = ShadowPassFrame();
    records_ = CascadeRecords();
    device_.Reset();
    scene_.outdoorLight.cascadeCount = 4;
    scene_.outdoorLight.shadowDistance = 100.0f;
    // The vector has length 2, so the tests run with a sun direction that is not normalised.
    scene_.outdoorLight.direction = {0.0f, -2.0f, 0.0f};
    scene_.outdoorLight.strength = 1.0f;
    scene_.outdoorLight.depthBias = 0.001f;
    frame_.scene = &scene_;
    frame_.view.sizeX = frame_.view.sizeY = 0.75f;
    frame_.viewNear = 1.0f;
    frame_.gatherView = &view_;
    frame_.walker = walker_.get();
    frame_.lists = &lists_;
    frame_.sink = &sink_;
    frame_.table = &table_;
    frame_.slotCount = 16;
    frame_.slotSize = 256;
    frame_.rules = kRules;
    frame_.device = &device_;
    frame_.records = &records_;
  }

  // The fixture owns the light through a unique_ptr, so the returned pointer stays valid when the
  // vector grows. With kRules giving full intensity, unitValue alone decides whether the light is
  // too weak for a slot.
  CSceneSpotProjector* Spot(const Vec3& position, float unitValue = 1.0f) {
    SceneSpotProjectorDescription d;
    d.placed = true;
    d.range = 100.0f;
    d.coneAngles[0] = d.coneAngles[1] = 0.6f;
    d.sectionShadowLevel = d.objectShadowLevel = 2;
    d.unitValue = unitValue;
    const float h = std::sqrt(0.5f);  // looking down
    d.transform = ScaledTransform(position, Quaternion{h, 0.0f, 0.0f, h}, 1.0f);
    spots_.push_back(std::make_unique<CSceneSpotProjector>(d));
    return spots_.back().get();
  }

  // A placed box light at `position` shining down: 4 x 4 wide, 100 long.
  CSceneDirectionalLight* Box(const Vec3& position) {
    SceneDirectionalLightDescription d;
    d.placed = true;
    d.boxSize = {2.0f, 2.0f, 100.0f};
    d.sectionShadowLevel = d.objectShadowLevel = 2;
    d.unitValue = 1.0f;
    const float h = std::sqrt(0.5f);
    d.transform = ScaledTransform(position, Quaternion{h, 0.0f, 0.0f, h}, 1.0f);
    boxes_.push_back(std::make_unique<CSceneDirectionalLight>(d));
    boxes_.back()->Relink();  // into the sections its box overlaps
    return boxes_.back().get();
  }

  // The table starts empty, so slots are handed out from 0 again, but records_ and the device's
  // log carry over: a second Run without ResetFrame sees the first one's distances. The mask comes
  // last because it reads the table and records that the cascades leave.
  void Run(std::vector<const CSceneLight*> lights = {}) {
    table_ = ShadowLightTable();
    RenderShadowCascadePasses(frame_, lights);
    RenderShadowMaskPass(frame_);
  }

  RenderSceneParams scene_;
  ShadowPassFrame frame_;
  VisibilityFrameLists lists_;
  test::RecordingBatchSink sink_;
  ShadowLightTable table_;
  CascadeRecords records_;
  // Holds a reference to sink_, which therefore has to be declared above it; frame_.sink points at
  // the same object.
  RecordingShadowDevice device_{sink_};
  std::vector<std::unique_ptr<CSceneSpotProjector>> spots_;
  std::vector<std::unique_ptr<CSceneDirectionalLight>> boxes_;
};

TEST_F(ShadowPassesTest, CascadesTakeTheirSlotsOrNone) {
  Mesh({0, 60, 10});  // above the first cascades
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing and get what they
    // edit as arguments.
    void (*edit)(ShadowPassFrame&, RenderSceneParams&, RecordingShadowDevice&);
    std::vector<uint32_t> cleared;
    std::vector<std::string> biases;
    uint32_t tableCount;
  };
  const auto none = [](ShadowPassFrame&, RenderSceneParams&, RecordingShadowDevice&) {};
  // The cascades share one bias, set before the first and put back to zero at the end, hence two
  // entries for any number of cascades. Without cascades only the reset is left, and with the
  // lights switched off not even that. When the set does not bind, the table still counts four
  // slots, because they are taken before the bind is tried.
  const Case cases[] = {
      {"four cascades", none, {0, 1, 2, 3}, {"0.001 1", "0 0"}, 4},
      {"seven become four",
       [](ShadowPassFrame&, RenderSceneParams& s, RecordingShadowDevice&) {
         s.outdoorLight.cascadeCount = 7;
       },
       {0, 1, 2, 3},
       {"0.001 1", "0 0"},
       4},
      {"three slots give three",
       [](ShadowPassFrame& f, RenderSceneParams& s, RecordingShadowDevice&) {
         f.slotCount = 3;
         s.outdoorLight.cascadeCount = 7;
       },
       {0, 1, 2},
       {"0.001 1", "0 0"},
       3},
      {"shadow distance at the near distance",
       [](ShadowPassFrame&, RenderSceneParams& s, RecordingShadowDevice&) {
         s.outdoorLight.shadowDistance = 1.0f;
       },
       {},
       {"0 0"},
       0},
      {"too weak",
       [](ShadowPassFrame&, RenderSceneParams& s, RecordingShadowDevice&) {
         s.outdoorLight.strength = 0.005f;
       },
       {},
       {"0 0"},
       0},
      {"the lights switch off",
       [](ShadowPassFrame& f, RenderSceneParams&, RecordingShadowDevice&) { f.switches.lights = false; },
       {},
       {},
       0},
      {"a set that does not bind: slots taken, nothing drawn",
       [](ShadowPassFrame&, RenderSceneParams&, RecordingShadowDevice& d) { d.bindShadow = false; },
       {},
       {"0.001 1", "0 0"},
       4},
  };
  for (const Case& c : cases) {
    // Must come before the edit, or the previous case's changes would still be in the scene, frame
    // and device.
    ResetFrame();
    c.edit(frame_, scene_, device_);
    Run();
    EXPECT_EQ(device_.cleared, c.cleared) << c.what;
    EXPECT_EQ(device_.biases, c.biases) << c.what;
    EXPECT_EQ(table_.count, c.tableCount) << c.what;
    // "bind 5" is logged only by the mask layout's bind, so finding it shows that the mask pass
    // ran.
    const bool masked = std::find(device_.log.begin(), device_.log.end(), "bind 5") != device_.log.end();
    EXPECT_EQ(masked, c.tableCount != 0) << c.what << ": the mask follows the cascades";
    // Nothing is drawn when no slot is cleared, and the first entry of an empty list must not be
    // read.
    if (!c.cleared.empty())
      EXPECT_GT(device_.drawn[0], 0u) << c.what << ": the first cascade draws its caster";
  }
}

TEST_F(ShadowPassesTest, OneCascadeTrace) {
  scene_.outdoorLight.cascadeCount = 1;
  Run();
  std::string trace;
  for (const std::string& line : device_.log) trace += line + "; ";
  // No mesh is added here, so the 3 counts section parts alone. The bias lines stand outside the
  // cascade's marker because they are set around the whole group of cascades.
  EXPECT_EQ(
      trace,
      "bias 0.001 1; [Shadows.Cascade0; bind 4; clear 0; draw 3; forget; ]; bias 0 0; [Shadows.Mask; bind 5; "
      "screen begin; mask constants; textures; mask single; no textures; screen end; forget; ]; ")
      << "the three shadow parts above the view cast";
  EXPECT_TRUE(device_.mask.singleCascade);
}

TEST_F(ShadowPassesTest, RecordsCarryTheStartIntoTheNextFrame) {
  Run();
  // Entries 1 to 4: the cascades' far ends; 5: the last slice's farthest corner.
  EXPECT_FLOAT_EQ(records_.distances[4], 100.0f);
  // The farthest corner lies 100 forward and 75 to each side: 100 x sqrt(1 + 2 x 0.5625) is about
  // 145.8, so this entry is larger than the shadow distance.
  const float corner = 100.0f * std::sqrt(1.0f + 2.0f * 0.75f * 0.75f);
  EXPECT_NEAR(records_.distances[5], corner, 1e-3f);
  EXPECT_LT(records_.distances[1], records_.distances[2]);
  // Kept now because the second Run overwrites the records.
  const float firstFrameSplit = records_.distances[1];
  Run();
  // The near distance (1) is below the carried start (100): the range moves up by 99 for the split.
  float expected[5];
  // Five entries are needed for four cascades, the near end and four far ends. The last argument
  // is the start carried over from the first frame, 100, which is the only input that differs
  // between the two runs.
  ComputeCascadeSplits(expected, 4, scene_.outdoorLight.splitBlend, 1.0f, 100.0f, 100.0f);
  EXPECT_FLOAT_EQ(records_.distances[1], expected[1]);
  EXPECT_NE(records_.distances[1], firstFrameSplit);
  // The mask reads the records: the fade from entry c + 1.
  EXPECT_NEAR(device_.mask.falloff.y, -10.0f, 1e-3f);
}

TEST_F(ShadowPassesTest, LightsTakeTheSlotsThatAreLeft) {
  // Lets the lights find this section and its casters; the last line of the test takes the flag
  // off again.
  data_->GetSection(0).flags |= kSectionInFrame;
  Mesh({0, 10, 10});  // beneath the spots
  // Four cascades take slots 0 to 3, which leaves 4, 5 and 6 for seven lights.
  frame_.slotCount = 7;
  const CSceneLight* box = Box({0, 40, 10});
  const CSceneLight* emptyBox = Box({200, 40, 200});  // nothing beneath it
  const CSceneLight* first = Spot({0, 40, 10});
  const CSceneLight* weak = Spot({1, 40, 10}, 0.005f);
  const CSceneLight* outside = Spot({0, 40, 900});
  const CSceneLight* second = Spot({-1, 40, 10});
  const CSceneLight* third = Spot({2, 40, 10});
  // The order of the list decides who gets a slot. The box takes 4, the first spot 5 and the
  // second 6; the empty box, the weak spot and the one outside are passed over without using one
  // up, so only the third spot finds the map full.
  Run({box, emptyBox, first, weak, outside, second, third});
  EXPECT_EQ(device_.cleared, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(FindShadowSlot(table_, box), 4);
  EXPECT_EQ(FindShadowSlot(table_, emptyBox), -1) << "no casters in its box";
  EXPECT_EQ(FindShadowSlot(table_, first), 5);
  EXPECT_EQ(FindShadowSlot(table_, second), 6);
  EXPECT_EQ(FindShadowSlot(table_, weak), -1) << "a weight under 0.01";
  EXPECT_EQ(FindShadowSlot(table_, outside), -1) << "in no section: no casters";
  EXPECT_EQ(FindShadowSlot(table_, third), -1) << "no slot left";
  // The bias is back at zero after the last light, so later draws are not offset in depth.
  EXPECT_EQ(device_.biases.back(), "0 0");
  EXPECT_NE(std::find(device_.biases.begin(), device_.biases.end(), "1e-05 1"), device_.biases.end());
  EXPECT_NE(std::find(device_.biases.begin(), device_.biases.end(), "0.001 1"), device_.biases.end());
  data_->GetSection(0).flags &= static_cast<uint8_t>(~kSectionInFrame);
}

}  // namespace
}  // namespace qv
