// What the presented frames drew, for the run report: the device's draw calls per frame and the
// back buffer's colours at named probe points, read back just before a present. Printed when the
// renderer stops:
//   "[render] draw calls: D in F frames (X per frame), L in the last frame"
//   "[render] back buffer probes at frame N: <name> (x, y) R r G g B b A a; ..." (a point outside
//   the back buffer reads "outside"; a back buffer that could not be read, "unreadable")
//
// Probe points come from the render-thread console variable "Render.Report.Probes": entries
// "name@x,y" separated by spaces (at most kMaxProbePoints; names of letters, digits, '_' and '-',
// at most kMaxProbeNameLength characters; x and y pixels from the back buffer's top left, at most
// 65535). A text with any malformed entry sets no probes and prints one warning. The points are
// read at the first presented frame and then every kProbeFrameInterval frames (a read copies the
// whole back buffer), so the report shows the latest reading.
//
// Threads: RecordFrameBeforePresent on the render thread (inline while single-threaded); the
// report is read and printed on the main thread at stop, after the render thread joined; a mutex
// guards the record all the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devicekit {
class IDevice;
}

namespace qv {

inline constexpr uint32_t kMaxProbePoints = 8;
inline constexpr uint32_t kMaxProbeNameLength = 31;
inline constexpr uint32_t kMaxProbeCoordinate = 65535;
inline constexpr uint64_t kProbeFrameInterval = 30;

struct ProbePoint {
  std::string name;
  uint32_t x = 0;
  uint32_t y = 0;
};

// Parses the console variable's text. False, with `points` empty and `error` saying why, for any
// malformed entry or too many entries; an empty or blank text is no probes (true).
bool ParseProbePoints(std::string_view text, std::vector<ProbePoint>* points, std::string* error);

// The render thread, before the device presents a frame: counts the frame and the device's draw
// calls since the previous one, and reads the probe points when it is a probe frame.
void RecordFrameBeforePresent(devicekit::IDevice& device);

// The probe points as last parsed from "Render.Report.Probes" (at a present), for other readers of
// the same points. Any thread.
std::vector<ProbePoint> GetReportProbePoints();

// The report's lines (none before any frame was recorded).
std::vector<std::string> FormatFrameReport();
// Prints the report and forgets the record (the next run starts afresh).
void ReportFrames();
// Forgets the figures; the next frame's draw calls still count from the last present.
void ClearFrameReport();
// The device goes: the next device's draw calls count from its own start (the render device's
// Release).
void ForgetFrameReportDevice();

}  // namespace qv
