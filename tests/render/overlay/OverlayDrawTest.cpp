// Drawing the overlay layers through a recording back end: the order a layer draws in, where a
// flagged item starts it, the console switch, the pixels an item covers, and a layer index that
// is not one of the six.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/console/ConsoleOutput.h"
#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/overlay/OverlayDraw.h"

namespace qv {
namespace {

class RecordingOverlayBackend final : public IOverlayDrawBackend {
 public:
  RecordingOverlayBackend() { SetOverlayDrawBackend(this); }
  ~RecordingOverlayBackend() override { SetOverlayDrawBackend(nullptr); }

  OverlayViewRect GetViewRect() override { return view; }
  void Begin() override { log.push_back("begin"); }
  void DrawQuad(const OverlayQuad& quad, const COverlayItem& item) override {
    log.push_back("item " + std::to_string(item.GetValue()));
    quads.push_back(quad);
  }
  void End() override { log.push_back("end"); }

  OverlayViewRect view{0.0f, 0.0f, 1280.0f, 720.0f};
  std::vector<std::string> log;
  std::vector<OverlayQuad> quads;
};

class OverlayDrawTest : public ::testing::Test {
 protected:
  void TearDown() override {
    GetDrawOverlaysConsoleVar().Set(true);
    items.clear();  // each leaves its layer
  }

  // An item of the layer and priority, named by its value, inserted as the handle's post would.
  COverlayItem& Add(uint8_t layer, uint8_t priority, uint32_t value, uint8_t flag = 0) {
    items.push_back(std::make_unique<COverlayItem>(nullptr, nullptr, layer, priority));
    COverlayItem& item = *items.back();
    item.SetValue(value);
    item.SetFlag(flag);
    COverlayList::Insert(&item);
    return item;
  }

  RecordingOverlayBackend backend;
  std::vector<std::unique_ptr<COverlayItem>> items;
};

using Lines = std::vector<std::string>;

TEST_F(OverlayDrawTest, ALayerDrawsFromItsLastFlaggedItemInPriorityOrder) {
  struct Case {
    const char* name;
    // (priority, value, flag) in insertion order.
    std::vector<std::tuple<uint8_t, uint32_t, uint8_t>> items;
    Lines expected;
  };
  const Case cases[] = {
      {"priorities 5, 1, 5: the new item goes before older ones of its priority",
       {{5, 1, 0}, {1, 2, 0}, {5, 3, 0}},
       {"begin", "item 2", "item 3", "item 1", "end"}},
      {"two flagged items: drawing starts at the later one",
       {{1, 1, 1}, {2, 2, 0}, {3, 3, 1}, {4, 4, 0}},
       {"begin", "item 3", "item 4", "end"}},
      {"one flagged item hides those before it", {{1, 1, 0}, {2, 2, 1}}, {"begin", "item 2", "end"}},
      {"empty layer: no batch", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    items.clear();
    backend.log.clear();
    for (const auto& [priority, value, flag] : c.items) Add(3, priority, value, flag);
    Add(2, 0, 99);  // another layer's item never shows
    DrawOverlayLayer(GetOverlayList(), 3);
    EXPECT_EQ(backend.log, c.expected);
  }
}

TEST_F(OverlayDrawTest, ConsoleVariableOffDrawsNothing) {
  Add(0, 1, 1);
  GetDrawOverlaysConsoleVar().Set(false);
  for (uint32_t layer = 0; layer < kOverlayLayerCount; ++layer) DrawOverlayLayer(GetOverlayList(), layer);
  EXPECT_TRUE(backend.log.empty());
}

TEST_F(OverlayDrawTest, TheQuadCoversItsRectangleOfTheViewInPixels) {
  COverlayItem& item = Add(4, 0, 1);
  item.SetDestRect(0.25f, 0.25f, 0.75f, 0.75f);
  item.SetSourceRect(0.5f, 0.0f, 1.0f, 0.5f);
  item.SetColor(0x80FF0000u);
  struct Case {
    OverlayViewRect view;
    float left, top, right, bottom;
  };
  const Case cases[] = {
      {{0, 0, 1280, 720}, 320, 180, 960, 540},
      {{100, 50, 500, 250}, 200, 100, 400, 200},  // a view rectangle away from the origin
  };
  for (const Case& c : cases) {
    backend.quads.clear();
    backend.view = c.view;
    DrawOverlayLayer(GetOverlayList(), 4);
    ASSERT_EQ(backend.quads.size(), 1u);
    const DrawPrimMaterialVertex* v = backend.quads[0].corners;
    EXPECT_EQ(v[0].x, c.left);
    EXPECT_EQ(v[0].y, c.top);
    EXPECT_EQ(v[2].x, c.right);
    EXPECT_EQ(v[2].y, c.bottom);
    EXPECT_EQ(v[1].x, c.right);
    EXPECT_EQ(v[1].y, c.top);
    EXPECT_EQ(v[3].x, c.left);
    EXPECT_EQ(v[3].y, c.bottom);
    // Texture coordinates from the source rectangle, the item's colour on every corner.
    EXPECT_EQ(v[0].u, 0.5f);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[2].v, 0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].colour, 0x80FF0000u);
  }
}

// An item whose corners are not all finite numbers (a NaN or infinite rectangle, or one that
// overflows once scaled to the view) is left out; the others of its layer still draw.
TEST_F(OverlayDrawTest, ItemsWithNonFiniteCornersAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    OverlayRect dest;
    OverlayRect source;
    bool drawn;
  };
  const Case cases[] = {
      {"an ordinary item", {0, 0, 1, 1}, {0, 0, 1, 1}, true},
      {"an empty rectangle", {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 1, 1}, true},
      {"a NaN destination", {nan, 0, 1, 1}, {0, 0, 1, 1}, false},
      {"an infinite destination", {0, 0, inf, 1}, {0, 0, 1, 1}, false},
      {"a destination that overflows in pixels", {0, 0, 1e38f, 1}, {0, 0, 1, 1}, false},
      {"a NaN source", {0, 0, 1, 1}, {0, nan, 1, 1}, false},
      {"a source whose extent overflows", {0, 0, 1, 1}, {-3e38f, 0, 3e38f, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    items.clear();
    backend.log.clear();
    Add(4, 0, 1);
    COverlayItem& item = Add(4, 1, 2);
    item.SetDestRect(c.dest.left, c.dest.top, c.dest.right, c.dest.bottom);
    item.SetSourceRect(c.source.left, c.source.top, c.source.right, c.source.bottom);
    DrawOverlayLayer(GetOverlayList(), 4);
    EXPECT_EQ(backend.log,
              c.drawn ? (Lines{"begin", "item 1", "item 2", "end"}) : (Lines{"begin", "item 1", "end"}));
  }
}

TEST_F(OverlayDrawTest, ALayerBeyondTheSixIsWarnedAboutAndNeverDrawn) {
  CConsoleOutput output;
  output.AttachToConsole();
  Add(6, 0, 1);
  Add(255, 0, 2);
  output.DetachFromConsole();
  EXPECT_NE(output.Text().find("overlay of layer 255 left undrawn"), std::string::npos) << output.Text();
  for (uint32_t layer = 0; layer < 8; ++layer) DrawOverlayLayer(GetOverlayList(), layer);
  EXPECT_TRUE(backend.log.empty());
}

TEST(OverlayDefaultBackend, PutsTheDrawPrimitivesModesBack) {
  // Outside a view the draw primitives refuse the batch; the modes the game set stay either way.
  CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer();
  ASSERT_NE(renderer, nullptr);
  renderer->SetEffect(1);
  renderer->SetSpace(kDrawPrimSpaceWorld);
  COverlayItem item(nullptr, nullptr, 5, 0);
  COverlayList::Insert(&item);
  DrawOverlayLayer(GetOverlayList(), 5);
  EXPECT_EQ(renderer->GetEffect(), 1u);
  EXPECT_EQ(renderer->GetSpace(), kDrawPrimSpaceWorld);
  EXPECT_EQ(renderer->GetPushCount(), 0u);
  renderer->SetEffect(0);
  renderer->SetSpace(kDrawPrimSpacePixels);
}

}  // namespace
}  // namespace qv
