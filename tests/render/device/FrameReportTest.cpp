// The frames' run report: the probe list's parser, and what the device's present records of a
// frame (draw calls, back-buffer colours at the probes, read before the swap) on the null device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/device/FrameReport.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "modules/console/ConsoleRepository.h"
#include "tests/render/device/NullDeviceFixture.h"

namespace qv::test {
namespace {

// For text that is refused the expected names are empty.
struct ParseCase {
  const char* text;
  bool ok;
  std::vector<std::string> names;  // with positions "name x y"
};

TEST(FrameReportProbes, ParserTakesNamedPixelsAndRefusesAnythingElse) {
  const std::string longest(kMaxProbeNameLength, 'n');
  const std::string tooLong(kMaxProbeNameLength + 1, 'n');
  // Spaces and tabs separate the entries, and a list of nothing else is valid. Coordinates are
  // plain digits from 0 to 65535, so 65536 and any sign are refused, while the leading zero in 01
  // is accepted and read as 1. Names may hold letters, digits, - and _, but no dot.
  const ParseCase cases[] = {
      {"", true, {}},
      {" \t ", true, {}},
      {"icon@10,20", true, {"icon 10 20"}},
      {"  a@0,0\tb-2_X@65535,01 ", true, {"a 0 0", "b-2_X 65535 1"}},
      {"a@65536,0", false, {}},
      {"a@0,99999", false, {}},
      {"a@-1,0", false, {}},
      {"a@1", false, {}},
      {"a@,2", false, {}},
      {"a@1,", false, {}},
      {"a@1,2,3", false, {}},
      {"@1,2", false, {}},
      {"a.b@1,2", false, {}},
      {"a@1,2;b@3,4", false, {}},
      {"a b@1,2", false, {}},
      {"a@1,2 b", false, {}},
      {"a@+1,2", false, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The old point must be gone after every call, including refused and empty lists.
    std::vector<ProbePoint> points{ProbePoint{"stale", 1, 1}};
    std::string error;
    EXPECT_EQ(ParseProbePoints(c.text, &points, &error), c.ok);
    std::vector<std::string> got;
    for (const ProbePoint& p : points)
      got.push_back(p.name + " " + std::to_string(p.x) + " " + std::to_string(p.y));
    EXPECT_EQ(got, c.names);
    EXPECT_EQ(error.empty(), c.ok) << error;
  }

  // The limits: the longest name and the most points pass, one more of either does not.
  std::vector<ProbePoint> points;
  std::string error;
  EXPECT_TRUE(ParseProbePoints(longest + "@1,1", &points, &error));
  EXPECT_FALSE(ParseProbePoints(tooLong + "@1,1", &points, &error));
  std::string most;
  // Gives p0@0,0 p1@1,0 and so on. Each entry ends in a space, so one more can be appended
  // directly below.
  for (uint32_t i = 0; i < kMaxProbePoints; ++i)
    most += "p" + std::to_string(i) + "@" + std::to_string(i) + ",0 ";
  EXPECT_TRUE(ParseProbePoints(most, &points, &error));
  EXPECT_EQ(points.size(), kMaxProbePoints);
  EXPECT_FALSE(ParseProbePoints(most + "extra@0,0", &points, &error));
  // A refused list leaves no points at all, not the ones that were read before the limit was
  // passed.
  EXPECT_TRUE(points.empty());
}

class FrameReportTest : public NullDeviceTest {
 protected:
  // Leaves a 64x32 device with everything bound that a draw call needs, so a test only has to draw
  // and present. The report is cleared first, so that counting starts at zero.
  void SetUp() override {
    NullDeviceTest::SetUp();
    ClearFrameReport();
    ASSERT_TRUE(Create(SettingsOf(64, 32, 0), true));
    device = GetRenderDevice().GetDevice();
    const devicekit::VertexElement elements[] = {
        {0, 0, devicekit::decltype_::kFloat3, 0, devicekit::declusage::kPosition, 0}, devicekit::kDeclEnd};
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), devicekit::kOk);
    // Three vertices of 12 bytes, one float3 position each, which is also the stride set below.
    ASSERT_EQ(device->CreateVertexBuffer(12 * 3, 0, 0, devicekit::Pool::Managed, &vertices), devicekit::kOk);
    devicekit::ShaderProgramDesc desc;
    desc.vertexSource = desc.fragmentSource = "void main() {}";
    ASSERT_EQ(device->CreateShaderProgram(desc, &program, nullptr, 0), devicekit::kOk);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vertices, 0, 12);
    device->SetShaderProgram(program);
  }
  // Undoes SetUp in reverse: unbind, release, then the base class. The null checks cover a SetUp
  // that stopped at a failed assert. The probes are reset because the console setting would
  // otherwise carry over into the next test.
  void TearDown() override {
    SetProbes("");
    ClearFrameReport();
    if (device != nullptr) {
      device->SetVertexDeclaration(nullptr);
      device->SetStreamSource(0, nullptr, 0, 0);
      device->SetShaderProgram(nullptr);
    }
    for (devicekit::IObject* object :
         {static_cast<devicekit::IObject*>(declaration), static_cast<devicekit::IObject*>(vertices),
          static_cast<devicekit::IObject*>(program)}) {
      if (object != nullptr) object->Release();
    }
    NullDeviceTest::TearDown();
  }

  static void SetProbes(const char* text) {
    const char* argv[] = {text};
    GetConsoleRepository().Execute("Render.Report.Probes", 1, argv);
  }
  void Draw(uint32_t calls) {
    for (uint32_t i = 0; i < calls; ++i)
      ASSERT_EQ(device->DrawPrimitive(devicekit::PrimitiveType::TriangleList, 0, 1), devicekit::kOk);
  }
  void ClearRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb) {
    const devicekit::Rect rect{x0, y0, x1, y1};
    device->Clear(1, &rect, devicekit::clear::kTarget, argb, 1.0f, 0);
  }

  // Borrowed from the render device and not released here, unlike the three objects below.
  devicekit::IDevice* device = nullptr;
  devicekit::IVertexDeclaration* declaration = nullptr;
  devicekit::IVertexBuffer* vertices = nullptr;
  devicekit::IShaderProgram* program = nullptr;
};

// The probes read the frame about to be shown, at the first frame and then every
// kProbeFrameInterval frames; the draw calls are counted per present.
TEST_F(FrameReportTest, PresentRecordsDrawCallsAndProbeColoursBeforeTheSwap) {
  // panel lies in the 16x16 corner cleared separately and bar outside it. beyond has x = 64, one
  // past the last column of the 64 pixel wide back buffer.
  SetProbes("panel@4,4 bar@40,20 beyond@64,0");
  // As ARGB, 0xff204060 is A 255, R 32, G 64, B 96, the colour expected at bar.
  device->Clear(0, nullptr, devicekit::clear::kTarget, 0xff204060u, 1.0f, 0);
  ClearRect(0, 0, 16, 16, 0x80ff0000u);
  Draw(3);
  ASSERT_TRUE(GetRenderDevice().Present());
  // The second frame draws one call and paints the panel green: no probe frame, so the report
  // keeps the first frame's colours.
  ClearRect(0, 0, 16, 16, 0xff00ff00u);
  Draw(1);
  ASSERT_TRUE(GetRenderDevice().Present());
  // 3 + 1 draw calls over 2 frames average 2.0. The panel is still reported red, although the
  // second frame painted it green.
  EXPECT_EQ(
      FormatFrameReport(),
      (std::vector<std::string>{
          "[render] draw calls: 4 in 2 frames (2.0 per frame), 1 in the last frame",
          "[render] back buffer probes at frame 1: panel (4, 4) R 255 G 0 B 0 A 128; bar (40, 20) R 32 G 64 "
          "B 96 A 255; beyond (64, 0) outside"}));

  // Presents up to the next probe frame, 1 + kProbeFrameInterval. Nothing is cleared in between,
  // so the panel is still green from the second frame.
  for (uint64_t frame = 3; frame <= kProbeFrameInterval + 1; ++frame)
    ASSERT_TRUE(GetRenderDevice().Present());
  const std::vector<std::string> lines = FormatFrameReport();
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 can match only at the start of the line, so this is a prefix check.
  EXPECT_EQ(lines[1].rfind("[render] back buffer probes at frame 31: panel (4, 4) R 0 G 255 B 0 A 255;", 0),
            0u)
      << lines[1];

  // Printed once at stop, then forgotten.
  CConsoleOutputCapture capture;
  ReportFrames();
  EXPECT_EQ(capture.Lines().size(), 2u);
  EXPECT_TRUE(FormatFrameReport().empty());
  // The next frame counts its own draw calls only, from the last present on.
  Draw(2);
  ASSERT_TRUE(GetRenderDevice().Present());
  EXPECT_EQ(FormatFrameReport().at(0),
            "[render] draw calls: 2 in 1 frames (2.0 per frame), 2 in the last frame");
}

// One bad entry voids the whole list: panel@4,4 is valid, yet the report has no probe line.
TEST_F(FrameReportTest, AMalformedProbeListReadsNoProbesAndSaysWhy) {
  // Has to exist before the probes are set, to catch a warning printed at that moment or at the
  // present.
  CConsoleOutputCapture capture;
  SetProbes("panel@4,4 bar@40");
  ASSERT_TRUE(GetRenderDevice().Present());
  EXPECT_EQ(
      FormatFrameReport(),
      (std::vector<std::string>{"[render] draw calls: 0 in 1 frames (0.0 per frame), 0 in the last frame"}));
  bool warned = false;
  for (const CConsoleOutputCapture::Line& line : capture.Lines())
    warned =
        warned || line.text.find("Render.Report.Probes: \"bar@40\" is not name@x,y") != std::string::npos;
  EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace qv::test
