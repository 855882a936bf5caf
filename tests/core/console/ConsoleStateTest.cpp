// The stored-settings table: lookup, text storage and the setters' change rule.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/string/NameHash.h"

namespace qv {
namespace {

// Lookup ignores case, but the entry keeps the spelling it was first added with. Adding a name
// again in another case returns the existing entry, and a null name finds and adds nothing.
TEST(ConsoleState, FindsValuesByNameIgnoringCase) {
  CConsoleState state;
  CConsoleValue* added = state.AddValue("ScreenWidth");
  ASSERT_NE(added, nullptr);
  EXPECT_STREQ(added->GetText(), "");
  EXPECT_EQ(added->GetFloat(), 0.0f);
  EXPECT_EQ(added->GetHash(), ComputeNameHash("ScreenWidth"));
  EXPECT_EQ(state.FindValue("SCREENWIDTH"), added);
  EXPECT_EQ(state.AddValue("screenwidth"), added);
  EXPECT_STREQ(state.FindValue("screenwidth")->GetName(), "ScreenWidth");
  EXPECT_EQ(state.FindValue("ScreenHeight"), nullptr);
  EXPECT_EQ(state.FindValue(nullptr), nullptr);
  EXPECT_EQ(state.AddValue(nullptr), nullptr);
  EXPECT_EQ(state.SetValueString(nullptr, "x"), nullptr);

  // Enough names that buckets hold several each.
  for (int i = 0; i < 1000; ++i)
    state.SetValueString(("Name" + std::to_string(i)).c_str(), std::to_string(i).c_str());
  // 1000 numbered names plus ScreenWidth; the repeated add and the null names above left no
  // entries behind.
  EXPECT_EQ(state.Count(), 1001u);
  for (int i = 0; i < 1000; ++i) {
    const CConsoleValue* value = state.FindValue(("NAME" + std::to_string(i)).c_str());
    ASSERT_NE(value, nullptr);
    // Setting a text also sets the number parsed from it, so "37" reads back as 37.0f.
    EXPECT_EQ(value->GetFloat(), static_cast<float>(i));
  }
  state.Clear();
  EXPECT_EQ(state.Count(), 0u);
  EXPECT_EQ(state.FindValue("Name5"), nullptr);
}

TEST(ConsoleState, ShortTextsStayInsideLongerOnesGoToTheHeap) {
  CConsoleState state;
  CConsoleValue* value = state.SetValueString("Address", "123456789012345");  // 15 characters
  ASSERT_NE(value, nullptr);
  EXPECT_FALSE(value->IsTextOnHeap());
  // The entry pointer from the first call is used on through the later sets, so a change of text
  // must not move the entry.
  state.SetValueString("Address", "1234567890123456");
  EXPECT_TRUE(value->IsTextOnHeap());
  EXPECT_STREQ(value->GetText(), "1234567890123456");
  // Source and destination are the same buffer here: freeing the old text before the copy would
  // read released memory.
  value->SetString(value->GetText());  // its own text, from the heap
  EXPECT_STREQ(value->GetText(), "1234567890123456");
  value->SetString("short");
  EXPECT_FALSE(value->IsTextOnHeap());
  // The source starts one byte into the destination, so the copy overlaps: "short" has to become
  // "hort".
  value->SetString(value->GetText() + 1);  // a tail of its own inline text
  EXPECT_STREQ(value->GetText(), "hort");
  value->SetString(nullptr);
  EXPECT_STREQ(value->GetText(), "");
}

TEST(ConsoleState, SettersChangeOnlyTextThatDiffersIgnoringCase) {
  CConsoleState state;
  CConsoleValue* value = state.SetValue("Mode", "Windowed", 3.0f);
  ASSERT_NE(value, nullptr);
  // "WINDOWED" equals the stored "Windowed" when case is ignored, so neither the text nor 9.0f is
  // taken, yet the entry is still returned.
  EXPECT_EQ(state.SetValue("MODE", "WINDOWED", 9.0f), value);
  EXPECT_STREQ(value->GetText(), "Windowed");
  EXPECT_EQ(value->GetFloat(), 3.0f);  // the number follows the text
  state.SetValue("Mode", "Full", 9.0f);
  EXPECT_STREQ(value->GetText(), "Full");
  EXPECT_EQ(value->GetFloat(), 9.0f);

  CConsoleValue* width = state.SetValueFloat("ScreenWidth", 1280.0f);
  EXPECT_STREQ(width->GetText(), "1280.000000");
  EXPECT_EQ(width->GetFloat(), 1280.0f);
  state.SetValueFromFloat(width, 0.1234567f);
  EXPECT_STREQ(width->GetText(), "0.123457");
  // Both numbers format as "0.123457", and the comparison is made on that text, so the older float
  // stays.
  state.SetValueFromFloat(width, 0.1234571f);  // formats the same: unchanged
  EXPECT_EQ(width->GetFloat(), 0.1234567f);
  // With six decimals this needs 47 characters: a sign, 39 digits, the point and 6 digits. The
  // formatting must have room for that, and the text is far past the inline length.
  state.SetValueFromFloat(width, -3.4e38f);
  EXPECT_EQ(width->GetFloat(), -3.4e38f);
  state.SetValueFromString(width, "640");
  EXPECT_STREQ(width->GetText(), "640");
  EXPECT_EQ(width->GetFloat(), 640.0f);
  // A null entry is accepted by both setters; the test only asks that the calls return.
  state.SetValueFromString(nullptr, "1");
  state.SetValueFromFloat(nullptr, 1.0f);
}

}  // namespace
}  // namespace qv
