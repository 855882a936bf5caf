// The draw-primitive brackets on the null device: nothing opens outside a view, depth modes, the
// effect a push selects, the texture planes a pop clears, and the global constants Begin writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/resource/core/ResourceCore.h"
#include "tests/render/drawprim/DrawPrimNullFixture.h"

namespace qv::test {
namespace {

using devicekit::RenderState;
using devicekit::null::CallKind;
namespace constants = shader_constants;

IDeviceTexture* TextureValue(const CGlobalShaderConstant& constant) {
  IDeviceTexture* texture = nullptr;
  std::memcpy(&texture, constant.GetValue(), sizeof texture);
  return texture;
}

TEST_F(DrawPrimNullTest, OutsideAViewNothingDrawsAndNoStateStaysPushed) {
  const std::vector<DrawPrimVertex> quads = Quads(2);
  for (const RenderMachineState state :
       {RenderMachineState::kTargetBound, RenderMachineState::kInFrame, RenderMachineState::kDeviceReady}) {
    SCOPED_TRACE(static_cast<uint32_t>(state));
    scene.DropTo(state);
    TakeLog();
    handle.PushState();
    handle.DrawQuads(quads.data(), 2);
    handle.DrawLines(quads.data(), 4);
    handle.DrawTexturedTriangles(quads.data(), 2);
    handle.Begin();
    EXPECT_EQ(scene.Renderer().GetPushCount(), 0u);
    EXPECT_EQ(scene.Renderer().GetBeginCount(), 0u);
    EXPECT_TRUE(Draws(TakeLog()).empty());

    // The refused brackets stay closed: their leaves inside a view restore nothing.
    scene.Reach(RenderMachineState::kViewSet);
    TakeLog();
    handle.PopState();
    handle.End();
    EXPECT_TRUE(CallsOf(TakeLog(), CallKind::SetRenderState).empty());
  }
  // Inside the view the same draw draws.
  handle.DrawQuads(quads.data(), 2);
  EXPECT_EQ(Draws(TakeLog()).size(), 1u);
}

TEST_F(DrawPrimNullTest, DepthModesSetTheTestAndWriteWhileABracketIsOpen) {
  struct Case {
    uint32_t mode;
    uint32_t zEnable;
    uint32_t zWrite;
  };
  // Before each bracket: ZEnable 2, ZWriteEnable 1, which no depth mode sets together.
  const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}, {4, 2, 1}, {0x103, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    device->SetRenderState(RenderState::ZEnable, 2);
    device->SetRenderState(RenderState::ZWriteEnable, 1);
    handle.SetDepthMode(c.mode);
    for (const bool begin : {false, true}) {
      begin ? handle.Begin() : handle.PushState();
      EXPECT_EQ(RenderState(RenderState::ZEnable), c.zEnable);
      EXPECT_EQ(RenderState(RenderState::ZWriteEnable), c.zWrite);
      EXPECT_EQ(RenderState(RenderState::CullMode), devicekit::cull::kNone);
      EXPECT_EQ(RenderState(RenderState::FillMode), devicekit::fill::kSolid);
      // The push's no-blend effect turns blending off again for its pass.
      EXPECT_EQ(RenderState(RenderState::AlphaBlendEnable), begin ? 1u : 0u);
      begin ? handle.End() : handle.PopState();
      EXPECT_EQ(RenderState(RenderState::ZEnable), 2u);
      EXPECT_EQ(RenderState(RenderState::ZWriteEnable), 1u);
    }
  }
  // A value above a byte is kept as 255, never as the mode its low byte names.
  EXPECT_EQ(handle.GetDepthMode(), 255u);
  // A change while pushed applies at once.
  handle.SetDepthMode(0);
  handle.PushState();
  handle.SetDepthMode(3);
  EXPECT_EQ(RenderState(RenderState::ZEnable), 1u);
  EXPECT_EQ(RenderState(RenderState::ZWriteEnable), 1u);
  handle.PopState();
}

TEST_F(DrawPrimNullTest, BracketsNestButNeverOpenTogether) {
  handle.PushState();
  handle.PushState();
  handle.Begin();
  EXPECT_EQ(scene.Renderer().GetPushCount(), 2u);
  EXPECT_EQ(scene.Renderer().GetBeginCount(), 0u);
  handle.PopState();
  EXPECT_NE(scene.Renderer().GetCurrentEffect(), nullptr);
  handle.PopState();
  EXPECT_EQ(scene.Renderer().GetCurrentEffect(), nullptr);
  EXPECT_EQ(GetActiveEffect(), nullptr);
  handle.PopState();  // one too many: nothing
  EXPECT_EQ(scene.Renderer().GetPushCount(), 0u);
  handle.Begin();
  handle.PushState();
  EXPECT_EQ(scene.Renderer().GetBeginCount(), 1u);
  EXPECT_EQ(scene.Renderer().GetPushCount(), 0u);
  handle.End();
}

TEST_F(DrawPrimNullTest, SpaceSelectsTheDrawTransform) {
  const CViewState& view = GetRenderStateMachine().GetView();
  // A screen view of the whole 256 x 256 set: pixels to clip space.
  const float pixelToClip[16] = {1.0f / 128, 0, 0, -1, 0, -1.0f / 128, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
  handle.SetSpace(kDrawPrimSpacePixels);
  handle.PushState();
  EXPECT_EQ(std::memcmp(constants::k_mDrawPrimToClip.GetValue(), pixelToClip, sizeof pixelToClip), 0);
  handle.SetSpace(kDrawPrimSpaceWorld);
  EXPECT_EQ(std::memcmp(constants::k_mDrawPrimToClip.GetValue(), &view.worldToClip, 64), 0);
  // Any other space leaves the transform as it was.
  handle.SetSpace(7);
  EXPECT_EQ(std::memcmp(constants::k_mDrawPrimToClip.GetValue(), &view.worldToClip, 64), 0);
  EXPECT_EQ(handle.GetSpace(), 7u);
  handle.PopState();
}

TEST_F(DrawPrimNullTest, PopStateClearsThePlanes) {
  DeviceTextureHolder holder(device);
  devicekit::ITexture* texture = holder.Get();
  FakeInterfaceTexture image(texture);
  handle.SetInterfaceTexture(&image);
  EXPECT_EQ(image.Count(), 2);
  EXPECT_EQ(scene.Renderer().GetPlaneCount(), 1u);
  EXPECT_EQ(scene.Renderer().GetPlane(0).GetKind(), CParameterValue::kDynamicTexture);

  handle.PushState();
  EXPECT_EQ(TextureValue(constants::tDrawPrimTexture), texture);
  const std::vector<DrawPrimVertex> quad = Quads(1);
  handle.DrawTexturedQuads(quad.data(), 1);
  EXPECT_EQ(BoundTexture(0), texture) << "the textured draw samples the plane";
  handle.PopState();

  EXPECT_EQ(scene.Renderer().GetPlane(0).GetKind(), CParameterValue::kNone);
  EXPECT_EQ(image.Count(), 1) << "the plane's reference is given back";
  for (const CGlobalShaderConstant* plane :
       {static_cast<const CGlobalShaderConstant*>(&constants::tDrawPrimTexture),
        static_cast<const CGlobalShaderConstant*>(&constants::tDrawPrimVideoBPlane),
        static_cast<const CGlobalShaderConstant*>(&constants::tDrawPrimVideoRPlane),
        static_cast<const CGlobalShaderConstant*>(&constants::tDrawPrimVideoYPlane)}) {
    EXPECT_EQ(TextureValue(*plane), nullptr) << plane->GetName();
  }
  // The next push binds no texture until one is set again.
  handle.PushState();
  EXPECT_EQ(TextureValue(constants::tDrawPrimTexture), nullptr);
  handle.PopState();
}

// A draw refused outside a view gives the planes set for it back, as its pop would have: the
// renderer lives as long as the process, so a plane kept would hold the texture (and a texture
// resource's handle) past the resource manager's end.
TEST_F(DrawPrimNullTest, ADrawRefusedOutsideAViewGivesItsPlanesBack) {
  DeviceTextureHolder holder(device);
  FakeInterfaceTexture image(holder.Get());
  const std::vector<DrawPrimVertex> vertices = Quads(1);
  struct Case {
    const char* name;
    void (IRenderDrawPrim::*draw)(const DrawPrimVertex*, uint32_t);
    uint32_t count;
  };
  const Case cases[] = {
      {"textured quads", &IRenderDrawPrim::DrawTexturedQuads, 1},
      {"textured triangles", &IRenderDrawPrim::DrawTexturedTriangles, 1},
      {"plain quads", &IRenderDrawPrim::DrawQuads, 1},
      {"lines", &IRenderDrawPrim::DrawLines, 2},
  };
  for (const RenderMachineState state : {RenderMachineState::kTargetBound, RenderMachineState::kDeviceReady}) {
    scene.DropTo(state);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      handle.PushState();  // refused too: the draw's own push is the outermost
      handle.SetInterfaceTexture(&image);
      ASSERT_EQ(image.Count(), 2);
      (handle.*c.draw)(vertices.data(), c.count);
      EXPECT_EQ(image.Count(), 1) << "the plane's reference is given back";
      EXPECT_EQ(scene.Renderer().GetPlane(0).GetKind(), CParameterValue::kNone);
      handle.PopState();
    }
    scene.Reach(RenderMachineState::kViewSet);
  }
}

TEST_F(DrawPrimNullTest, TextureSettersReplaceEveryPlane) {
  FakeMovie movie;
  FakeTargetSet set;
  handle.SetVideoTexture(&movie);
  EXPECT_EQ(scene.Renderer().GetPlaneCount(), 3u);
  for (uint16_t plane = 0; plane < 3; ++plane) {
    EXPECT_EQ(scene.Renderer().GetPlane(plane).GetKind(), CParameterValue::kMoviePlane);
    EXPECT_EQ(scene.Renderer().GetPlane(plane).GetIndex(), plane);
  }
  EXPECT_EQ(movie.Count(), 4);
  handle.SetTargetTexture(&set);
  EXPECT_EQ(movie.Count(), 1);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(scene.Renderer().GetPlaneCount(), 1u);
  EXPECT_EQ(scene.Renderer().GetPlane(0).GetKind(), CParameterValue::kTargetTexture);
  EXPECT_EQ(scene.Renderer().GetPlane(1).GetKind(), CParameterValue::kNone);
  handle.ClearTexture();
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(scene.Renderer().GetPlane(0).GetKind(), CParameterValue::kNone);
}

TEST_F(DrawPrimNullTest, BeginWritesTheMaterialConstants) {
  scene.DropTo(RenderMachineState::kTargetBound);
  // A camera at (1, 2, 3) turned a quarter turn about y: its forward axis is +x.
  const float half = std::sqrt(0.5f);
  const RigidTransform camera({1, 2, 3}, Quaternion{0, half, 0, half});
  ASSERT_TRUE(GetRenderStateMachine().SetView(camera, ViewPair{1, 1}, ViewPair{}, PixelRect{0, 0, 256, 256},
                                              ViewMode::kPerspective, 0.5f, 100.0f));
  handle.Begin();

  struct Expected {
    const CGlobalShaderConstant* constant;
    std::vector<float> values;
    float tolerance;
  };
  const std::vector<float> identity4x3 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const std::vector<float> white = {1, 1, 1, 1};
  std::vector<float> cube;
  for (int i = 0; i < 6; ++i) cube.insert(cube.end(), white.begin(), white.end());
  const Expected expected[] = {
      {&constants::k_mObjectToWorld, identity4x3, 0.0f},
      {&constants::k_mObjectToView, identity4x3, 0.0f},
      // The 256 x 256 view's pixel-to-clip rows, then (0, 0, 0, 1).
      {&constants::k_mObjectToClip, {1.0f / 128, 0, 0, -1, 0, -1.0f / 128, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0f},
      {&constants::k_vObjectSpaceEyePos, {1, 2, 3}, 0.0f},
      // World to view: the inverse rotation (rows are the camera's axes) and -R^T p.
      {&constants::k_mWorldToView, {0, 0, -1, 3, 0, 1, 0, -2, 1, 0, 0, -1}, 1e-6f},
      {&constants::k_vWorldSpaceCameraDir, {1, 0, 0}, 1e-6f},
      {&constants::k_vObjectLightColor, white, 0.0f},
      {&constants::k_vObjectColor, white, 0.0f},
      {&constants::k_vTranslucentLightCube, cube, 0.0f},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.constant->GetName());
    // No effect is active: each value waits, whole, for the first effect that uses it.
    EXPECT_EQ(e.constant->GetPendingSize(), e.values.size() * sizeof(float));
    ASSERT_EQ(e.constant->GetValueSize(), e.values.size() * sizeof(float));
    const auto* values = static_cast<const float*>(e.constant->GetValue());
    for (size_t i = 0; i < e.values.size(); ++i) EXPECT_NEAR(values[i], e.values[i], e.tolerance) << i;
  }
  EXPECT_EQ(constants::k_vTranslucentLightCube.GetPendingSize(), 96u);
  handle.End();
}

TEST_F(DrawPrimNullTest, AStopWithAPushLeftOpenEndsTheEffectBeforeItUnloads) {
  handle.PushState();
  ASSERT_NE(scene.Renderer().GetCurrentEffect(), nullptr);
  // The stop releases the system resources and runs an unload pass before the draw primitives'
  // step: nobody holds the effects any more, yet the open push still uses one.
  GetSystemResources().Release();
  scene.Effects().Unlock();
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
  GetStandInRenderServiceSteps().ReleaseDrawPrimitives();
  EXPECT_EQ(scene.Renderer().GetPushCount(), 0u);
  EXPECT_EQ(scene.Renderer().GetCurrentEffect(), nullptr);
  EXPECT_EQ(GetActiveEffect(), nullptr);
  EXPECT_EQ(RenderState(RenderState::CullMode), devicekit::cull::kCcw) << "the saved states are back";
  const uint32_t effects = GetShaderEffectPool().GetEffectCount();
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
  EXPECT_LT(GetShaderEffectPool().GetEffectCount(), effects) << "the effect unloads once its use ended";
}

// The no-blend effect with a second pass: primitive draws use only effects of one pass.
class DrawPrimTwoPassTest : public DrawPrimNullTest {
 protected:
  std::map<uint32_t, tools::EffectPayloadDescription> ReplacedEffects() override {
    tools::EffectPayloadDescription payload = CompileDrawPrimEffectSource("DrawPrimModulateNoBlend.fx");
    tools::PayloadPass second = payload.techniques.at(0).passes.at(0);
    second.name = "P1";
    payload.techniques.at(0).passes.push_back(second);
    return {{0, payload}};
  }
};

TEST_F(DrawPrimTwoPassTest, AnEffectWithTwoPassesIsNotUsedByPrimitiveDraws) {
  const std::vector<DrawPrimVertex> quad = Quads(1);
  struct Case {
    uint32_t effect;
    bool used;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{9, false}}) {
    SCOPED_TRACE(c.effect);
    handle.SetEffect(c.effect);
    EXPECT_EQ(handle.GetEffect(), c.effect);
    handle.PushState();
    EXPECT_EQ(scene.Renderer().GetCurrentEffect() != nullptr, c.used);
    EXPECT_EQ(GetActiveEffect() != nullptr, c.used) << "a refused effect is ended again";
    TakeLog();
    handle.DrawQuads(quad.data(), 1);
    EXPECT_EQ(Draws(TakeLog()).size(), c.used ? 1u : 0u);
    handle.PopState();
  }
  // A change while pushed leaves the old effect and selects the new one.
  handle.SetEffect(1);
  handle.PushState();
  CShaderEffect* additive = scene.Renderer().GetCurrentEffect();
  handle.SetEffect(2);
  EXPECT_NE(scene.Renderer().GetCurrentEffect(), additive);
  EXPECT_EQ(GetActiveEffect(), scene.Renderer().GetCurrentEffect());
  handle.PopState();
  EXPECT_EQ(GetActiveEffect(), nullptr);
}

// The device is released (or the renderer stops) while the game has a push and a begin open in
// the view: the brackets close with the view, and after the restore a draw outside a view draws
// nothing and the late pop and end restore nothing.
TEST_F(DrawPrimNullTest, ADeviceEndInsideOpenBracketsClosesThem) {
  const std::vector<DrawPrimVertex> quads = Quads(2);
  IRenderServiceSteps& steps = GetStandInRenderServiceSteps();
  for (const bool push : {true, false}) {
    SCOPED_TRACE(push ? "push" : "begin");
    scene.Reach(RenderMachineState::kViewSet);
    if (push) handle.PushState();
    else handle.Begin();
    ASSERT_EQ(scene.Renderer().GetPushCount() + scene.Renderer().GetBeginCount(), 1u);
    steps.EndStateMachineDevice();
    EXPECT_EQ(GetRenderStateMachine().GetState(), RenderMachineState::kIdle);
    EXPECT_EQ(scene.Renderer().GetPushCount(), 0u);
    EXPECT_EQ(scene.Renderer().GetBeginCount(), 0u);
    EXPECT_EQ(scene.Renderer().GetCurrentEffect(), nullptr);
    EXPECT_EQ(GetActiveEffect(), nullptr);
    ASSERT_TRUE(steps.BeginStateMachineDevice(false));
    TakeLog();
    handle.DrawQuads(quads.data(), 2);
    EXPECT_TRUE(Draws(TakeLog()).empty()) << "no view is set";
    if (push) handle.PopState();
    else handle.End();
    EXPECT_TRUE(CallsOf(TakeLog(), CallKind::SetRenderState).empty());
  }
}

}  // namespace
}  // namespace qv::test
