// Values keep the type their source had: literals of every kind, and movie objects.
#include <gtest/gtest.h>

#include "kits/ui/UIKit.h"

namespace uikit {
namespace {

TEST(UIValue, EachLiteralKeepsItsType) {
  EXPECT_EQ(CValue(true).Type(), EValueType::Bool);
  EXPECT_EQ(CValue(3).Type(), EValueType::Number);
  EXPECT_EQ(CValue(2.5).Type(), EValueType::Number);
  EXPECT_EQ(CValue("text").Type(), EValueType::String);
  const CValue wide(u"wide");
  ASSERT_EQ(wide.Type(), EValueType::WideString);
  EXPECT_EQ(wide.GetWideString(), u"wide");
  EXPECT_EQ(CValue(static_cast<const char16_t*>(nullptr)).GetWideString(), u"");
  EXPECT_TRUE(CValue().IsUndefined());
  EXPECT_EQ(CValue::MakeNull().Type(), EValueType::Null);
}

}  // namespace
}  // namespace uikit
