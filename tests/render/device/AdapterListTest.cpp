// The adapter list over scripted null adapters: which modes are listed and in what order, the
// adapter and mode searches, the renderer capability test and the display-mode list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/device/NullDeviceFixture.h"

namespace qv::test {
namespace {

using devicekit::DisplayMode;
using devicekit::Format;

// Leaves out the refresh rate, so comparing two of these looks at size and format only.
struct Mode {
  uint32_t width;
  uint32_t height;
  Format format;
  friend bool operator==(const Mode&, const Mode&) = default;
};

// Keeps the order of the list, so comparing the result checks the sorting along with the contents.
std::vector<Mode> ListedModes(const DeviceTypeInfo& type) {
  std::vector<Mode> modes;
  for (const DisplayModeEntry& entry : type.modes) modes.push_back({entry.width, entry.height, entry.format});
  return modes;
}

class AdapterListTest : public NullDeviceTest {};

// The factory lists the X8R8G8B8 modes (the only ones the list asks for) with their refresh rates.
TEST_F(AdapterListTest, ModesFrom640x480UpAreListedOnceAndSortedByWidthThenHeight) {
  null::NullScript script;
  // Unsorted on purpose. 800x600 and 640x480 come twice with different refresh rates and must be
  // merged. 639x480, 640x479, 100x2000 and 2000x100 each miss the minimum in one dimension only,
  // so both dimensions have to be tested. Of the eleven modes four remain.
  script.adapters[0].modes = {
      {800, 600, 60, Format::X8R8G8B8},   {640, 480, 60, Format::X8R8G8B8},  {639, 480, 60, Format::X8R8G8B8},
      {640, 479, 60, Format::X8R8G8B8},   {800, 600, 75, Format::X8R8G8B8},  {1280, 1024, 60, Format::X8R8G8B8},
      {640, 480, 85, Format::X8R8G8B8},   {1280, 600, 60, Format::X8R8G8B8}, {1024, 768, 60, Format::R5G6B5},
      {100, 2000, 60, Format::X8R8G8B8},  {2000, 100, 60, Format::X8R8G8B8},
  };
  Use(script);
  CAdapterList& list = GetAdapterList();
  ASSERT_TRUE(list.EnsureCreated());
  ASSERT_EQ(list.GetAdapters().size(), 1u);
  const DeviceTypeInfo* type = list.GetFirstDeviceType(&list.GetAdapters()[0]);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->type, devicekit::DeviceType::Hal);
  EXPECT_EQ(type->desktopModeIndex, 0u);
  // Equal widths are ordered by height, which puts 1280x600 before 1280x1024.
  const std::vector<Mode> expected = {
      {640, 480, Format::X8R8G8B8},
      {800, 600, Format::X8R8G8B8},
      {1280, 600, Format::X8R8G8B8},
      {1280, 1024, Format::X8R8G8B8},
  };
  EXPECT_EQ(ListedModes(*type), expected);
  for (const DisplayModeEntry& entry : type->modes) EXPECT_EQ(entry.hardwareVertexProcessing, 1u);
}

TEST_F(AdapterListTest, ARefusedDisplayFormatDropsItsModesAndTheHardwareFlagFollowsTheCaps) {
  struct Case {
    const char* what;
    bool hardwareTransform;
    std::vector<Format> refused;
    std::vector<Mode> listed;
    uint8_t flag;
  };
  // In the refused case no mode is listed, so the loop over the modes has nothing to compare and
  // the flag in that row is not read.
  const Case cases[] = {
      {"accepted", true, {}, {{640, 480, Format::X8R8G8B8}, {800, 600, Format::X8R8G8B8}}, 1},
      {"no hardware transform", false, {}, {{640, 480, Format::X8R8G8B8}, {800, 600, Format::X8R8G8B8}}, 0},
      {"refused", true, {Format::X8R8G8B8}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    null::NullScript script;
    null::NullAdapter& adapter = script.adapters[0];
    adapter.modes = {{800, 600, 60, Format::X8R8G8B8}, {640, 480, 60, Format::X8R8G8B8}};
    adapter.refusedDisplayFormats = c.refused;
    // The scripted adapter has this bit set by default, as the accepted case relies on, so only
    // the case without it has to change the caps.
    if (!c.hardwareTransform) adapter.caps.devCaps &= ~devicekit::caps::kDevCapsHwTransformAndLight;
    Use(script);
    CAdapterList& list = GetAdapterList();
    ASSERT_TRUE(list.EnsureCreated()) << "an adapter without modes is still listed";
    // An empty name selects the first adapter, here the only one.
    const DeviceTypeInfo* type = list.FindAdapterDeviceType("");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(ListedModes(*type), c.listed);
    for (const DisplayModeEntry& entry : type->modes) EXPECT_EQ(entry.hardwareVertexProcessing, c.flag);
  }
}

TEST_F(AdapterListTest, FindAdapterMatchesTheDisplayDeviceNameIgnoringCaseElseTheFirst) {
  null::NullScript script;
  script.adapters = {AdapterNamed("\\\\.\\DISPLAY1", "first"), AdapterNamed("\\\\.\\DISPLAY2", "second")};
  Use(script);
  CAdapterList& list = GetAdapterList();
  ASSERT_TRUE(list.EnsureCreated());
  struct Case {
    const char* name;
    uint32_t ordinal;
  };
  // The whole name has to match apart from case. Without the device prefix, or with a space at the
  // end, DISPLAY2 is not recognised and the first adapter is the answer, as it is for an empty,
  // null or unknown name.
  const Case cases[] = {
      {"\\\\.\\DISPLAY2", 1}, {"\\\\.\\display2", 1}, {"\\\\.\\DiSpLaY1", 0},
      {"", 0},                {nullptr, 0},          {"\\\\.\\DISPLAY3", 0},
      {"DISPLAY2", 0},        {"\\\\.\\DISPLAY2 ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    const AdapterInfo* adapter = list.FindAdapter(c.name);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->ordinal, c.ordinal);
    // Compares addresses: both searches must end at the same entry, the first device type of the
    // adapter found.
    EXPECT_EQ(list.FindAdapterDeviceType(c.name), &adapter->deviceTypes.front());
  }
}

TEST_F(AdapterListTest, ModeSearchAnswersTheRequestedSizeWindowedAndAnExactModeOnTheFullScreen) {
  null::NullScript script;
  script.adapters[0].modes = {{800, 600, 60, Format::X8R8G8B8}, {1024, 768, 60, Format::X8R8G8B8}};
  Use(script);
  CAdapterList& list = GetAdapterList();
  ASSERT_TRUE(list.EnsureCreated());
  const DeviceTypeInfo* type = list.FindAdapterDeviceType("");
  ASSERT_NE(type, nullptr);
  struct Case {
    const char* what;
    uint32_t width, height, bits;
    bool windowed;
    bool found;
    Mode mode;
  };
  // Windowed, the requested size comes back even though 333x222 is not a listed mode. On the full
  // screen the size must be listed, and a bit count of 16 or 32 also has to fit the format. 24 is
  // neither, so it leaves the format open.
  const Case cases[] = {
      {"windowed, any size in the desktop format", 333, 222, 32, true, true, {333, 222, Format::X8R8G8B8}},
      {"full screen, exact size", 1024, 768, 32, false, true, {1024, 768, Format::X8R8G8B8}},
      {"full screen, no such size", 801, 600, 32, false, false, {}},
      {"full screen, 16 bits but only 32-bit modes", 800, 600, 16, false, false, {}},
      {"full screen, any other bit count takes any format", 800, 600, 24, false, true, {800, 600, Format::X8R8G8B8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayModeEntry mode;
    // The argument after the bit count asks for hardware modes only. The adapter has hardware
    // transform here, so it excludes nothing yet.
    ASSERT_EQ(list.FindDisplayMode(type, c.width, c.height, c.bits, true, c.windowed, &mode), c.found);
    if (c.found) {
      // The outer parentheses keep the commas inside the braces from splitting the macro's
      // arguments.
      EXPECT_EQ((Mode{mode.width, mode.height, mode.format}), c.mode);
    }
  }

  // Hardware only skips modes without hardware transform and lighting.
  script.adapters[0].caps.devCaps &= ~devicekit::caps::kDevCapsHwTransformAndLight;
  Use(script);
  ASSERT_TRUE(list.EnsureCreated());
  // Looked up again, because the earlier pointer belongs to the list made from the previous
  // script.
  type = list.FindAdapterDeviceType("");
  DisplayModeEntry mode;
  EXPECT_FALSE(list.FindDisplayMode(type, 800, 600, 32, true, false, &mode));
  EXPECT_TRUE(list.FindDisplayMode(type, 800, 600, 32, false, false, &mode));
  // The hardware condition holds for windowed modes too, although their size is free.
  EXPECT_FALSE(list.FindDisplayMode(type, 800, 600, 32, true, true, &mode));
}

TEST_F(AdapterListTest, RendererNeedsPixelShaders2HardwareTransformAndVertexShaders1) {
  struct Case {
    const char* what;
    uint32_t pixelShader;
    uint32_t vertexShader;
    bool hardwareTransform;
    bool supported;
  };
  // Each of the first three rows fails a single requirement and meets the other two, so no check
  // can hide behind another. The last row passes with pixel shaders at exactly 2.0.
  const Case cases[] = {
      {"pixel shaders 1.4", devicekit::PixelShaderVersion(1, 4), devicekit::VertexShaderVersion(3, 0), true, false},
      {"no hardware transform", devicekit::PixelShaderVersion(3, 0), devicekit::VertexShaderVersion(3, 0), false,
       false},
      {"vertex shaders 0", devicekit::PixelShaderVersion(2, 0), 0, true, false},
      {"pixel 2.0 and vertex 1.1", devicekit::PixelShaderVersion(2, 0), devicekit::VertexShaderVersion(1, 1), true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    null::NullScript script;
    devicekit::DeviceCaps& caps = script.adapters[0].caps;
    caps.pixelShaderVersion = c.pixelShader;
    caps.vertexShaderVersion = c.vertexShader;
    // Sets or clears the bit explicitly, so that a row does not depend on the default caps.
    if (c.hardwareTransform) {
      caps.devCaps |= devicekit::caps::kDevCapsHwTransformAndLight;
    } else {
      caps.devCaps &= ~devicekit::caps::kDevCapsHwTransformAndLight;
    }
    Use(script);
    EXPECT_EQ(AdapterSupportsRenderer(""), c.supported);
  }
}

// The adapter list sorts modes upwards, and this list comes out the other way round, for the
// adapters as well as for the modes within each. Width decides first: 1280x720 comes before
// 1024x768 despite its smaller height.
TEST_F(AdapterListTest, DisplayModeListComesOutLastAdapterLargestModeFirst) {
  null::NullScript script;
  script.adapters = {AdapterNamed("\\\\.\\DISPLAY1", "first"), AdapterNamed("\\\\.\\DISPLAY2", "second")};
  script.adapters[0].modes = {{800, 600, 60, Format::X8R8G8B8}, {640, 480, 60, Format::X8R8G8B8}};
  script.adapters[1].modes = {{1024, 768, 60, Format::X8R8G8B8}, {1280, 720, 60, Format::X8R8G8B8}};
  Use(script);
  DeviceSettings* list = GetDisplayModeList();
  ASSERT_NE(list, nullptr);
  std::vector<std::string> entries;
  // The entries are chained through link. What the test needs is copied into strings here, because
  // the chain is freed before the comparison.
  for (DeviceSettings* entry = list; entry != nullptr; entry = entry->link) {
    entries.push_back(std::string(entry->deviceName) + " " + std::to_string(entry->width) + "x" +
                      std::to_string(entry->height) + " vsync " + std::to_string(entry->vsync));
  }
  FreeDisplayModeList(list);
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "\\\\.\\DISPLAY2 1280x720 vsync 1",
                         "\\\\.\\DISPLAY2 1024x768 vsync 1",
                         "\\\\.\\DISPLAY1 800x600 vsync 1",
                         "\\\\.\\DISPLAY1 640x480 vsync 1",
                     }));
  // Freeing an empty list must be allowed, since GetDisplayModeList returns null when there are no
  // adapters.
  FreeDisplayModeList(nullptr);
}

// Without adapters each query has to answer null or false instead of reading an empty list, and
// creating a device must fail and leave none behind.
TEST_F(AdapterListTest, WithoutAdaptersNothingIsMadeAndTheNextUseTriesAgain) {
  null::NullScript script;
  script.adapters.clear();
  Use(script);
  CAdapterList& list = GetAdapterList();
  EXPECT_FALSE(list.EnsureCreated());
  EXPECT_EQ(list.GetFactory(), nullptr);
  EXPECT_EQ(list.FindAdapter(""), nullptr);
  EXPECT_EQ(list.FindAdapterDeviceType(""), nullptr);
  EXPECT_EQ(GetDisplayModeList(), nullptr);
  EXPECT_FALSE(AdapterSupportsRenderer(""));
  DeviceSettings settings = SettingsOf(640, 480);
  EXPECT_FALSE(Create(settings, true));
  EXPECT_EQ(GetRenderDevice().GetDevice(), nullptr);

  // The default script has an adapter again. The failed attempt must not be remembered, so the
  // same list object now succeeds.
  Use(null::NullScript());
  EXPECT_TRUE(list.EnsureCreated());
  EXPECT_EQ(list.GetDesktopMode().width, 1280u);
  // Overwrites the 640x480 set above with the desktop's size.
  list.GetDesktopSize(&settings);
  EXPECT_EQ(settings.width, 1280u);
  EXPECT_EQ(settings.height, 720u);
  // A null target must be tolerated.
  list.GetDesktopSize(nullptr);
}

}  // namespace
}  // namespace qv::test
