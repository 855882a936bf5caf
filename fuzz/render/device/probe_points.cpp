// The run report's probe list ("Render.Report.Probes"): any text parses to at most kMaxProbePoints
// points with names of the allowed characters and coordinates in range, or is refused with a
// reason and no points; what parsed is written back and parses to the same points.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/device/FrameReport.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

bool SamePoints(const std::vector<qv::ProbePoint>& a, const std::vector<qv::ProbePoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].x != b[i].x || a[i].y != b[i].y) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<qv::ProbePoint> points;
  std::string error;
  const bool ok = qv::ParseProbePoints(text, &points, &error);
  if (!ok) {
    Check(points.empty());
    Check(!error.empty());
    return 0;
  }
  Check(points.size() <= qv::kMaxProbePoints);
  std::string written;
  for (const qv::ProbePoint& point : points) {
    Check(!point.name.empty() && point.name.size() <= qv::kMaxProbeNameLength);
    for (char c : point.name) {
      Check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-');
    }
    Check(point.x <= qv::kMaxProbeCoordinate && point.y <= qv::kMaxProbeCoordinate);
    written += point.name + "@" + std::to_string(point.x) + "," + std::to_string(point.y) + " ";
  }
  std::vector<qv::ProbePoint> again;
  Check(qv::ParseProbePoints(written, &again, &error));
  Check(SamePoints(points, again));
  return 0;
}
