// The renderer settings a render-target set reads: "ShadowMapSize" (validated and written back)
// and "DrawShadows" (shadow maps only while it is "1"), and shadow targets made again for a new
// size or cascade count.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::Format;
using test::SetHolder;

// Makes render-target sets on a null device and compares what a set reports with the real extents
// of the textures it holds. Setting strings go into the fixture's clientValues before creation,
// and names the renderer wrote back are looked up there afterwards. Most rows build a set of their
// own inside a SetHolder; the resize test keeps one set through its rows, so their order is part
// of that test.
class TargetSettingsTest : public test::NullRenderDeviceTest {
 protected:
  // Width and height of a texture's level 0.
  static std::pair<uint32_t, uint32_t> SizeOf(devicekit::ITexture* texture) {
    devicekit::SurfaceDesc desc;
    texture->GetLevelDesc(0, &desc);
    return {desc.width, desc.height};
  }
  bool Written(const char* name) const {
    return std::find(clientValues.written.begin(), clientValues.written.end(), name) !=
           clientValues.written.end();
  }
};

TEST_F(TargetSettingsTest, ShadowMapSizeTakesOnlyTheAllowedSizesAndWritesBackTheDefault) {
  struct Row {
    const char* label;
    std::optional<std::string> setting;
    uint32_t size;
    bool writtenBack;
  };
  // Sizes are matched as exact text: "512 " and "0512" would both parse to 512, yet they are
  // refused and replaced by 1024.
  const Row rows[] = {
      {"NotAPowerOfTwo", "768", 1024, true},
      {"Allowed2048", "2048", 2048, false},
      {"Missing", std::nullopt, 1024, true},
      {"Smallest", "256", 256, false},
      {"Largest", "4096", 4096, false},
      {"TooLarge", "8192", 1024, true},
      {"TrailingSpace", "512 ", 1024, true},
      {"LeadingZero", "0512", 1024, true},
      {"Empty", "", 1024, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Both steps undo the previous row: an old value would hide the missing-setting case, and an
    // old entry in the written list would count as a write-back for this row.
    clientValues.values.erase("ShadowMapSize");
    clientValues.written.clear();
    if (row.setting) clientValues.values["ShadowMapSize"] = *row.setting;
    SetHolder set;
    ASSERT_TRUE(CreateRenderTargetSet(16, 16, 0x4, Format::A8R8G8B8, set.Slot()));
    EXPECT_EQ(set->GetShadowMapSize(), row.size);
    EXPECT_EQ(Written("ShadowMapSize"), row.writtenBack);
    // Indexing inserts an empty string for an absent key, so a missing write-back shows up as ""
    // against "1024". The optional is dereferenced only for rows without a write-back, and those
    // have a setting.
    EXPECT_EQ(clientValues.values["ShadowMapSize"], row.writtenBack ? "1024" : *row.setting);
    ASSERT_NE(set->GetTexture9(), nullptr);
    EXPECT_EQ(SizeOf(set->GetTexture9()), std::make_pair(row.size, row.size)) << "one cascade";
  }
}

TEST_F(TargetSettingsTest, ShadowMapsAreMadeOnlyWhileDrawShadowsIsOne) {
  struct Row {
    const char* label;
    std::optional<std::string> setting;
    bool shadows;
  };
  const Row rows[] = {
      {"One", "1", true},          {"Zero", "0", false},
      {"True", "True", false},     {"Missing", std::nullopt, false},
      {"OneAndMore", "10", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Without the erase the "Missing" row would still see "True" from the row before it.
    clientValues.values.erase("DrawShadows");
    if (row.setting) clientValues.values["DrawShadows"] = *row.setting;
    SetHolder set;
    ASSERT_TRUE(CreateRenderTargetSet(16, 16, 0x1 | 0x4, Format::A8R8G8B8, set.Slot()));
    // The shadow texture, read through both accessors, and depth surface 4 must appear or be
    // absent together; creation itself succeeds either way.
    EXPECT_EQ(set->GetTexture9() != nullptr, row.shadows);
    EXPECT_EQ(set->GetTexture(9) != nullptr, row.shadows);
    EXPECT_EQ(set->GetDepthSurface(4) != nullptr, row.shadows);
  }
}

TEST_F(TargetSettingsTest, ANewSizeOrCascadeCountRemakesTheShadowTargets) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(16, 16, 0x4, Format::A8R8G8B8, set.Slot()));
  struct Row {
    const char* label;
    uint32_t size;
    uint32_t cascades;
    bool made;
    uint32_t width;  // of the shadow map, when made
  };
  // Cascades lie side by side, so the width is size times count: 512 x 3 = 1536 and 2048 x 4 =
  // 8192, while 4096 x 16 = 65536 is refused. The last row shows that the set can make shadow
  // targets again after refusals.
  const Row rows[] = {
      {"ThreeCascades", 512, 3, true, 1536},
      {"Unchanged", 512, 3, true, 1536},
      {"FourCascadesOf2048", 2048, 4, true, 8192},
      {"NoCascade", 512, 0, false, 0},
      {"WidthBeyondATarget", 4096, 16, false, 0},
      // 4096 x 1048577 wraps to 4096 in 32 bits: it must not become a one-cascade map.
      {"WidthThatWouldWrap", 4096, 1048577, false, 0},
      {"BackToOne", 1024, 1, true, 1024},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The requested size and count are stored even when the call returns false, so the getters
    // follow the request and not the targets that exist.
    EXPECT_EQ(set->SetShadowMapSize(row.size, row.cascades), row.made);
    EXPECT_EQ(set->GetShadowMapSize(), row.size);
    EXPECT_EQ(set->GetCascadeCount(), row.cascades);
    if (!row.made) {
      // A refused request must also drop the shadow map of the previous row, or its size would
      // disagree with the getters.
      EXPECT_EQ(set->GetTexture9(), nullptr);
      continue;
    }
    ASSERT_NE(set->GetTexture9(), nullptr);
    EXPECT_EQ(SizeOf(set->GetTexture9()), std::make_pair(row.width, row.size));
    devicekit::SurfaceDesc depth;
    // The depth surface has to be remade along with the colour texture, at the same extent.
    set->GetDepthSurface(4)->GetDesc(&depth);
    EXPECT_EQ(depth.width, row.width);
    EXPECT_EQ(depth.height, row.size);
  }
}

TEST_F(TargetSettingsTest, AZeroOrOversizedExtentMakesNoSetAndHoldsNothing) {
  struct Row {
    const char* label;
    uint32_t width;
    uint32_t height;
  };
  const Row rows[] = {{"ZeroWidth", 0, 16}, {"ZeroHeight", 16, 0}, {"WiderThanATarget", 65536, 16}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CRenderTargetSet* holder = nullptr;
    // Empties the log, so that the check below sees just the calls of this creation.
    TakeLog();
    EXPECT_FALSE(CreateRenderTargetSet(row.width, row.height, 0x3, Format::A8R8G8B8, holder));
    EXPECT_EQ(holder, nullptr);
    // The extent is refused before the device is asked for anything; making resources and then
    // giving them back would fail here.
    EXPECT_TRUE(CallsOf(TakeLog(), devicekit::null::CallKind::CreateResource).empty());
  }
}

}  // namespace
}  // namespace qv
