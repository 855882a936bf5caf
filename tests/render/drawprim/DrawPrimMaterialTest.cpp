// Material draws of the draw primitives on the null device: the explicit block over the material's
// defaults, one pass drawn of a longer technique (said once), a material that has not loaded,
// screen passes and volume shapes per pass, and material arrays split as they are posted.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/proxy/RenderProxy.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "modules/console/ConsoleRepository.h"
#include "tests/render/drawprim/DrawPrimDevices.h"
#include "tests/render/drawprim/DrawPrimMaterialFixture.h"

namespace qv::test {
namespace {

using devicekit::PrimitiveType;
using devicekit::null::Call;
using devicekit::null::CallKind;

// Collects console text for as long as it lives: the constructor registers the sink and the
// destructor takes it off again, so the repository never keeps a pointer to a dead object. The
// lock lets output arrive from a thread other than the one that counts.
class ConsoleLines final : public IConsoleOutputSink {
 public:
  ConsoleLines() { GetConsoleRepository().AddOutputSink(this); }
  ~ConsoleLines() { GetConsoleRepository().RemoveOutputSink(this); }
  void OnConsoleOutput(uint32_t, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ += text;
  }
  size_t Count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa". Outputs are joined without a separator, so a message written in
    // several pieces is still found whole.
    for (size_t at = text_.find(part); at != std::string::npos; at = text_.find(part, at + 1)) ++count;
    return count;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

class DrawPrimMaterialNullTest : public DrawPrimMaterialTest<NullDrawPrimDevice> {
 protected:
  void SetUp() override {
    // A fatal failure in the base set-up only returns from that function, so it has to be asked
    // for here before the device is used. Taking the log then drops the calls made by the set-up,
    // and a test's first TakeLog() holds its own calls alone.
    DrawPrimMaterialTest::SetUp();
    if (HasFatalFailure()) return;
    TakeLog();
  }

  std::vector<Call> TakeLog() { return deviceBase.Control()->TakeLog(); }
  static std::vector<Call> Draws(const std::vector<Call>& log) {
    std::vector<Call> draws;
    for (const Call& call : log) {
      if (call.kind == CallKind::DrawPrimitive || call.kind == CallKind::DrawIndexedPrimitive) draws.push_back(call);
    }
    return draws;
  }

  // `count` material quads of 4 x 4 pixels.
  static std::vector<DrawPrimMaterialVertex> MaterialQuads(uint32_t count) {
    std::vector<DrawPrimMaterialVertex> vertices(static_cast<size_t>(count) * 4);
    for (size_t i = 0; i < vertices.size(); ++i) {
      // Quads lie 64 to a row, and the corners run (0,0), (4,0), (4,4), (0,4) from the quad's
      // origin. Vertex 262 is corner 2 of quad 65: column 65 % 64 = 1 gives x = 4 + 4 = 8, and row
      // 262 / 256 = 1 gives y = 4 + 4 = 8.
      vertices[i].x = static_cast<float>(i / 4 % 64) * 4.0f + ((i % 4 == 1 || i % 4 == 2) ? 4.0f : 0.0f);
      vertices[i].y = static_cast<float>(i / 256) * 4.0f + (i % 4 >= 2 ? 4.0f : 0.0f);
      vertices[i].z = 0.5f;
    }
    return vertices;
  }

  // The tint the bound effect holds now.
  std::vector<float> EffectTint(CMaterialReference* material) {
    CMaterialBinding* binding = GetLoadedMaterial(material->GetResource());
    // An empty vector never equals a four-float tint, so a material without a bound effect fails
    // the caller's comparison instead of crashing here.
    if (binding == nullptr || binding->GetBoundEffect() == nullptr) return {};
    effectkit::IEffect* effect = binding->GetBoundEffect()->GetEffect();
    std::vector<float> tint(4);
    // 16 is the size in bytes of the four floats. The value is read from the effect itself, so it
    // shows what the last draw left there.
    effect->GetValue(effect->GetParameterByName(0, "vTint"), tint.data(), 16);
    return tint;
  }
};

TEST_F(DrawPrimMaterialNullTest, TheExplicitBlockComesBeforeTheMaterialsValues) {
  CMaterialReference* material = LoadTintedMaterial(1, {1, 0, 0, 1});
  ASSERT_NE(GetLoadedMaterial(material->GetResource()), nullptr);
  auto* block = new CRenderProxy();
  block->SetFloat4(ComputeNameHash("vTint"), 0, 0, 1, 1);
  const std::vector<DrawPrimMaterialVertex> quad = MaterialQuads(1);
  struct Case {
    CRenderProxy* block;
    std::vector<float> tint;
  };
  // The material's own tint is red and the block's is blue, so the tint read back after each draw
  // tells which of the two was applied last.
  for (const Case& c : {Case{nullptr, {1, 0, 0, 1}}, Case{block, {0, 0, 1, 1}}}) {
    SCOPED_TRACE(c.block != nullptr ? "with the block" : "without a block");
    TakeLog();
    handle.DrawMaterialQuads(quad.data(), 1, material, c.block);
    const std::vector<Call> draws = Draws(TakeLog());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].kind, CallKind::DrawIndexedPrimitive);
    // An indexed draw logs its vertex count in args[3] and its primitive count in args[5]: one
    // quad is 4 vertices and 2 triangles.
    EXPECT_EQ(draws[0].args[3], 4u) << "vertices";
    EXPECT_EQ(draws[0].args[5], 2u) << "triangles";
    EXPECT_EQ(EffectTint(material), c.tint);
  }
  TakeLog();
  handle.DrawMaterialTriangles(quad.data(), 1, material, block);
  const std::vector<Call> draws = Draws(TakeLog());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].kind, CallKind::DrawPrimitive);
  EXPECT_EQ(draws[0].args[0], static_cast<uint32_t>(PrimitiveType::TriangleList));
  // A non-indexed draw logs its primitive count in args[2]. The one triangle uses three of the
  // quad's four vertices.
  EXPECT_EQ(draws[0].args[2], 1u);
  // Nothing without a material, and nothing outside a view.
  handle.DrawMaterialQuads(quad.data(), 1, nullptr, block);
  // Leaves the view but keeps the target bound, so the second draw has a valid material and block
  // and only the state stands against it. The log taken below covers both refused draws and the
  // end of the view.
  scene.DropTo(RenderMachineState::kTargetBound);
  handle.DrawMaterialQuads(quad.data(), 1, material, block);
  EXPECT_TRUE(Draws(TakeLog()).empty());
  // A refused draw must not leave a begin open; Unwind() would report it as well.
  EXPECT_EQ(scene.Renderer().GetBeginCount(), 0u);
  block->Release();
  material->Release();
}

TEST_F(DrawPrimMaterialNullTest, ATechniqueOfTwoPassesDrawsItsFirstAndSaysSoOnce) {
  // Has to exist before the first draw, because the sink only receives output written after it was
  // added.
  ConsoleLines console;
  CMaterialReference* material = LoadTintedMaterial(2, {1, 1, 1, 1});
  const std::vector<DrawPrimMaterialVertex> quad = MaterialQuads(1);
  handle.DrawMaterialQuads(quad.data(), 1, material, nullptr);
  handle.DrawMaterialTriangles(quad.data(), 1, material, nullptr);
  handle.DrawMaterialQuads(quad.data(), 1, material, nullptr);
  EXPECT_EQ(Draws(TakeLog()).size(), 3u) << "one pass a draw";
  // Counted over all three draws, so the message is shared by the quad and triangle paths and is
  // not repeated by either.
  EXPECT_EQ(console.Count("has 2 passes; only the first is drawn"), 1u);
  material->Release();
}

TEST_F(DrawPrimMaterialNullTest, AMaterialNotLoadedYetAsksForItsLoadAndDrawsNothing) {
  CMaterialReference* loaded = LoadTintedMaterial(1, {1, 1, 1, 1});
  tools::MaterialContent content;
  content.effectName = kTintedEffect;
  // Green differs from the white of the other material, so the tint checked at the end can only
  // come from this file's content.
  content.parameters = {tools::MaterialParameter::Floats("vTint", {0, 1, 0, 1})};
  const std::vector<uint8_t> bytes = tools::WriteMaterial(content);
  folder.WriteFile("materials/test/later.mat", std::string(bytes.begin(), bytes.end()));
  // As in the running engine: a use of an unlocked handle has the manager lock and load it.
  GetResourceMgr().SetAcceptRequests(true);
  // The handle's path has backslashes while the file was written with forward slashes; the draw
  // after Settle() shows that both reach the same file.
  CMaterialReference* later = CMaterialReference::Create("materials\\test\\later.mat");
  const std::vector<DrawPrimMaterialVertex> quad = MaterialQuads(1);
  handle.DrawMaterialQuads(quad.data(), 1, later, nullptr);
  EXPECT_TRUE(Draws(TakeLog()).empty());
  EXPECT_NE(later->GetResource()->GetFlags() & ResourceHandle::kLoadRequested, 0) << "its load was asked for";
  // Once the load has finished, the same call with the same reference draws; the caller has
  // nothing to do but draw again.
  Settle();
  handle.DrawMaterialQuads(quad.data(), 1, later, nullptr);
  EXPECT_EQ(Draws(TakeLog()).size(), 1u);
  EXPECT_EQ(EffectTint(later), (std::vector<float>{0, 1, 0, 1}));
  later->Release();
  loaded->Release();
}

TEST_F(DrawPrimMaterialNullTest, ScreenPassesAndVolumesDrawEveryPass) {
  CMaterialReference* material = LoadTintedMaterial(2, {1, 1, 1, 1});
  ResourceHandle* resource = material->GetResource();
  CDrawPrimRenderer& renderer = scene.Renderer();
  struct Case {
    const char* name;
    std::function<void()> draw;
    CallKind kind;
    uint32_t primitives;  // of each pass
  };
  // The counts are triangles in one pass: a screen pass is one quad of 2, and a box has 6 faces of
  // 2, which makes 12.
  const Case cases[] = {
      {"screen pass", [&] { handle.DrawScreenPass(material, nullptr); }, CallKind::DrawPrimitive, 2},
      {"sphere", [&] { renderer.DrawSphereVolume(resource, nullptr, 0, 0); }, CallKind::DrawIndexedPrimitive, 20},
      {"box", [&] { renderer.DrawBoxVolume(resource, nullptr, 0, 0); }, CallKind::DrawIndexedPrimitive, 12},
      {"cone", [&] { renderer.DrawConeVolume(resource, nullptr, 0, 0); }, CallKind::DrawIndexedPrimitive, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TakeLog();
    c.draw();
    const std::vector<Call> draws = Draws(TakeLog());
    // The technique has two passes and each gives one draw, unlike the material quads and
    // triangles, which stop after the first pass.
    ASSERT_EQ(draws.size(), 2u);
    for (const Call& draw : draws) {
      EXPECT_EQ(draw.kind, c.kind);
      // The primitive count sits in args[2] of a plain draw and in args[5] of an indexed one.
      EXPECT_EQ(draw.args[c.kind == CallKind::DrawPrimitive ? 2 : 5], c.primitives);
    }
    // Each of these draws must end its effect after the last pass, or the next draw would find it
    // still active.
    EXPECT_EQ(GetActiveEffect(), nullptr);
  }
  // A technique the effect lacks draws nothing.
  TakeLog();
  renderer.DrawSphereVolume(resource, nullptr, 3, 0);
  EXPECT_TRUE(Draws(TakeLog()).empty());
  material->Release();
}

TEST_F(DrawPrimMaterialNullTest, MaterialArraysAreSplitIntoCommandsAsTheyArePosted) {
  CMaterialReference* material = LoadTintedMaterial(1, {1, 1, 1, 1});
  const std::vector<DrawPrimMaterialVertex> quads = MaterialQuads(1000);
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // Loading the material may already have run commands, so the test compares the growth of the
  // counter and not its total.
  const uint64_t before = ring.GetStatistics().executed;
  handle.DrawMaterialQuads(quads.data(), 1000, material, nullptr);
  // The commands have run by the time the call returns, so the counter and the device log can be
  // read without waiting.
  EXPECT_EQ(ring.GetStatistics().executed - before, 3u);
  const std::vector<Call> draws = Draws(TakeLog());
  ASSERT_EQ(draws.size(), 3u);
  const uint32_t quadsPerPiece[] = {409, 409, 182};
  // Every quad is two triangles, so the pieces draw 818, 818 and 364 triangles, together the 2000
  // of 1000 quads. The order of the draws also shows that the short piece comes last.
  for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].args[5], quadsPerPiece[i] * 2) << "piece " << i;
  material->Release();
}

}  // namespace
}  // namespace qv::test
