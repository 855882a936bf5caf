// Adapters, modes, capabilities and device creation answered from the script.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "tests/kits/device/null/NullDeviceFixture.h"

namespace devicekit::null {
namespace {

// Checks what a factory built from a NullScript answers about its adapters and which device
// requests it accepts. Each test takes the default script or edits one, passes it to
// CreateFactory, compares return codes and filled structures, then releases the factory. The
// two-adapter script made here serves the enumeration and format checks; its second adapter
// differs from the default one, so an answer taken from the wrong adapter shows. Present
// parameters run through a table whose rows edit a fresh windowed set. Script changes after
// creation go through GetControl, and a device is released before its factory.
NullScript TwoAdapterScript() {
  NullScript script;
  // Fields not set below keep the default adapter's values, so a difference between the two
  // adapters comes from one of these lines.
  NullAdapter second = DefaultNullAdapter();
  std::strcpy(second.identifier.description, "Second");
  std::strcpy(second.identifier.deviceName, "\\\\.\\DISPLAY2");
  second.desktop = DisplayMode{1024, 768, 75, Format::X8R8G8B8};
  // Three X8R8G8B8 modes and one R5G6B5, with 800x600 at 60 listed twice. The repeat stands after
  // the mode of the other format, so index 2 of X8R8G8B8 is right only if the lookup skips by
  // format and does not merge duplicates.
  second.modes = {{800, 600, 60, Format::X8R8G8B8},
                  {800, 600, 75, Format::X8R8G8B8},
                  {640, 480, 60, Format::R5G6B5},
                  {800, 600, 60, Format::X8R8G8B8}};
  second.caps.maxTextureWidth = 1024;
  second.caps.pixelShaderVersion = PixelShaderVersion(1, 4);
  second.caps.textureCaps &= ~caps::kTextureCapsMipCubeMap;
  // Both refusals belong to the second adapter alone; the format tables ask the same of adapter 0
  // and expect kOk there.
  second.refusedDisplayFormats = {Format::R5G6B5};
  second.refusedAutoGenMipmapFormats = {Format::A16B16G16R16F};
  // A NullScript already holds one default adapter, so this one gets ordinal 1 and the count
  // becomes 2.
  script.adapters.push_back(second);
  return script;
}

TEST(NullFactory, AdaptersAndModesAsScripted) {
  IFactory* factory = CreateFactory(TwoAdapterScript());
  ASSERT_EQ(factory->GetAdapterCount(), 2u);

  AdapterIdentifier first;
  ASSERT_EQ(factory->GetAdapterIdentifier(0, 0, &first), kOk);
  EXPECT_STREQ(first.description, "Null Device");
  EXPECT_STREQ(first.deviceName, "\\\\.\\DISPLAY1");
  AdapterIdentifier second;
  ASSERT_EQ(factory->GetAdapterIdentifier(1, 0, &second), kOk);
  EXPECT_STREQ(second.description, "Second");
  // Ordinals run from 0 to the count less one, so 2 is the first one out of range.
  EXPECT_EQ(factory->GetAdapterIdentifier(2, 0, &second), kErrInvalidCall);

  // The default adapter's five modes; the second's as scripted, duplicates and order kept, per format.
  EXPECT_EQ(factory->GetAdapterModeCount(0, Format::X8R8G8B8), 5u);
  EXPECT_EQ(factory->GetAdapterModeCount(1, Format::X8R8G8B8), 3u);
  EXPECT_EQ(factory->GetAdapterModeCount(1, Format::R5G6B5), 1u);
  // This call returns a count and not a code, so a bad ordinal shows as 0 modes.
  EXPECT_EQ(factory->GetAdapterModeCount(2, Format::X8R8G8B8), 0u);
  const DisplayMode expected[] = {
      {800, 600, 60, Format::X8R8G8B8}, {800, 600, 75, Format::X8R8G8B8}, {800, 600, 60, Format::X8R8G8B8}};
  // The index counts within the asked format: index 2 is the fourth entry of the scripted list,
  // because the R5G6B5 mode in between is passed over.
  for (uint32_t i = 0; i < 3; ++i) {
    DisplayMode mode;
    ASSERT_EQ(factory->EnumAdapterModes(1, Format::X8R8G8B8, i, &mode), kOk);
    EXPECT_EQ(mode.width, expected[i].width);
    EXPECT_EQ(mode.refreshRate, expected[i].refreshRate) << i;
  }
  DisplayMode mode;
  // Three modes match, so index 3 is one past the end although the script lists four modes in
  // total.
  EXPECT_EQ(factory->EnumAdapterModes(1, Format::X8R8G8B8, 3, &mode), kErrInvalidCall);
  ASSERT_EQ(factory->EnumAdapterModes(0, Format::X8R8G8B8, 4, &mode), kOk);
  EXPECT_EQ(mode.width, 1920u);
  // The current mode comes from the scripted desktop and need not be in the mode list: 1024x768 at
  // 75 is not among the second adapter's modes.
  ASSERT_EQ(factory->GetAdapterDisplayMode(1, &mode), kOk);
  EXPECT_EQ(mode.width, 1024u);
  EXPECT_EQ(mode.refreshRate, 75u);
  ASSERT_EQ(factory->GetAdapterDisplayMode(0, &mode), kOk);
  EXPECT_EQ(mode.width, 1280u);

  DeviceCaps caps;
  ASSERT_EQ(factory->GetDeviceCaps(1, DeviceType::Hal, &caps), kOk);
  EXPECT_EQ(caps.maxTextureWidth, 1024u);
  EXPECT_EQ(ShaderMajorVersion(caps.pixelShaderVersion), 1u);
  // TwoAdapterScript sets no ordinal in the capabilities; the expected 1 is the adapter's position
  // in the script.
  EXPECT_EQ(caps.adapterOrdinal, 1u);
  ASSERT_EQ(factory->GetDeviceCaps(0, DeviceType::Hal, &caps), kOk);
  EXPECT_EQ(caps.vertexShaderVersion, VertexShaderVersion(3, 0));
  EXPECT_NE(caps.devCaps & caps::kDevCapsHwTransformAndLight, 0u);
  EXPECT_EQ(caps.numSimultaneousRTs, 4u);
  // A device type that is not offered answers kErrNotAvailable, whereas kErrInvalidCall is what a
  // bad ordinal gets.
  EXPECT_EQ(factory->GetDeviceCaps(0, DeviceType::Ref, &caps), kErrNotAvailable);
  factory->Release();
}

TEST(NullFactory, DeviceTypeAndFormatChecks) {
  IFactory* factory = CreateFactory(TwoAdapterScript());
  struct TypeCase {
    uint32_t adapter;
    DeviceType type;
    Format display;
    Format backBuffer;
    bool windowed;
    HResult expected;
  };
  // An unsupported combination gives kErrNotAvailable, an adapter out of range kErrInvalidCall.
  // A8R8G8B8 passes as a back buffer but not as a display format, and an Unknown back buffer
  // passes when windowed.
  const TypeCase types[] = {
      {0, DeviceType::Hal, Format::X8R8G8B8, Format::A8R8G8B8, false, kOk},
      {0, DeviceType::Hal, Format::X8R8G8B8, Format::Unknown, true, kOk},
      {0, DeviceType::Ref, Format::X8R8G8B8, Format::A8R8G8B8, false, kErrNotAvailable},
      {0, DeviceType::Hal, Format::A8R8G8B8, Format::A8R8G8B8, false, kErrNotAvailable},
      {1, DeviceType::Hal, Format::R5G6B5, Format::R5G6B5, false, kErrNotAvailable},  // refused by the script
      {0, DeviceType::Hal, Format::R5G6B5, Format::R5G6B5, false, kOk},
      {2, DeviceType::Hal, Format::X8R8G8B8, Format::A8R8G8B8, false, kErrInvalidCall},
  };
  for (const TypeCase& c : types) {
    EXPECT_EQ(factory->CheckDeviceType(c.adapter, c.type, c.display, c.backBuffer, c.windowed), c.expected)
        << c.adapter << " display " << static_cast<uint32_t>(c.display);
  }
  struct FormatCase {
    uint32_t adapter;
    uint32_t usage;
    ResourceType type;
    Format format;
    HResult expected;
  };
  // The answer depends on format, usage and resource type together. D24S8 passes as a depth
  // stencil surface but not as a plain texture, and Dxt5 passes as a dynamic texture but not as a
  // render target.
  const FormatCase formats[] = {
      {0, usage::kAutoGenMipmap, ResourceType::Texture, Format::A8R8G8B8, kOk},
      {0, usage::kAutoGenMipmap, ResourceType::Texture, Format::Dxt1, kErrNotAvailable},
      {1, usage::kAutoGenMipmap, ResourceType::Texture, Format::A16B16G16R16F, kErrNotAvailable},
      {0, usage::kAutoGenMipmap, ResourceType::Texture, Format::A16B16G16R16F, kOk},
      {0, usage::kRenderTarget, ResourceType::Texture, Format::R32F, kOk},
      {0, usage::kRenderTarget, ResourceType::Texture, Format::Dxt5, kErrNotAvailable},
      {0, usage::kDynamic, ResourceType::Texture, Format::Dxt5, kOk},
      {0, 0, ResourceType::CubeTexture, Format::L8, kOk},
      {0, usage::kDepthStencil, ResourceType::Surface, Format::D24S8, kOk},
      {0, usage::kDepthStencil, ResourceType::Surface, Format::A8R8G8B8, kErrNotAvailable},
      {0, 0, ResourceType::Texture, Format::D24S8, kErrNotAvailable},
  };
  for (const FormatCase& c : formats) {
    EXPECT_EQ(
        factory->CheckDeviceFormat(c.adapter, DeviceType::Hal, Format::X8R8G8B8, c.usage, c.type, c.format),
        c.expected)
        << "usage " << c.usage << " format " << static_cast<uint32_t>(c.format);
  }
  // Without the capability nothing generates mipmaps.
  factory->Release();
  NullScript noAutoGen;
  // Only this one bit is cleared. The request below is the first row of the table above, which
  // gave kOk, so the refusal comes from the missing capability.
  noAutoGen.adapters[0].caps.caps2 &= ~caps::kCaps2CanAutoGenMipmap;
  factory = CreateFactory(noAutoGen);
  EXPECT_EQ(factory->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, usage::kAutoGenMipmap,
                                       ResourceType::Texture, Format::A8R8G8B8),
            kErrNotAvailable);
  factory->Release();
}

// One row of the creation table. The edit is a plain function pointer, so its lambda cannot
// capture anything, and the name becomes part of the test name, so it must be unique and made of
// letters and digits.
struct CreateCase {
  const char* name;
  void (*edit)(PresentParameters&);
  HResult expected;
};

// GoogleTest finds this through the namespace of CreateCase; without it, a failure would print the
// row as raw bytes.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class CreateDeviceTable : public ::testing::TestWithParam<CreateCase> {};

// Runs once per row with its own factory and parameters, so no row sees what an earlier one
// changed.
TEST_P(CreateDeviceTable, PresentParametersAcceptedOrRefused) {
  IFactory* factory = CreateFactory();
  PresentParameters parameters = WindowedParameters();
  GetParam().edit(parameters);
  IDevice* device = nullptr;
  EXPECT_EQ(factory->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing, &parameters,
                                  &device),
            GetParam().expected);
  // The device pointer starts as null and must be set exactly when the call succeeds, so a refusal
  // that still hands out a device fails here.
  EXPECT_EQ(device != nullptr, GetParam().expected == kOk);
  if (device != nullptr) device->Release();
  factory->Release();
}

// Each edit starts from WindowedParameters, which the first row leaves as they are and expects to
// be accepted.
const CreateCase kCreateCases[] = {
    {"Windowed", [](PresentParameters&) {}, kOk},
    {"FullScreenAtAMode",
     [](PresentParameters& p) {
       p.windowed = 0;
       p.backBufferWidth = 800;
       p.backBufferHeight = 600;
       p.swapEffect = swapeffect::kDiscard;
       p.fullScreenRefreshRate = 60;
     },
     kOk},
    {"FullScreenNotAMode",
     [](PresentParameters& p) {
       // The size stays that of the windowed set, which matches no listed mode; full screen needs
       // one that does.
       p.windowed = 0;
       p.swapEffect = swapeffect::kDiscard;
     },
     kErrInvalidCall},
    {"FullScreenRefreshNotOffered",
     [](PresentParameters& p) {
       p.windowed = 0;
       p.backBufferWidth = 800;
       p.backBufferHeight = 600;
       p.fullScreenRefreshRate = 75;
     },
     kErrInvalidCall},
    {"WindowedWithRefreshRate", [](PresentParameters& p) { p.fullScreenRefreshRate = 60; }, kErrInvalidCall},
    {"ZeroSizeWithoutWindow", [](PresentParameters& p) { p.backBufferWidth = 0; }, kErrInvalidCall},
    {"UnknownFormatWindowedTakesDesktop", [](PresentParameters& p) { p.backBufferFormat = Format::Unknown; },
     kOk},
    {"NotABackBufferFormat", [](PresentParameters& p) { p.backBufferFormat = Format::R32F; },
     kErrInvalidCall},
    {"SwapEffectZero", [](PresentParameters& p) { p.swapEffect = 0; }, kErrInvalidCall},
    {"CopyWithTwoBuffers", [](PresentParameters& p) { p.backBufferCount = 2; }, kErrInvalidCall},
    {"FourBuffers",
     [](PresentParameters& p) {
       // Discard is set so that the count is not refused for the reason of the row above, where a
       // copy swap chain may not have two buffers. Four is too many under discard as well.
       p.swapEffect = swapeffect::kDiscard;
       p.backBufferCount = 4;
     },
     kErrInvalidCall},
    {"Multisampled", [](PresentParameters& p) { p.multiSampleType = 4; }, kErrInvalidCall},
    {"DepthFormatNotDepth", [](PresentParameters& p) { p.autoDepthStencilFormat = Format::A8R8G8B8; },
     kErrInvalidCall},
    {"NoAutoDepthIgnoresItsFormat",
     [](PresentParameters& p) {
       // With automatic depth turned off its format is not looked at, so Unknown passes here while
       // the row above is refused for a colour format.
       p.enableAutoDepthStencil = 0;
       p.autoDepthStencilFormat = Format::Unknown;
     },
     kOk},
    {"IntervalTwoWindowed", [](PresentParameters& p) { p.presentationInterval = 2; }, kErrInvalidCall},
};

// The generator appends the row's name instead of an index, giving names that end in /Windowed or
// /FourBuffers.
INSTANTIATE_TEST_SUITE_P(Cases, CreateDeviceTable, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NullFactory, CreateDeviceFillsParametersAndRefusesAsScripted) {
  IFactory* factory = CreateFactory();
  PresentParameters parameters = WindowedParameters();
  // Unknown and 0 ask the factory to choose; CreateDevice writes its choices back into the
  // caller's structure, here the desktop format and one buffer.
  parameters.backBufferFormat = Format::Unknown;
  parameters.backBufferCount = 0;
  IDevice* device = nullptr;
  ASSERT_EQ(factory->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing, &parameters,
                                  &device),
            kOk);
  EXPECT_EQ(parameters.backBufferFormat, Format::X8R8G8B8);  // the desktop's
  EXPECT_EQ(parameters.backBufferCount, 1u);
  // Device and factory share one control object, so a script change made through either is seen by
  // both.
  EXPECT_EQ(GetControl(device), GetControl(factory));
  device->Release();

  // The successful call wrote into the structure, so the refusals below start from a fresh set.
  parameters = WindowedParameters();
  // One way of processing vertices, exactly.
  EXPECT_EQ(factory->CreateDevice(0, DeviceType::Hal, nullptr, 0, &parameters, &device), kErrInvalidCall);
  EXPECT_EQ(factory->CreateDevice(0, DeviceType::Hal, nullptr,
                                  create::kHardwareVertexProcessing | create::kSoftwareVertexProcessing,
                                  &parameters, &device),
            kErrInvalidCall);
  // The default script has a single adapter, so ordinal 1 is already out of range.
  EXPECT_EQ(factory->CreateDevice(1, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing, &parameters,
                                  &device),
            kErrInvalidCall);
  EXPECT_EQ(factory->CreateDevice(0, DeviceType::Ref, nullptr, create::kHardwareVertexProcessing, &parameters,
                                  &device),
            kErrNotAvailable);
  // The script is read at the time of the call, so a switch set on a living factory affects the
  // next creation.
  GetControl(factory)->Script().refuseCreateDevice = true;
  EXPECT_EQ(
      factory->CreateDevice(0, DeviceType::Hal, nullptr,
                            create::kHardwareVertexProcessing | create::kMultithreaded, &parameters, &device),
      kErrNotAvailable);
  // After the Release above, the variable still held the old device's address, so null here shows
  // that a refused creation clears the output.
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(GetControl(factory)->CountLiveObjects(), 0u);
  factory->Release();
}

// With the mode list emptied, the desktop size stands in for it: 1280x720 is accepted in full
// screen, while 800x600 is refused, although the default list offers it.
TEST(NullFactory, FullScreenAtTheDesktopSizeWithoutAnyListedMode) {
  NullScript script;
  script.adapters[0].modes.clear();
  IFactory* factory = CreateFactory(script);
  EXPECT_EQ(factory->GetAdapterModeCount(0, Format::X8R8G8B8), 0u);
  PresentParameters parameters = WindowedParameters(1280, 720);
  parameters.windowed = 0;
  parameters.swapEffect = swapeffect::kDiscard;
  IDevice* device = nullptr;
  ASSERT_EQ(factory->CreateDevice(0, DeviceType::Hal, nullptr, 0x46, &parameters, &device), kOk);
  device->Release();
  parameters = WindowedParameters(800, 600);
  parameters.windowed = 0;
  EXPECT_EQ(factory->CreateDevice(0, DeviceType::Hal, nullptr, 0x46, &parameters, &device), kErrInvalidCall);
  factory->Release();
}

// The scripted limit must be both reported and enforced. With a maximum width of 1024, a texture
// 2048 wide is refused and one of exactly 1024 is created, so the bound is inclusive.
TEST(NullFactory, DeviceCapsFollowTheScript) {
  NullScript script;
  script.adapters[0].caps.maxTextureWidth = 1024;
  IFactory* factory = CreateFactory(script);
  PresentParameters parameters = WindowedParameters();
  IDevice* device = nullptr;
  ASSERT_EQ(factory->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing, &parameters,
                                  &device),
            kOk);
  DeviceCaps caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), kOk);
  EXPECT_EQ(caps.maxTextureWidth, 1024u);
  ITexture* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(2048, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture),
            kErrInvalidCall);
  EXPECT_EQ(device->CreateTexture(1024, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
  texture->Release();
  // The same device answered this query a moment ago; the switch applies to it without creating it
  // again.
  GetControl(factory)->Script().refuseDeviceCaps = true;
  EXPECT_EQ(device->GetDeviceCaps(&caps), kErrNotAvailable);
  device->Release();
  factory->Release();
}

}  // namespace
}  // namespace devicekit::null
