/*
 * Checks a movie's text fields against a fake kit whose measurements are simple arithmetic, so
 * rectangles can be compared exactly. Tests create fields through the movie, change them through
 * the field's own calls, and read the result from the fake kit text, the layers' measure counters
 * or the movie's list of fields. A field can sit on either of two text layers, but its size is
 * measured on the second. Fields are reference counted: a test owns the reference it receives and
 * has to release it, and it may do so after the movie has gone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/UIMovie.h"
#include "engine/ui/UIText.h"
#include "tests/ui/FakeUIKit.h"

namespace qv {
namespace {

using test::FakeText;

// The fake kit measures 10 pixels per character and 20 per line, so a field of n characters is
// (10n + 5) x 25.
class UITextTest : public ::testing::Test {
 protected:
  // Layer 0 is the one chosen by firstLayer and layer 1 is the default. Both pointers are borrowed
  // and must not be used once the movie has been reset.
  void SetUp() override {
    movie = std::make_unique<CUIMovie>(kitDef->CreateInstance(uikit::SHeapDesc{}), *kitDef, nullptr);
    first = kitDef->textManagers[0].Get();
    second = kitDef->textManagers[1].Get();
  }

  // The caller owns the returned reference and ends with Release. A null field is reported here
  // but does not stop the test.
  CUIText* Make(const char16_t* text, const UITextStyle& style, bool firstLayer = false) {
    CUIText* field = nullptr;
    movie->CreateTextOnLayer(&field, text, style, firstLayer);
    EXPECT_NE(field, nullptr);
    return field;
  }
  // The cast holds because the fixture's movie is built on the fake kit. It may be used only while
  // the field is attached, since a detached field has lost its kit text.
  static FakeText& Kit(CUIText* field) { return *static_cast<FakeText*>(field->GetKitText()); }

  // Declared before the movie so that it is destroyed after it: the movie is constructed with a
  // reference to this definition.
  uikit::TRef<test::FakeMovieDef> kitDef = uikit::MakeRef<test::FakeMovieDef>("menu.gfx");
  std::unique_ptr<CUIMovie> movie;
  test::FakeTextManager* first = nullptr;
  test::FakeTextManager* second = nullptr;
};

TEST_F(UITextTest, FieldTakesTheStyleAndIsSizedByTheSecondLayer) {
  UITextStyle style;
  style.fontName = "DejaVu Sans";
  style.color = 0x80FF0000u;
  style.fontSize = 16;
  style.multiline = 1;
  style.horizontalAlignment = 2;
  style.verticalAlignment = 1;
  CUIText* field = Make(u"Hello", style, /*firstLayer=*/true);
  ASSERT_EQ(first->texts.size(), 1u);
  EXPECT_TRUE(second->texts.empty());
  FakeText& kit = Kit(field);
  EXPECT_EQ(kit.GetText(), u"Hello");
  EXPECT_EQ(kit.GetTextFormat().fontName, "DejaVu Sans");
  EXPECT_EQ(kit.GetTextFormat().color, 0x80FF0000u);
  EXPECT_EQ(kit.GetTextFormat().fontSize, 16.0f);
  EXPECT_TRUE(kit.multiline);
  EXPECT_FALSE(kit.wordWrap);
  // The field lives on the first layer, yet the one measurement happened on the second. "Hello"
  // has 5 characters, so the result is 10 * 5 + 5 = 55 wide and 25 high.
  EXPECT_EQ(second->measures, 1);
  EXPECT_EQ(first->measures, 0);
  const uikit::SRectF rect = kit.GetRect();
  EXPECT_EQ(rect.Width(), 55.0f);
  EXPECT_EQ(rect.Height(), 25.0f);
  EXPECT_FALSE(kit.markup);
  style.markup = 1;
  field->SetText("<b>Hi</b>", style);
  EXPECT_TRUE(kit.markup);
  EXPECT_EQ(kit.GetText(), u"<b>Hi</b>");
  field->Release();
}

TEST_F(UITextTest, AlignmentsPassOnOnlyKnownValues) {
  // Horizontal values 0 to 3 pass through but vertical ones stop at 2, so the same 3 is kept in
  // one direction and becomes 0 in the other. Anything above falls back to 0 as well.
  const struct {
    uint8_t horizontal, vertical, kitHorizontal, kitVertical;
  } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 0}, {4, 9, 0, 0}};
  for (const auto& c : cases) {
    UITextStyle style;
    style.horizontalAlignment = c.horizontal;
    style.verticalAlignment = c.vertical;
    CUIText* field = Make(u"x", style);
    EXPECT_EQ(Kit(field).paragraph.alignment, c.kitHorizontal) << int(c.horizontal);
    EXPECT_EQ(Kit(field).paragraph.verticalAlignment, c.kitVertical) << int(c.vertical);
    field->Release();
  }
}

TEST_F(UITextTest, AnchorPlacesTheRectangleAroundThePosition) {
  // The anchor names the point of the rectangle that sits on the position. For anchor 1 the right
  // edge is at 100, so left is 100 - 45 = 55. For anchor 2 the centre is there, so left is 100 -
  // 22.5 = 77.5 and top is 200 - 12.5 = 187.5.
  const struct {
    uint8_t anchor;
    uikit::SRectF rect;  // for "abcd" (45 x 25) at (100, 200)
  } cases[] = {
      {0, {100, 200, 145, 225}},
      {1, {55, 200, 100, 225}},
      {2, {77.5f, 187.5f, 122.5f, 212.5f}},
      {3, {100, 175, 145, 200}},
      {4, {55, 175, 100, 200}},
      {7, {100, 200, 100, 200}},  // unknown: left where SetPosition put the empty field
  };
  for (const auto& c : cases) {
    UITextStyle style;
    style.anchor = c.anchor;
    // The field starts empty and is positioned before it gets its text, so the rectangle must be
    // worked out again from the stored position when the text arrives.
    CUIText* field = Make(u"", style);
    field->SetPosition({100, 200});
    field->SetText("abcd", style);
    const uikit::SRectF rect = Kit(field).GetRect();
    EXPECT_EQ(rect.left, c.rect.left) << int(c.anchor);
    EXPECT_EQ(rect.top, c.rect.top) << int(c.anchor);
    EXPECT_EQ(rect.right, c.rect.right) << int(c.anchor);
    EXPECT_EQ(rect.bottom, c.rect.bottom) << int(c.anchor);
    field->Release();
  }
}

TEST_F(UITextTest, CentredFieldStaysCentredAsItsTextGrows) {
  UITextStyle style;
  style.anchor = kUIAnchorCentre;
  CUIText* field = Make(u"ab", style);
  field->SetPosition({400, 300});
  // The widths are 25, 85 and 265. Their halves are exact in a float, so the centre can be
  // compared without a tolerance.
  for (const char16_t* text : {u"ab", u"abcdefgh", u"abcdefghijklmnopqrstuvwxyz"}) {
    field->SetTextW(text, style);
    const uikit::SRectF rect = Kit(field).GetRect();
    EXPECT_EQ((rect.left + rect.right) / 2, 400.0f);
    EXPECT_EQ((rect.top + rect.bottom) / 2, 300.0f);
  }
  field->Release();
}

TEST_F(UITextTest, ScaleResizesOnlyWhenItChanges) {
  UITextStyle style;
  style.fontSize = 12;
  CUIText* field = Make(u"abc", style);
  // Creating the field has already measured it, so later counts are taken relative to this value.
  const int measured = second->measures;
  field->SetScale({10, 20}, 2.0f);
  EXPECT_EQ(Kit(field).GetTextFormat().fontSize, 24.0f);
  EXPECT_EQ(second->lastMeasuredSize, 24.0f);
  EXPECT_EQ(second->measures, measured + 1);
  field->SetScale({30, 40}, 2.0f);  // same scale: placed, not measured
  EXPECT_EQ(second->measures, measured + 1);
  EXPECT_EQ(Kit(field).GetRect().left, 30.0f);
  EXPECT_EQ(Kit(field).GetRect().top, 40.0f);
  field->SetText("abc", style);  // a new text keeps the scale
  EXPECT_EQ(Kit(field).GetTextFormat().fontSize, 24.0f);
  // The third measurement since the baseline: one for the changed scale, one for the new text and
  // one for the wrap width. The repeated scale added none.
  field->SetWrapWidth(100.0f);
  EXPECT_EQ(second->measures, measured + 3);
  field->Release();
}

TEST_F(UITextTest, ColourIsPackedAndSurvivesANewText) {
  UITextStyle style;
  CUIText* field = Make(u"a", style);
  // The fourth argument goes into the top byte and the first three follow in order, giving
  // 0x44112233.
  field->SetColor(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(Kit(field).GetTextFormat().color, 0x44112233u);
  style.color = 0xFFFFFFFFu;
  field->SetText("b", style);  // the colour is read back from the kit object
  EXPECT_EQ(Kit(field).GetTextFormat().color, 0x44112233u);
  field->Release();
}

TEST_F(UITextTest, FilterChangesReachOnlyAGlowFilter) {
  UITextStyle style;
  CUIText* field = Make(u"a", style);
  // The filter of kind 1 is second in the list, so a change applied simply to the first filter
  // would be caught.
  const uikit::STextFilter filters[] = {{2, 1.0f, 0xFF000000u}, {1, 1.0f, 0xFF000000u}};
  Kit(field).SetFilters(filters);
  field->SetFilterValue(4.0f);
  field->SetFilterColor({0x10, 0x20, 0x30, 0x40});
  auto now = Kit(field).GetFilters();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].value, 1.0f);
  EXPECT_EQ(now[1].value, 4.0f);
  EXPECT_EQ(now[1].color, 0x40102030u);

  // Without a filter of kind 1 the call changes nothing, and the existing filter keeps its value
  // of 1.0.
  const uikit::STextFilter shadowOnly[] = {{2, 1.0f, 0xFF000000u}};
  Kit(field).SetFilters(shadowOnly);
  field->SetFilterValue(9.0f);
  EXPECT_EQ(Kit(field).GetFilters()[0].value, 1.0f);
  field->Release();
}

TEST_F(UITextTest, LastReleaseDeletesAndUnlinks) {
  UITextStyle style;
  CUIText* field = Make(u"a", style);
  ASSERT_EQ(movie->GetTextManager()->GetFields().size(), 1u);
  field->AddRef();
  // The count goes from 1 to 2 and back to 1, so the field must still be listed. After the final
  // Release the pointer is dead, and the test looks at the list instead.
  field->Release();
  EXPECT_EQ(field->GetRefCount(), 1u);
  EXPECT_EQ(movie->GetTextManager()->GetFields().size(), 1u);
  field->Release();
  EXPECT_TRUE(movie->GetTextManager()->GetFields().empty());
}

TEST_F(UITextTest, ViewportChangeRescalesEveryFieldPosition) {
  movie->SetViewport({800, 600}, {0, 0, 800, 600}, {0, 0, 800, 600});
  UITextStyle style;
  CUIText* a = Make(u"a", style);
  CUIText* b = Make(u"b", style, true);
  a->SetPosition({100, 50});
  b->SetPosition({333, 10});
  // The width doubles and the height stays, so x goes from 100 to 200 and from 333 to 666 while y
  // stays 50. The two fields are on different layers, so both layers must be covered.
  movie->SetViewport({1600, 600}, {0, 0, 1600, 600}, {0, 0, 1600, 600});
  EXPECT_EQ(a->GetX(), 200.0f);
  EXPECT_EQ(b->GetX(), 666.0f);
  EXPECT_EQ(a->GetY(), 50.0f);
  EXPECT_EQ(Kit(a).GetRect().left, 200.0f);

  // A zero-sized viewport moves nothing and is not the base of the next change.
  movie->SetViewport({0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
  EXPECT_EQ(a->GetX(), 200.0f);
  // The base is still 1600 x 600, so both factors are 0.5: x goes from 200 to 100 and y from 50 to
  // 25. Taking the zero size as the base would have meant dividing by zero.
  movie->SetViewport({800, 300}, {0, 0, 800, 300}, {0, 0, 800, 300});
  EXPECT_EQ(a->GetX(), 100.0f);
  EXPECT_EQ(a->GetY(), 25.0f);
  a->Release();
  b->Release();
}

TEST_F(UITextTest, FieldsOutlivingTheirMovieAreDetachedAndInert) {
  UITextStyle style;
  CUIText* field = Make(u"a", style);
  movie.reset();  // releases the kit text managers and the field's kit text
  ASSERT_TRUE(field->IsDetached());
  // None of these calls may reach for the kit text or the manager, as both went with the movie.
  // Only the reference count still works.
  field->SetText("b", style);
  field->SetPosition({1, 2});
  field->SetScale({1, 2}, 3.0f);
  field->SetColor(1, 2, 3, 4);
  field->SetFilterValue(1.0f);
  field->SetVisible(false);
  field->AddRef();
  field->Release();
  field->Release();  // deleted without reaching the gone manager
}

}  // namespace
}  // namespace qv
