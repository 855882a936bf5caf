/*
 * Checks the text CInputDevices gives for a keyboard control id and how it fills the caller's
 * buffer, using device objects on which Init is not called.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/app/window/VirtualKeyCodes.h"
#include "engine/input/devices/InputDevices.h"

namespace qv {
namespace {

// The buffer starts with other text, so an empty name passes only if the terminator is really
// written.
std::u16string Name(CInputDevices& devices, uint32_t control) {
  char16_t buffer[32] = u"unchanged";
  EXPECT_TRUE(devices.GetKeyName(control, buffer, 32));
  return buffer;
}

TEST(KeyName, KeysHaveTheirEnglishNames) {
  CInputDevices devices;
  struct Row {
    uint32_t key;
    std::u16string name;
  };
  const Row rows[] = {
      {'A', u"A"},
      {'7', u"7"},
      {vk::kSpace, u"Space"},
      {vk::kF1 + 11, u"F12"},
      {vk::kHome, u"Home"},  // the navigation key, not the pad's 7
      {vk::kDelete, u"Delete"},
      {vk::kNumpad0 + 7, u"Keypad 7"},
      {vk::kShift, u"Shift"},  // left and right alike
      {vk::kRShift, u"Shift"},
      {vk::kLControl, u"Ctrl"},
      {vk::kMenu, u"Alt"},
      {0xFF, u""},  // no key: an empty name, still true
  };
  for (const Row& r : rows) EXPECT_EQ(Name(devices, r.key), r.name) << r.key;
}

TEST(KeyName, OnlyKeyIdsHaveNamesAndBuffersAreNeverOverrun) {
  CInputDevices devices;
  char16_t buffer[8];
  EXPECT_FALSE(devices.GetKeyName(0, buffer, 8));
  EXPECT_FALSE(devices.GetKeyName(256, buffer, 8));
  EXPECT_FALSE(devices.GetKeyName(1000, buffer, 8));
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  // The size counts the terminator: 3 leaves room for "Sp" and the zero, and the fourth element
  // must keep its x.
  EXPECT_TRUE(devices.GetKeyName(vk::kSpace, small, 3));
  EXPECT_EQ(std::u16string(small), u"Sp");
  EXPECT_EQ(small[3], u'x');
  // No room even for a terminator still counts as success, because the key has a name.
  EXPECT_TRUE(devices.GetKeyName(vk::kSpace, small, 0));
  wchar_t wide[16];
  EXPECT_TRUE(devices.GetKeyName('Q', wide, 16));
  EXPECT_EQ(std::wstring(wide), L"Q");
}

}  // namespace
}  // namespace qv
