// The render device over the null back-end: creation and its choices, the present parameters,
// the default states, the reset with its wait for a lost device, the wait for the GPU, the
// release and rebuild lists around a reset, and the back-end's reset rule.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/render/device/PresentParameters.h"
#include "engine/render/device/WindowStyle.h"
#include "tests/render/device/NullDeviceFixture.h"

namespace qv::test {
namespace {

using devicekit::Format;
using devicekit::RenderState;
using devicekit::SamplerState;

// An empty subclass that gives these tests their own suite name while set-up and tear-down come
// from the fixture. They share the one global device, so a test that needs another script goes
// through Use(), which releases the device before the back-end is swapped. Plain Create() calls
// may follow each other on a living device.
class RenderDeviceTest : public NullDeviceTest {};

TEST_F(RenderDeviceTest, CreatedDeviceHoldsItsRecordsAndReleaseLeavesNothing) {
  ASSERT_TRUE(Create(SettingsOf(800, 600), true));
  CRenderDevice& device = GetRenderDevice();
  ASSERT_NE(device.GetDevice(), nullptr);
  EXPECT_EQ(device.GetLinearDepthFormat(), Format::R32F);
  EXPECT_EQ(device.GetSceneBufferFormat(), Format::A8R8G8B8);
  EXPECT_EQ(device.GetSecondSceneBufferFormat(), Format::A8R8G8B8);
  EXPECT_EQ(device.GetCaps().maxTextureWidth, null::DefaultNullAdapter().caps.maxTextureWidth);
  EXPECT_NE(device.GetDefaultBackBuffer(), nullptr);
  EXPECT_NE(device.GetDefaultDepthSurface(), nullptr);
  EXPECT_STREQ(result.deviceName, null::DefaultNullAdapter().identifier.deviceName);
  // The settings record handed back stands alone: creation leaves its link null.
  EXPECT_EQ(result.link, nullptr);
  // The back-end stays while the device lives: its adapter record is in the current list.
  EXPECT_FALSE(UseDeviceBackend(DeviceBackendKind::kGl));
  EXPECT_EQ(GetDeviceBackendKind(), DeviceBackendKind::kNull);
  ASSERT_NE(device.GetAdapter(), nullptr);
  EXPECT_STREQ(device.GetAdapter()->identifier.deviceName, null::DefaultNullAdapter().identifier.deviceName);

  // The reference is fetched while the device lives and used after Release(). That works because
  // the control belongs to the selected back-end, which stays in place until another is chosen, so
  // its live-object count can prove that nothing was left behind.
  null::INullControl& control = Control();
  device.Release();
  EXPECT_EQ(device.GetDevice(), nullptr);
  EXPECT_EQ(device.GetDefaultBackBuffer(), nullptr);
  // Release() also puts the records back to their empty values, so callers that read a format or a
  // size without a device get Unknown and 0 rather than the last device's values.
  EXPECT_EQ(device.GetLinearDepthFormat(), Format::Unknown);
  EXPECT_EQ(device.GetPresentParameters().backBufferWidth, 0u);
  EXPECT_EQ(control.CountLiveObjects(), 0u);
  device.Release();  // twice is harmless
}

TEST_F(RenderDeviceTest, PresentParametersFollowWindowedAndVsync) {
  struct Case {
    bool windowed;
    uint32_t vsync;
    uint32_t swapEffect;
    uint32_t interval;
  };
  // The swap effect follows windowed alone and the interval follows vsync alone. Any non-zero
  // vsync gives interval one: 7 presents like 1, yet the result record still holds 7, because the
  // setting is handed back as asked and not normalised.
  const Case cases[] = {
      {true, 1, devicekit::swapeffect::kCopy, devicekit::presentinterval::kOne},
      {true, 0, devicekit::swapeffect::kCopy, devicekit::presentinterval::kImmediate},
      {false, 1, devicekit::swapeffect::kDiscard, devicekit::presentinterval::kOne},
      {false, 7, devicekit::swapeffect::kDiscard, devicekit::presentinterval::kOne},
      {false, 0, devicekit::swapeffect::kDiscard, devicekit::presentinterval::kImmediate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "windowed " << c.windowed << " vsync " << c.vsync);
    // The device of the previous case is still alive here, so the loop also covers Create()
    // replacing a device with one of other parameters.
    ASSERT_TRUE(Create(SettingsOf(1024, 768, c.vsync), c.windowed));
    const devicekit::PresentParameters& p = GetRenderDevice().GetPresentParameters();
    EXPECT_EQ(p.backBufferWidth, 1024u);
    EXPECT_EQ(p.backBufferHeight, 768u);
    EXPECT_EQ(p.backBufferFormat, Format::A8R8G8B8);
    EXPECT_EQ(p.backBufferCount, 1u);
    EXPECT_EQ(p.multiSampleType, 0u);
    EXPECT_EQ(p.multiSampleQuality, 0u);
    EXPECT_EQ(p.swapEffect, c.swapEffect);
    EXPECT_EQ(p.deviceWindow, nullptr);
    EXPECT_EQ(p.windowed, c.windowed ? 1u : 0u);
    EXPECT_EQ(p.enableAutoDepthStencil, 1u);
    EXPECT_EQ(p.autoDepthStencilFormat, Format::D24S8);
    EXPECT_EQ(p.flags, 2u);
    EXPECT_EQ(p.fullScreenRefreshRate, 0u);
    EXPECT_EQ(p.presentationInterval, c.interval);
    EXPECT_EQ(result.vsync, c.vsync);
  }
}

TEST_F(RenderDeviceTest, TheModeComesFromTheAdapterListWithItsFallbacks) {
  null::NullScript script;
  script.adapters = {AdapterNamed("\\\\.\\DISPLAY1", "first"), AdapterNamed("\\\\.\\DISPLAY2", "second")};
  // 1000x700 is missing from this list too, so the windowed case on the second adapter shows that
  // a window's size is not matched against the modes. The first adapter keeps the default modes,
  // which supply the 640x480 and 1280x720 expected below.
  script.adapters[1].modes = {{1024, 768, 60, Format::X8R8G8B8}, {800, 600, 60, Format::X8R8G8B8}};
  Use(script);
  struct Case {
    const char* what;
    DeviceSettings settings;
    bool windowed;
    const char* device;
    uint32_t width, height;
  };
  // A zero in either dimension replaces both: 0x700 becomes 1280x720, not 1280x700. The device
  // name is matched without regard to case, and the result holds the adapter's own spelling, so
  // "display2" comes back as "DISPLAY2". Full screen with no match goes to the smallest mode, not
  // the nearest one: 1000x700 gives 640x480 although 1024x768 is listed.
  const Case cases[] = {
      {"windowed at any size", SettingsOf(1000, 700), true, "\\\\.\\DISPLAY1", 1000, 700},
      {"windowed on the named adapter", SettingsOf(1000, 700, 1, "\\\\.\\display2"), true, "\\\\.\\DISPLAY2",
       1000, 700},
      {"width 0 takes the desktop's size", SettingsOf(0, 700), true, "\\\\.\\DISPLAY1", 1280, 720},
      {"height 0 takes the desktop's size", SettingsOf(1000, 0), false, "\\\\.\\DISPLAY1", 1280, 720},
      {"full screen at a listed size", SettingsOf(1024, 768), false, "\\\\.\\DISPLAY1", 1024, 768},
      {"full screen at an unlisted size takes the smallest mode", SettingsOf(1000, 700), false,
       "\\\\.\\DISPLAY1", 640, 480},
      {"full screen ignores the device name", SettingsOf(1024, 768, 1, "\\\\.\\DISPLAY2"), false,
       "\\\\.\\DISPLAY1", 1024, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Create(c.settings, c.windowed));
    EXPECT_STREQ(result.deviceName, c.device);
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    EXPECT_EQ(GetRenderDevice().GetPresentParameters().backBufferWidth, c.width);
    EXPECT_EQ(GetRenderDevice().GetPresentParameters().backBufferHeight, c.height);
  }
}

// An adapter whose every mode is refused still makes a device: a window at the size asked for,
// the full screen at the desktop's.
TEST_F(RenderDeviceTest, AnEmptyModeListFallsBackInsteadOfIndexingIt) {
  null::NullScript script;
  // A default script already holds one adapter, so entry 0 can be changed in place. Refusing this
  // format is what empties the mode list.
  script.adapters[0].refusedDisplayFormats = {Format::X8R8G8B8};
  Use(script);
  ASSERT_TRUE(Create(SettingsOf(900, 500), true));
  EXPECT_EQ(result.width, 900u);
  EXPECT_EQ(result.height, 500u);
  // With no mode to choose from, full screen cannot take the smallest one as it does for an
  // unlisted size, so the expected size is the desktop's 1280x720 and not the 900x500 asked for.
  ASSERT_TRUE(Create(SettingsOf(900, 500), false));
  EXPECT_EQ(result.width, 1280u);
  EXPECT_EQ(result.height, 720u);
}

TEST_F(RenderDeviceTest, RefusedCreationAndUnreadableCapsLeaveNoDevice) {
  struct Case {
    const char* what;
    bool refuseCreate;
    bool refuseCaps;
    const char* text;
  };
  // Both failures make Create() answer false, but they report differently: a refused creation
  // writes its line to stderr, unreadable capabilities write nothing. The text is compared whole,
  // so extra output fails the test as well.
  const Case cases[] = {
      {"creation refused", true, false, "Error: Failed to create renderer\n"},
      {"capabilities unreadable", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    null::NullScript script;
    script.refuseCreateDevice = c.refuseCreate;
    script.refuseDeviceCaps = c.refuseCaps;
    Use(script);
    // Google Test allows one stderr capture at a time, so each pass has to end its capture with
    // GetCapturedStderr() before the next pass starts another.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Create(SettingsOf(800, 600), true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
    EXPECT_EQ(GetRenderDevice().GetDevice(), nullptr);
    // The control can be asked although no device exists. Zero live objects means that whatever
    // was made before the failing step was released again.
    EXPECT_EQ(Control().CountLiveObjects(), 0u);
  }
}

// The renderer's defaults, written out as the design lists them.
TEST_F(RenderDeviceTest, DefaultStatesAreSetInTheirOrderAtCreation) {
  using namespace devicekit;
  ASSERT_TRUE(Create(SettingsOf(800, 600), true));
  std::vector<std::pair<uint32_t, uint32_t>> renderStates;
  // SetUp() installed a fresh back-end and nothing has taken its log yet, so this log holds the
  // whole creation. It is kept in a variable because it is searched three times below.
  std::vector<null::Call> log = Control().TakeLog();
  for (const null::Call& call : CallsOf(log, null::CallKind::SetRenderState))
    renderStates.push_back({call.args[0], call.args[1]});
  // The log stores plain 32-bit arguments, so the enumerator is converted to its number before the
  // pairs are compared.
  const auto rs = [](RenderState state, uint32_t value) {
    return std::make_pair(static_cast<uint32_t>(state), value);
  };
  // The vectors are compared whole, so a state that is added, dropped, repeated or moved at
  // creation fails the test. A deliberate change of a default has to be made here too, at the same
  // position.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      rs(RenderState::FogTableMode, 3),
      rs(RenderState::FogVertexMode, 0),
      rs(RenderState::CullMode, 3),
      rs(RenderState::ZEnable, 1),
      rs(RenderState::ZWriteEnable, 1),
      rs(RenderState::ZFunc, 4),
      rs(RenderState::SpecularEnable, 0),
      rs(RenderState::ShadeMode, 2),
      rs(RenderState::DitherEnable, 1),
      rs(RenderState::FillMode, 3),
      rs(RenderState::AlphaBlendEnable, 0),
      rs(RenderState::AlphaTestEnable, 0),
      rs(RenderState::AlphaFunc, 7),
      rs(RenderState::SrcBlend, 5),
      rs(RenderState::DestBlend, 6),
      rs(RenderState::ColorVertex, 0),
      rs(RenderState::VertexBlend, 0),
      rs(RenderState::IndexedVertexBlendEnable, 0),
      rs(RenderState::NormalizeNormals, 0),
      rs(RenderState::Clipping, 1),
      rs(RenderState::ScissorTestEnable, 0),
      rs(RenderState::StencilEnable, 0),
      rs(RenderState::StencilFunc, 3),
      rs(RenderState::StencilRef, 0),
      rs(RenderState::StencilPass, 1),
      rs(RenderState::StencilFail, 1),
      rs(RenderState::StencilMask, 0xFFFFFFFFu),
      rs(RenderState::StencilWriteMask, 0xFFFFFFFFu),
      rs(RenderState::AlphaRef, 0),
  };
  EXPECT_EQ(renderStates, expected);

  // Software vertex processing is set between the render states and the samplers, and the alpha
  // reference comes after the last sampler.
  std::vector<null::CallKind> kinds;
  // Neighbouring calls of one kind fold into a single entry, and calls of other kinds are skipped
  // without breaking a run. Render states, one software call, many sampler states and a last
  // render state therefore give four entries, whatever the length of each run.
  for (const null::Call& call : log) {
    if (call.kind == null::CallKind::SetRenderState || call.kind == null::CallKind::SetSamplerState ||
        call.kind == null::CallKind::SetSoftwareVertexProcessing) {
      if (kinds.empty() || kinds.back() != call.kind) kinds.push_back(call.kind);
    }
  }
  EXPECT_EQ(kinds, (std::vector<null::CallKind>{
                       null::CallKind::SetRenderState, null::CallKind::SetSoftwareVertexProcessing,
                       null::CallKind::SetSamplerState, null::CallKind::SetRenderState}));
  const std::vector<null::Call> software = CallsOf(log, null::CallKind::SetSoftwareVertexProcessing);
  ASSERT_EQ(software.size(), 1u);
  EXPECT_EQ(software[0].args[0], 0u) << "the null adapter has hardware transform and lighting";
}

TEST_F(RenderDeviceTest, SamplerDefaultsFollowTheThreeSettings) {
  using devicekit::TextureFilter;
  // The filters are written as numbers since GetSamplerState() answers with a raw 32-bit value.
  constexpr uint32_t kLinear = 2, kPoint = 1, kAnisotropic = 3;
  struct Case {
    const char* what;
    RenderSamplerSettings settings;
    uint32_t capsAnisotropy;
    uint32_t minFilter, mipFilter, maxAnisotropy;
  };
  // Anisotropy counts from 2 upwards and is limited by the adapter: 16 asked with a cap of 8 gives
  // 8, while 1 leaves the linear filter and a maximum of 1. It changes the minifying filter alone;
  // magnifying stays linear in every row. The trilinear flag changes the mip filter from point to
  // linear.
  const Case cases[] = {
      {"all zero", {}, 16, kLinear, kPoint, 1},
      {"anisotropy 1 is not anisotropic", {0.0f, false, 1}, 16, kLinear, kPoint, 1},
      {"anisotropy 4", {0.0f, false, 4}, 16, kAnisotropic, kPoint, 4},
      {"anisotropy above the caps", {0.0f, false, 16}, 8, kAnisotropic, kPoint, 8},
      {"trilinear with a bias", {-0.5f, true, 0}, 16, kLinear, kLinear, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    null::NullScript script;
    script.adapters[0].caps.maxAnisotropy = c.capsAnisotropy;
    Use(script);
    // The settings have to be in place before Create(), which writes them into the samplers. The
    // fixture empties them again at tear-down.
    SetRenderSamplerSettings(c.settings);
    ASSERT_TRUE(Create(SettingsOf(800, 600), true));
    devicekit::IDevice* device = GetRenderDevice().GetDevice();
    for (uint32_t sampler = 0; sampler < 8; ++sampler) {
      SCOPED_TRACE(sampler);
      const auto state = [&](SamplerState which) {
        // A start value that matches none of the expected ones, so a getter that leaves the output
        // untouched cannot pass as a correct answer, least of all where 0 is expected.
        uint32_t value = 0xDEADu;
        EXPECT_EQ(device->GetSamplerState(sampler, which, &value), devicekit::kOk);
        return value;
      };
      EXPECT_EQ(state(SamplerState::MinFilter), c.minFilter);
      EXPECT_EQ(state(SamplerState::MagFilter), kLinear);
      EXPECT_EQ(state(SamplerState::MipFilter), c.mipFilter);
      EXPECT_EQ(state(SamplerState::MaxAnisotropy), c.maxAnisotropy);
      // The bias travels through the 32-bit state as the bit pattern of its float, not as a
      // converted integer: -0.5f is stored as 0xBF000000.
      EXPECT_EQ(state(SamplerState::MipMapLodBias), devicekit::FloatBits(c.settings.mipLodBias));
      EXPECT_EQ(state(SamplerState::AddressU), devicekit::address::kWrap);
      EXPECT_EQ(state(SamplerState::AddressV), devicekit::address::kWrap);
      EXPECT_EQ(state(SamplerState::SrgbTexture), 0u);
    }
  }
}

TEST_F(RenderDeviceTest, WithoutHardwareTransformVerticesAreProcessedInSoftware) {
  null::NullScript script;
  // Clears this one capability bit and leaves the others, so the switch to software processing can
  // be put down to it. The default adapter has the bit, and there the state is set to 0.
  script.adapters[0].caps.devCaps &= ~devicekit::caps::kDevCapsHwTransformAndLight;
  Use(script);
  ASSERT_TRUE(Create(SettingsOf(800, 600), true));
  EXPECT_TRUE(GetRenderDevice().GetDevice()->GetSoftwareVertexProcessing());
}

// The reset polls a lost device 21 times, 100 ms apart, and then tries once more.
TEST_F(RenderDeviceTest, ResetWaitsForALostDeviceAtMost21Polls) {
  struct Case {
    const char* what;
    uint32_t lostPolls;
    bool reset;
    uint32_t waits;
  };
  // The poll that finds the device back has its own wait: 2 lost polls cost 3 waits and 20 cost
  // 21. With 21 lost polls the allowance is used up just before the device would have answered, so
  // the reset fails after the same 21 waits. A device that is never lost is reset without any
  // wait.
  const Case cases[] = {
      {"lost through every poll", 50, false, 21}, {"lost through exactly 21 polls", 21, false, 21},
      {"back on the last poll", 20, true, 21},    {"back on the third poll", 2, true, 3},
      {"resettable at once", 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    null::NullScript script;
    script.lostPolls = c.lostPolls;
    Use(script);
    ASSERT_TRUE(Create(SettingsOf(800, 600), true));
    CRenderDevice& device = GetRenderDevice();
    // The device's own resources must go before the reset, because the back-end refuses to reset
    // while device-memory resources are alive. Without this call the false answers could come from
    // that rule instead of the lost device.
    device.OnLostDevice();
    Control().LoseDevice();
    // Drops the sleeps recorded so far, so that the counts below belong to the reset alone.
    FakeDeviceClock::sleeps.clear();
    EXPECT_EQ(device.ResetSamePresentation(), c.reset);
    EXPECT_EQ(FakeDeviceClock::CountSleepsOf(100), c.waits);
    EXPECT_EQ(FakeDeviceClock::sleeps.size(), c.waits) << "no other wait";
  }
}

TEST_F(RenderDeviceTest, WaitForGpuGivesUpOneSecondAfterItsFirstPollAndIssuesTheQuery) {
  null::NullScript script;
  script.eventQueriesNeverSignal = true;
  Use(script);
  ASSERT_TRUE(Create(SettingsOf(800, 600), true));
  CRenderDevice& device = GetRenderDevice();
  ASSERT_TRUE(device.Present());  // the first present makes the query and issues it
  // Throws away the log of creation and of the first present, so the polls and the issue counted
  // below come from the second present.
  Control().TakeLog();
  const uint32_t start = FakeDeviceClock::now;
  // Running out of time is not a failure: the frame is still presented and the answer stays true.
  EXPECT_TRUE(device.Present());
  const uint32_t waited = FakeDeviceClock::now - start;
  // The fake clock moves 7 ms per yield, so the limit is first passed after 143 yields, at 1001
  // ms. The upper bound leaves room for two steps, up to 1014 ms, and the integer division below
  // asks for at least 142 polls.
  EXPECT_GT(waited, 1000u);
  EXPECT_LE(waited, 1000u + 2 * FakeDeviceClock::kYieldStepMs);
  const std::vector<null::Call> log = Control().TakeLog();
  const std::vector<null::Call> polls = CallsOf(log, null::CallKind::QueryGetData);
  EXPECT_GE(polls.size(), 1000u / FakeDeviceClock::kYieldStepMs);
  const std::vector<null::Call> issues = CallsOf(log, null::CallKind::QueryIssue);
  // The query that never signalled is issued again exactly once, so the next frame has something
  // to wait for.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].args[0], devicekit::issue::kEnd);
  EXPECT_EQ(FakeDeviceClock::CountSleepsOf(0), FakeDeviceClock::sleeps.size()) << "only yields between polls";
}

TEST_F(RenderDeviceTest, AnEventQueryThatCannotBeMadeIsNotAskedForAgainUntilTheNextDevice) {
  null::NullScript script;
  script.refuseEventQueries = true;
  Use(script);
  ASSERT_TRUE(Create(SettingsOf(800, 600), true));
  CRenderDevice& device = GetRenderDevice();
  EXPECT_TRUE(device.Present());
  // Script() changes the running back-end, so from here a query could be made. The second present
  // must still not issue one, which shows that the refusal is remembered by the device and not
  // asked about each frame.
  Control().Script().refuseEventQueries = false;
  EXPECT_TRUE(device.Present());
  EXPECT_TRUE(CallsOf(Control().TakeLog(), null::CallKind::QueryIssue).empty());

  // A plain Create() keeps the changed script, where Use() would install a new one. The log was
  // emptied just above, so the single issue counted below belongs to the new device's first
  // present.
  ASSERT_TRUE(Create(SettingsOf(800, 600), true));
  EXPECT_TRUE(device.Present());
  EXPECT_EQ(CallsOf(Control().TakeLog(), null::CallKind::QueryIssue).size(), 1u);
}

TEST_F(RenderDeviceTest, OnlyALostPresentAnswersFalse) {
  null::NullScript script;
  // Counted in presents: the first succeeds and the second reports the loss. The lost one is not
  // added to the presented frames, so the count stays at 1.
  script.lostAtPresent = 2;
  Use(script);
  ASSERT_TRUE(Create(SettingsOf(800, 600), true));
  CRenderDevice& device = GetRenderDevice();
  EXPECT_TRUE(device.Present());
  EXPECT_FALSE(device.Present());
  EXPECT_EQ(device.GetPresentedFrameCount(), 1u);
  // Beginning and ending a scene may be repeated: a second call of either answers true and changes
  // nothing, so callers need not track whether a scene is open.
  EXPECT_TRUE(GetRenderDevice().BeginScene());
  EXPECT_TRUE(GetRenderDevice().BeginScene()) << "a begun scene stays begun";
  EXPECT_TRUE(GetRenderDevice().EndScene());
  EXPECT_TRUE(GetRenderDevice().EndScene()) << "no scene to end";
}

// The lists every subsystem installs, recorded in the order the device calls them.
std::vector<std::string> g_calls;
// The handlers take no arguments and so cannot be told which list is calling; the list number is a
// template argument instead. It indexes kNames, which has to keep the same order here, in
// RestoreOf and in the Install calls. The suffix records whether the default surfaces were already
// gone at the moment of the call.
template <int kList>
void ReleaseOf() {
  static const char* const kNames[] = {"effects", "targets", "movies", "queries", "dynamic"};
  std::string call = std::string("release ") + kNames[kList];
  if (GetRenderDevice().GetDefaultBackBuffer() == nullptr) call += " (no default surfaces)";
  g_calls.push_back(call);
}
template <int kList>
bool RestoreOf() {
  static const char* const kNames[] = {"effects", "targets", "movies", "queries", "dynamic"};
  std::string call = std::string("restore ") + kNames[kList];
  if (GetRenderDevice().GetDefaultBackBuffer() == nullptr) call += " (no default surfaces)";
  g_calls.push_back(call);
  return true;
}
// Binds both handlers of a list to the same number, so a release and its restore are logged under
// one name.
template <int kList>
void Install(DeviceResourceList list) {
  SetDeviceResourceHandlers(list, DeviceResourceHandlers{&ReleaseOf<kList>, &RestoreOf<kList>});
}

TEST_F(RenderDeviceTest, LostAndResetListsRunInTheirFixedOrders) {
  Install<0>(DeviceResourceList::kEffects);
  Install<1>(DeviceResourceList::kTargetTextures);
  Install<2>(DeviceResourceList::kMovies);
  Install<3>(DeviceResourceList::kOcclusionQueries);
  Install<4>(DeviceResourceList::kDynamicBuffers);
  g_calls.clear();
  ASSERT_TRUE(Create(SettingsOf(800, 600), true));
  // All five releases come before the first restore, with targets ahead of effects in both halves.
  // The default surfaces are absent throughout, as they are fetched again after the last restore.
  const std::vector<std::string> reset = {
      "release targets (no default surfaces)", "release effects (no default surfaces)",
      "release dynamic (no default surfaces)", "release movies (no default surfaces)",
      "release queries (no default surfaces)", "restore targets (no default surfaces)",
      "restore effects (no default surfaces)", "restore dynamic (no default surfaces)",
      "restore movies (no default surfaces)",  "restore queries (no default surfaces)",
  };
  EXPECT_EQ(g_calls, reset) << "creation rebuilds as a reset does";
  EXPECT_NE(GetRenderDevice().GetDefaultBackBuffer(), nullptr) << "taken after the rebuild";

  // A loss uses another order than a reset: effects go before targets, and the dynamic buffers go
  // last, after the default surfaces have been dropped. The first four handlers still find those
  // surfaces.
  g_calls.clear();
  GetRenderDevice().OnLostDevice();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"release effects", "release targets", "release movies",
                                               "release queries", "release dynamic (no default surfaces)"}));
  g_calls.clear();
  // The log is not cleared between these two calls, so the ten entries are what Reset() and
  // OnResetDevice() produce together. The release handlers run again although OnLostDevice() has
  // just called them, so a handler must bear being called twice in a row.
  ASSERT_TRUE(Reset(SettingsOf(1024, 768), true));
  GetRenderDevice().OnResetDevice();
  EXPECT_EQ(g_calls, reset);
  EXPECT_EQ(result.width, 1024u);
}

// A subsystem's device-memory texture, released and rebuilt by its handlers as a target list
// would do; `forgetful` leaves it alive, which the back-end's reset rule catches.
devicekit::ITexture* g_texture = nullptr;
bool g_forgetful = false;
// Clearing the pointer makes a second call harmless, which is needed because a loss followed by a
// reset calls the release handlers twice. It also tells RestoreTexture() that a new texture is
// wanted.
void ReleaseTexture() {
  if (g_forgetful || g_texture == nullptr) return;
  g_texture->Release();
  g_texture = nullptr;
}
// A texture that is still held counts as restored. Creating another would overwrite the pointer
// and lose the reference to the first.
bool RestoreTexture() {
  if (g_texture != nullptr) return true;
  return devicekit::Succeeded(GetRenderDevice().GetDevice()->CreateTexture(
      64, 64, 1, devicekit::usage::kRenderTarget, Format::A8R8G8B8, devicekit::Pool::Default, &g_texture));
}

TEST_F(RenderDeviceTest, AResetSucceedsOnlyWhenEveryDeviceMemoryResourceWasReleased) {
  SetDeviceResourceHandlers(DeviceResourceList::kTargetTextures,
                            DeviceResourceHandlers{&ReleaseTexture, &RestoreTexture});
  for (bool forgetful : {false, true}) {
    SCOPED_TRACE(forgetful ? "a list keeps its texture" : "every list releases");
    // Creation runs the release handlers too, so the flag is off until the device and its texture
    // exist and is set to the case's value afterwards.
    g_forgetful = false;
    ASSERT_TRUE(Create(SettingsOf(800, 600), true));
    ASSERT_NE(g_texture, nullptr);
    // The event query exists once a frame was presented; it must go too.
    ASSERT_TRUE(GetRenderDevice().Present());
    g_forgetful = forgetful;
    CRenderDevice& device = GetRenderDevice();
    device.OnLostDevice();
    // The one blocker in the forgetful case is the texture. The default surfaces and the event
    // query are not counted, so OnLostDevice() has already let go of them.
    EXPECT_EQ(Control().CountResetBlockers(), forgetful ? 1u : 0u);
    EXPECT_EQ(Reset(SettingsOf(800, 600), true), !forgetful);
    if (!forgetful) device.OnResetDevice();
    // The flag goes off first, as ReleaseTexture() would otherwise return at once and keep the
    // texture. Both passes need this clean-up: one still holds the texture it refused to release,
    // the other the one rebuilt by the reset. Left alone, it would show up in the live-object
    // count.
    g_forgetful = false;
    ReleaseTexture();
    device.Release();
    EXPECT_EQ(Control().CountLiveObjects(), 0u);
  }
}

TEST_F(RenderDeviceTest, AutoGeneratedMipmapsNeedTheCapAndTheFormatCheck) {
  struct Case {
    const char* what;
    bool cap;
    Format format;
    bool expected;
  };
  const Case cases[] = {
      {"supported", true, Format::A8R8G8B8, true},
      {"format refused", true, Format::R32F, false},
      {"no cap", false, Format::A8R8G8B8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    null::NullScript script;
    // The refusal is in the script for every case, so the A8R8G8B8 row also shows that refusing
    // one format does not affect another.
    script.adapters[0].refusedAutoGenMipmapFormats = {Format::R32F};
    if (!c.cap) script.adapters[0].caps.caps2 &= ~devicekit::caps::kCaps2CanAutoGenMipmap;
    Use(script);
    ASSERT_TRUE(Create(SettingsOf(800, 600), true));
    // The three low bits of variant make up the three flags, so 5 stands for true, false, true.
    // All eight combinations must give the same answer: the flags may change what is asked of the
    // adapter but not the outcome here.
    for (int variant = 0; variant < 8; ++variant) {
      EXPECT_EQ(GetRenderDevice().CanAutoGenMipmaps(c.format, (variant & 1) != 0, (variant & 2) != 0,
                                                    (variant & 4) != 0),
                c.expected);
    }
  }
  // Without a device the answer is false, even for a format that was supported a moment ago.
  GetRenderDevice().Release();
  EXPECT_FALSE(GetRenderDevice().CanAutoGenMipmaps(Format::A8R8G8B8, false, false, false));
}

TEST_F(RenderDeviceTest, AvailableTextureMemoryComesFromTheDevice) {
  // The variables start at 1 so that the zeros expected below must have been written by the call,
  // with a device and without one.
  uint32_t memory = 1, a = 1, b = 1;
  GetRenderDevice().GetAvailableTextureMemory(memory, a, b);
  EXPECT_EQ(memory, 0u) << "no device";
  null::NullScript script;
  script.availableTextureMem = 12345678;
  Use(script);
  ASSERT_TRUE(Create(SettingsOf(800, 600), true));
  GetRenderDevice().GetAvailableTextureMemory(memory, a, b);
  EXPECT_EQ(memory, 12345678u);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
}

TEST(FormatBitCount, OneFormatOfEachRowAndTheRest) {
  struct Case {
    Format format;
    uint32_t bits;
  };
  // Formats without a row of their own give 0 instead of a guess: the block-compressed Dxt1,
  // X4R4G4B4, and a number that matches no listed format. A caller that divides by the result or
  // sizes a buffer with it has to handle that 0.
  const Case cases[] = {
      {Format::L8, 8},
      {Format::A4L4, 8},
      {Format::R5G6B5, 16},
      {Format::D16, 16},
      {Format::R16F, 16},
      {Format::Index16, 16},
      {Format::R8G8B8, 24},
      {Format::A8R8G8B8, 32},
      {Format::D24S8, 32},
      {Format::R32F, 32},
      {Format::Index32, 32},
      {Format::G16R16F, 32},
      {Format::A16B16G16R16, 64},
      {Format::G32R32F, 64},
      {Format::A32B32G32R32F, 128},
      {Format::Unknown, 0},
      {Format::Dxt1, 0},
      {Format::X4R4G4B4, 0},
      {static_cast<Format>(999), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetFormatBitCount(c.format), c.bits) << static_cast<uint32_t>(c.format);
}

TEST(WindowPlacement, TheClientAreaKeepsItsCentreAndTheFrameStaysOnScreen) {
  // The first value is the least y and the 4 the least x at which the client area may start, so
  // that the title and the left border stay visible.
  const WindowFrame frame{30, 4, 4, 4};
  struct Case {
    const char* what;
    int x, y, clientWidth, clientHeight;
    uint32_t width, height;
    int expectedX, expectedY;
  };
  // Growing: the centre is 400 + 320/2 = 560, and 560 - 640/2 gives x 240. Shrinking from an odd
  // size rounds down: (801 - 640)/2 = 80, so x is 180. In the third case the sum gives 10 + 160 -
  // 640 = -470 and 40 + 100 - 360 = -220, which are raised to the frame's 4 and 30.
  const Case cases[] = {
      {"grows around its centre", 400, 300, 320, 200, 640, 480, 240, 160},
      {"shrinks around its centre", 100, 100, 801, 601, 640, 480, 180, 160},
      {"would leave the screen left and top", 10, 40, 320, 200, 1280, 720, 4, 30},
      {"same size stays", 50, 60, 640, 480, 640, 480, 50, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ClientPlacement placement =
        CentreClientArea(c.x, c.y, c.clientWidth, c.clientHeight, c.width, c.height, frame);
    EXPECT_EQ(placement.x, c.expectedX);
    EXPECT_EQ(placement.y, c.expectedY);
  }
}

}  // namespace
}  // namespace qv::test
