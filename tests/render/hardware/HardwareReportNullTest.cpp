// The hardware report and the fill-rate measurement on the null device: the report's fields from
// the device and the machine (with and without the timed parts), and the measurement's refusals
// and faults, each answering 0 with the state machine back between frames and nothing leaked.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/hardware/CpuClock.h"
#include "engine/render/hardware/CpuTopology.h"
#include "engine/render/hardware/FillRate.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/drawprim/DrawPrimDevices.h"
#include "tests/render/drawprim/DrawPrimMaterialFixture.h"

namespace qv::test {
namespace {

using devicekit::null::Call;
using devicekit::null::CallKind;
using devicekit::null::NullScript;

// Needs the global render device to hold no device. The sentinel 77 survives both calls, so a fill
// that answers false leaves the core count as the caller set it, with or without the timed parts.
TEST(HardwareReportNoDeviceTest, WithoutADeviceTheReportIsNotFilled) {
  ASSERT_EQ(GetRenderDevice().GetDevice(), nullptr);
  HardwareReport report;
  report.processorCores = 77;
  EXPECT_FALSE(FillHardwareReport(&report, true));
  EXPECT_FALSE(FillHardwareReport(&report, false));
  EXPECT_EQ(report.processorCores, 77u);
}

// The null device with a scripted adapter: pixel shaders 2.12, vertex shaders 3.0, 1.5 GB of
// video memory.
class HardwareReportNullTest : public testing::Test {
 protected:
  void SetUp() override {
    NullScript script;
    // Major plus tenths of the minor would make this 2 + 1.2 = 3.2, past the next major version;
    // the tests below expect 2.999 instead.
    script.adapters[0].caps.pixelShaderVersion = devicekit::PixelShaderVersion(2, 12);
    script.adapters[0].caps.vertexShaderVersion = devicekit::VertexShaderVersion(3, 0);
    // 1536 x 2^20 = 1610612736 bytes, which the report has to turn back into 1536 MB.
    script.adapters[0].videoMemory = uint64_t{1536} << 20;
    // The scripted back-end is chosen before Create, so the device comes up on it with these
    // capabilities.
    UseNullDeviceBackend(script);
    RendererRequest request;
    request.settings.width = 64;
    request.settings.height = 64;
    DeviceSettings result;
    ASSERT_TRUE(GetRenderDevice().Create(request, true, result));
  }
  void TearDown() override {
    // The device goes while its own back-end is still the chosen one; only then is the choice
    // handed back for later tests.
    GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }
};

TEST_F(HardwareReportNullTest, SkipFillsTheStaticFieldsAndLeavesClockAndFillRateZero) {
  HardwareReport report;
  // Non-zero values beforehand, so the zeros below show that the fill writes these three fields
  // even when it skips the timed parts.
  report.processorGHz = 9.0f;
  report.fillRateMPixels = 9.0f;
  report.reserved = 9.0f;
  ASSERT_TRUE(FillHardwareReport(&report, true));
  EXPECT_EQ(report.processorGHz, 0.0f);
  EXPECT_EQ(report.fillRateMPixels, 0.0f);
  EXPECT_EQ(report.reserved, 0.0f);
  // Cores and memory depend on the machine running the test, so the expected values are read from
  // the same sources and not written as constants.
  EXPECT_EQ(report.processorCores, CCpuTopology().NumberOfSystemCores());
  EXPECT_EQ(report.physicalMemoryMB, BytesToMegabytes(ReadPhysicalMemoryBytes()));
  EXPECT_GT(report.physicalMemoryMB, 0u);
  EXPECT_FLOAT_EQ(report.pixelShaderVersion, 2.999f);
  EXPECT_FLOAT_EQ(report.vertexShaderVersion, 3.0f);
  EXPECT_EQ(report.videoMemoryMB, 1536u);
}

// Measured without a renderer around it: the ring runs the measurement inline, and there are no
// draw primitives, so the fill rate is 0 while the clock is measured.
TEST_F(HardwareReportNullTest, MeasuringTimesTheClock) {
  HardwareReport report;
  ASSERT_TRUE(FillHardwareReport(&report, false));
#if defined(__x86_64__)
  // The clock differs between hosts, so only a loose lower bound of 10 MHz and finiteness are
  // checked.
  EXPECT_GT(report.processorGHz, 0.01f);
  EXPECT_TRUE(std::isfinite(report.processorGHz));
#else
  EXPECT_EQ(report.processorGHz, 0.0f);
#endif
  EXPECT_EQ(report.fillRateMPixels, 0.0f);
  EXPECT_FLOAT_EQ(report.pixelShaderVersion, 2.999f);
}

// The measurement over the draw primitives' scene with a flat one-pass material.
class FillRateNullTest : public DrawPrimMaterialTest<NullDrawPrimDevice> {
 protected:
  void SetUp() override {
    DrawPrimMaterialTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function; without this check the
    // material would be loaded on an incomplete scene.
    if (HasFatalFailure()) return;
    material = LoadTintedMaterial(1, {1, 1, 1, 1});
    ASSERT_NE(material, nullptr);
    // The measurement is accepted only between frames, so the scene is brought back to that state
    // first.
    scene.DropTo(RenderMachineState::kDeviceReady);
    // Empties the log of the set-up's calls. The live count follows the material's load, so the
    // material belongs to the baseline and only objects of the measurement can change it.
    Control()->TakeLog();
    liveBefore = Control()->CountLiveObjects();
  }
  void TearDown() override {
    // Runs even when SetUp stopped early, hence the null check; the reference is given back before
    // the base class takes the scene down.
    if (material != nullptr) material->Release();
    DrawPrimMaterialTest::TearDown();
  }
  devicekit::null::INullControl* Control() { return deviceBase.Control(); }

  CMaterialReference* material = nullptr;
  uint32_t liveBefore = 0;
};

TEST_F(FillRateNullTest, DrawsListsOfFullTargetQuadsAndAnswersAFiniteRate) {
  FillRateRun run;
  const double rate = MeasureFillRate(material->GetResource(), &run);
  EXPECT_EQ(run.refusal, nullptr);
  EXPECT_GT(rate, 0.0);
  EXPECT_TRUE(std::isfinite(rate));
  // The pass at index 6 is the first that can end a steady run, so at least 7 passes are counted.
  EXPECT_GE(run.passes, 7u);
  EXPECT_LE(run.passes, kFillPasses);
  EXPECT_EQ(GetRenderStateMachine().GetState(), RenderMachineState::kDeviceReady);
  EXPECT_EQ(Control()->CountLiveObjects(), liveBefore);
  uint32_t lists = 0;
  bool fullTarget = false;
  for (const Call& call : Control()->TakeLog()) {
    // Arguments 2 and 3 are the width and height. Each viewport call overwrites the flag, so after
    // the loop it describes the last one in the log.
    if (call.kind == CallKind::SetViewport) fullTarget = call.args[2] == 256 && call.args[3] == 256;
    if (call.kind != CallKind::DrawIndexedPrimitive) continue;
    ++lists;
    // 256 quads make 512 triangles here and, with four corners each, 1024 vertices in the next
    // check.
    EXPECT_EQ(call.args[5], 2 * kFillQuadsPerList) << "a list is 256 quads of two triangles";
    EXPECT_EQ(call.args[3], 4 * kFillQuadsPerList);
  }
  EXPECT_TRUE(fullTarget) << "the quads were drawn in a 256 x 256 view";
  // Every attempt draws its warm-up half and its n lists (at least 3 of 2 + 1).
  EXPECT_GE(lists, 3 * run.attempts);
}

TEST_F(FillRateNullTest, RefusalsAndFaultsAnswerZeroAndLeaveNothing) {
  struct Row {
    const char* what;
    std::function<void(NullScript&)> script;
    // Rows may leave out the two trailing flags: a third value sets inFrame, a fourth noMaterial.
    bool inFrame = false;
    bool noMaterial = false;
  };
  const std::vector<Row> rows = {
      {"no event query", [](NullScript& s) { s.refuseEventQueries = true; }},
      {"no target set", [](NullScript& s) { s.resourceCreatesAllowed = 0; }},
      {"inside a frame", [](NullScript&) {}, true},
      {"a material that is not loaded", [](NullScript&) {}, false, true},
  };
  for (const Row& row : rows) {
    // A copy of the whole script, because the row changes the live one through the reference that
    // Script() returns; it is put back below so that one row's fault does not reach the next.
    NullScript saved = Control()->Script();
    row.script(Control()->Script());
    if (row.inFrame) scene.Reach(RenderMachineState::kInFrame);
    ResourceHandle* fill = row.noMaterial ? nullptr : material->GetResource();
    FillRateRun run;
    EXPECT_EQ(MeasureFillRate(fill, &run), 0.0) << row.what;
    // No attempts means the refusal came before any timing began, unlike the abandoned run in the
    // next test, which counts one.
    EXPECT_EQ(run.attempts, 0u) << row.what;
    EXPECT_NE(run.refusal, nullptr) << row.what;
    if (row.inFrame) {
      // A refused call leaves the caller's frame open, so the test closes it itself before the
      // checks common to all rows.
      EXPECT_EQ(GetRenderStateMachine().GetState(), RenderMachineState::kInFrame) << row.what;
      scene.DropTo(RenderMachineState::kDeviceReady);
    }
    Control()->Script() = saved;
    EXPECT_EQ(GetRenderStateMachine().GetState(), RenderMachineState::kDeviceReady) << row.what;
    EXPECT_EQ(Control()->CountLiveObjects(), liveBefore) << row.what;
    // Taking the log also clears it, so each row is judged by its own calls.
    for (const Call& call : Control()->TakeLog()) {
      EXPECT_NE(call.kind, CallKind::DrawIndexedPrimitive) << row.what;
    }
  }
}

// An attempt that merely fails is tried again, up to 20 times a pass; one whose event never
// signals ends the whole run. Here that is the first attempt, so there is no rate to keep and the
// answer is 0.
TEST_F(FillRateNullTest, EventsThatNeverSignalEndTheMeasurement) {
  Control()->Script().eventQueriesNeverSignal = true;
  FillRateRun run;
  EXPECT_EQ(MeasureFillRate(material->GetResource(), &run), 0.0);
  EXPECT_TRUE(run.abandoned);
  EXPECT_EQ(run.attempts, 1u);
  Control()->Script().eventQueriesNeverSignal = false;
  EXPECT_EQ(GetRenderStateMachine().GetState(), RenderMachineState::kDeviceReady);
  // An abandoned run must still release what it created, just as a finished one does.
  EXPECT_EQ(Control()->CountLiveObjects(), liveBefore);
}

}  // namespace
}  // namespace qv::test
