// Each effect's passes in order, as (material, target, size, technique), for the settings and set
// flags that choose them; and every effect leaves the view's target bound as it found it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/render/post/PostFixture.h"

namespace qv {
namespace {

using test::PostTest;
using Lines = std::vector<std::string>;

// Drives the ambient occlusion pair and the post chain against a recording back end, then compares
// the record with hand-written lines of text. A test makes a view with MakeView, whose flags
// choose the effect target groups, puts switches or settings into params, calls the effect, and
// reads backend.draws for the passes or backend.log for binds, resolves and restores too. The
// expected text assumes a 64x32 view, so a quarter-size target reads 16x8. Cases in one loop share
// params, view and backend, so a case has to reset whatever an earlier one could leave behind.
constexpr uint32_t kAo = target_flags::kAmbientOcclusion;
constexpr uint32_t kBloom = target_flags::kBloom;
constexpr uint32_t kVelocity = target_flags::kVelocity;

// The downscale must stay first: other cases take kOcclusion[0] alone as the expected result when
// the rest of the effect is off.
const Lines kOcclusion = {
    "depth_downscale.mat -> aoDepth 16x8 t0", "SSAO_Prototype_2.mat -> ao0 16x8 t0",
    "SSAO_blurhorizontal.mat -> ao1 16x8 t0", "SSAO_blurvertical.mat -> ao2 16x8 t0",
    "SSAO_blend.mat -> view 64x32 t0",
};

// The three levels are a quarter, a sixteenth and a sixty-fourth of the view: 16x8, 4x2, and 1x1,
// where 32 / 64 would give 0 and is raised to 1. A level's two blurs go to its b target and back
// to a.
Lines BloomLines(bool radial) {
  Lines lines = {
      "bloom_decodeanddownsample.mat -> bloom0a 16x8 t0",
      "bloom_downsample.mat -> bloom1a 4x2 t0",
      "bloom_downsample.mat -> bloom2a 1x1 t0",
  };
  // The radial passes belong after the last downsample and before the first blur, so they are
  // inserted in the middle rather than appended to a finished list.
  if (radial) {
    lines.insert(lines.end(),
                 {"radialblur_filter.mat -> radiala 16x8 t0", "radialblur_blur.mat -> radialb 16x8 t0",
                  "radialblur_blurhorizontal.mat -> radiala 16x8 t0",
                  "radialblur_blurvertical.mat -> radialb 16x8 t0"});
  }
  lines.insert(lines.end(), {
                                "bloom_blurhorizontal.mat -> bloom0b 16x8 t0",
                                "bloom_blurvertical.mat -> bloom0a 16x8 t0",
                                "bloom_blurhorizontal.mat -> bloom1b 4x2 t0",
                                "bloom_blurvertical.mat -> bloom1a 4x2 t0",
                                "bloom_blurhorizontal.mat -> bloom2b 1x1 t0",
                                "bloom_blurvertical.mat -> bloom2a 1x1 t0",
                                "bloom_combine.mat -> bloom0b 16x8 t0",
                                "bloom_blend.mat -> view 64x32 t0",
                            });
  return lines;
}

// The passes before the last draw into bloom and radial blur targets, which is why the cases that
// expect these lines set kBloom as well as kAo. The technique argument changes the last pass
// alone; the three gaussian blurs keep their own 0, 1 and 2.
Lines DepthOfFieldLines(uint32_t technique) {
  return {
      "dof_colordownsample.mat -> bloom0b 16x8 t0",
      "dof_nearcircleofconfusion.mat -> bloom0b 16x8 t0",
      "dof_gaussianblur.mat -> bloom0a 16x8 t0",
      "dof_gaussianblur.mat -> radialb 16x8 t1",
      "dof_gaussianblur.mat -> radiala 16x8 t2",
      "dof_applydepthoffield.mat -> view 64x32 t" + std::to_string(technique),
  };
}

// The flags go to MakeView and the settings function then edits freshly reset params. An empty
// expected list means that the effect must not draw at all.
struct SequenceCase {
  const char* name;
  uint32_t flags;
  std::function<void(RenderSceneParams&)> settings;
  // Runs the effect: the occlusion pair, or the post chain.
  bool occlusion;
  Lines expected;
};

void BloomOn(RenderSceneParams& params, bool radial) {
  BloomSettings bloom;
  bloom.enable = true;
  bloom.radialBlur = radial;
  WriteBloomSettings(params, bloom);
  SetBloomConstants(params);
}

TEST_F(PostTest, EachEffectDrawsItsPassesInOrderAndBindsTheViewBack) {
  // Effects are tried with their setting on but their flag missing, and the reverse, to show that
  // both are needed. Object motion differs: it draws with kAo alone, so it does not depend on the
  // velocity flag.
  const SequenceCase cases[] = {
      {"occlusion", kAo, [](RenderSceneParams& p) { p.switches[3] = 1; }, true, kOcclusion},
      {"occlusion switch off: the downscale only", kAo, [](RenderSceneParams&) {}, true, {kOcclusion[0]}},
      {"occlusion without its set flag", kBloom, [](RenderSceneParams& p) { p.switches[3] = 1; }, true, {}},
      {"bloom", kBloom, [](RenderSceneParams& p) { BloomOn(p, false); }, false, BloomLines(false)},
      {"bloom with radial blur", kBloom, [](RenderSceneParams& p) { BloomOn(p, true); }, false,
       BloomLines(true)},
      {"bloom without its set flag", kAo, [](RenderSceneParams& p) { BloomOn(p, true); }, false, {}},
      {"object motion: the velocity slot",
       kAo,
       [](RenderSceneParams& p) { p.switches[2] = 1; },
       false,
       {"(velocity) -> view 64x32 t2"}},
      {"vignette alone: depth of field, technique 1", kAo | kBloom,
       [](RenderSceneParams& p) {
         // Depth of field itself stays unset here, yet its whole sequence is expected: the
         // vignette is drawn by the same last pass, under technique 1.
         VignetteSettings vignette;
         vignette.enable = true;
         WriteVignetteSettings(p, vignette);
       },
       false, DepthOfFieldLines(1)},
      {"depth of field alone: technique 0", kAo | kBloom,
       [](RenderSceneParams& p) {
         DepthOfFieldSettings dof;
         dof.enable = true;
         WriteDepthOfFieldSettings(p, dof);
       },
       false, DepthOfFieldLines(0)},
      {"depth of field without the occlusion group",
       kBloom | kVelocity,
       [](RenderSceneParams& p) {
         // The setting enabled here is the box blur's. The set has kBloom and kVelocity but no
         // kAo, and that must be enough to keep the sequence from drawing.
         BoxBlurSettings box;
         box.enable = true;
         WriteBoxBlurSettings(p, box);
       },
       false,
       {}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    params = RenderSceneParams{};
    // Both switches are cleared by hand so that a case turns on just what it names, whatever a
    // default RenderSceneParams holds.
    params.switches[2] = 0;
    params.switches[3] = 0;
    backend.draws.clear();
    // Labels are keyed by the set's address, so entries for the previous case's sets must not
    // survive into a new view.
    backend.labels.clear();
    MakeView(c.flags);
    c.settings(params);
    if (c.occlusion) {
      ComputeAmbientOcclusion(View());
      ApplyAmbientOcclusion(View());
    } else {
      RenderPostChain(View());
    }
    EXPECT_EQ(backend.DrawLines(), c.expected);
    EXPECT_EQ(backend.Label(backend.bound), "view");
    // Markers and their ends are not cleared between cases, so this compares running totals; a
    // marker left open by one case also fails the cases after it.
    EXPECT_EQ(backend.markers.size(), backend.markerEnds) << "every marker is closed";
  }
}

// The occlusion switch is on, so the console variable is the one thing holding back the passes
// after the downscale.
TEST_F(PostTest, OcclusionOffByConsoleVariableRunsOnlyTheDownscale) {
  MakeView(kAo);
  params.switches[3] = 1;
  GetAmbientOcclusionConsoleVar().Set(false);
  ComputeAmbientOcclusion(View());
  ApplyAmbientOcclusion(View());
  EXPECT_EQ(backend.DrawLines(), Lines{kOcclusion[0]});
  // The downscale reads the view set's depth through its frame maps, bound after the depth
  // target, and forgets its binding rather than resolving.
  const Lines expected = {"save view",       "bind aoDepth layout 6 clear 2",
                          "frame maps view", "draw " + kOcclusion[0],
                          "forget",          "clear frame maps",
                          "restore view"};
  // The comparison covers the entire log, so it also shows that ApplyAmbientOcclusion saved, bound
  // and restored nothing. Markers are not written to the log and need no entry.
  EXPECT_EQ(backend.log, expected);
}

// Comparing the log as well as the draws shows that the chain does not even save or bind a target
// when no effect is on.
TEST_F(PostTest, WithoutBloomTheChainCopiesTheViewToTheLastFrame) {
  MakeView(kBloom);  // the flag without the enable byte
  RenderPostChain(View());
  EXPECT_TRUE(backend.draws.empty());
  EXPECT_EQ(backend.log, Lines{"copy to last frame"});
}

TEST_F(PostTest, NothingRunsOutsideAFrame) {
  MakeView(kAo | kBloom | kVelocity);
  BloomOn(params, true);
  params.switches[2] = 1;
  // Bloom and object motion are both ready to draw, so the state is what stops them. The log must
  // be empty, which rules out the copy to the last frame as well.
  backend.state = RenderMachineState::kDeviceReady;
  RenderPostChain(View());
  EXPECT_TRUE(backend.log.empty());
}

TEST_F(PostTest, RadialBlurOffLeavesItsTargetClearedAndResolved) {
  MakeView(kBloom);
  BloomOn(params, false);
  RenderPostChain(View());
  const auto at = std::find(backend.log.begin(), backend.log.end(), "bind radialb layout 0 clear 1");
  ASSERT_NE(at, backend.log.end());
  // A draw would be logged between the two lines, so a resolve right after the bind proves that
  // the target holds its cleared contents.
  EXPECT_EQ(*(at + 1), "resolve 0");
}

// A refused bind leaves the view bound in the recorder. A pass that ignored the refusal would
// therefore show up as an extra draw line ending in "view 64x32".
TEST_F(PostTest, ARefusedBindSkipsItsPassButTheEffectStillBindsTheViewBack) {
  MakeView(kBloom);
  BloomOn(params, false);
  backend.refuseBinds = true;
  RenderPostChain(View());
  // Only the blend, which draws over the bound view without a bind of its own.
  EXPECT_EQ(backend.DrawLines(), Lines{"bloom_blend.mat -> view 64x32 t0"});
}

// Camera and object motion together give technique 1, object alone 2 and camera alone 3. In an
// orthographic view the camera's part drops out, so both switches on gives 2, not 1.
TEST_F(PostTest, VelocityTechniqueFollowsTheMotionSwitchesTheSetAndTheViewMode) {
  struct Case {
    uint32_t flags;
    bool camera;
    bool object;
    ViewMode mode;
    const char* expected;  // the draw, or "" for none
  };
  const Case cases[] = {
      {kVelocity, true, true, ViewMode::kPerspective, "(velocity) -> view 64x32 t1"},
      {kVelocity, true, false, ViewMode::kPerspective, "(velocity) -> view 64x32 t3"},
      {kVelocity, false, true, ViewMode::kPerspective, "(velocity) -> view 64x32 t2"},
      {kVelocity, false, false, ViewMode::kPerspective, ""},
      // The camera switch counts only with the set's velocity flag and in a perspective view.
      {kBloom, true, false, ViewMode::kPerspective, ""},
      {kVelocity, true, false, ViewMode::kOrthographic, ""},
      {kVelocity, true, true, ViewMode::kOrthographic, "(velocity) -> view 64x32 t2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " camera " << c.camera << " object " << c.object);
    backend.draws.clear();
    MakeView(c.flags);
    // 0x100 is nonzero as a whole, so code that tested the full value would take the camera as on
    // in the off cases.
    params.cameraMotionBlur = c.camera ? 0x101u : 0x100u;  // only the low byte counts
    params.switches[2] = c.object ? 1 : 0;
    view.mode = c.mode;
    RenderPostChain(View());
    // No draw must become an empty list; Lines{""} would be a list of one empty string and never
    // match.
    EXPECT_EQ(backend.DrawLines(), c.expected[0] != '\0' ? Lines{c.expected} : Lines{});
  }
}

TEST_F(PostTest, VelocityBufferSizesCarryTheirInverses) {
  MakeView(kVelocity);
  params.switches[2] = 1;
  RenderPostChain(View());
  const test::RecordedDraw* draw = backend.FindDraw(PostMaterial::kVelocity);
  ASSERT_NE(draw, nullptr);
  // 64 and 32 are powers of two, so their inverses are exact floats and can be compared without a
  // tolerance.
  const std::vector<float> expected = {64.0f, 32.0f, 1.0f / 64.0f, 1.0f / 32.0f};
  EXPECT_EQ(draw->Value("k_vScreenBufferSize"), expected);
  EXPECT_EQ(draw->Value("k_vVelocityBufferSize"), expected);
  EXPECT_EQ(draw->Value("k_fSampleScale"), std::vector<float>{1.0f});
}

}  // namespace
}  // namespace qv
