// The run report's point list ("Render.Report.Points"): any text parses to at most
// kMaxReportPoints points with names of the allowed characters and finite coordinates in range, or
// is refused with a reason and no points; what parsed is written back and parses to the same
// points.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/scenereport/SceneReport.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

bool InRange(float v) { return std::isfinite(v) && std::fabs(v) <= qv::kMaxReportCoordinate; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<qv::ReportPoint> points;
  std::string error;
  if (!qv::ParseReportPoints(text, &points, &error)) {
    Check(points.empty());
    Check(!error.empty());
    return 0;
  }
  Check(points.size() <= qv::kMaxReportPoints);
  std::string written;
  for (const qv::ReportPoint& point : points) {
    Check(!point.name.empty() && point.name.size() <= qv::kMaxReportPointNameLength);
    for (char c : point.name) {
      Check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-');
    }
    Check(InRange(point.position.x) && InRange(point.position.y) && InRange(point.position.z));
    char entry[128];
    std::snprintf(entry, sizeof entry, "%s@%.9g,%.9g,%.9g ", point.name.c_str(),
                  static_cast<double>(point.position.x), static_cast<double>(point.position.y),
                  static_cast<double>(point.position.z));
    written += entry;
  }
  std::vector<qv::ReportPoint> again;
  Check(qv::ParseReportPoints(written, &again, &error));
  Check(again.size() == points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    Check(again[i].name == points[i].name);
    Check(again[i].position.x == points[i].position.x && again[i].position.y == points[i].position.y &&
          again[i].position.z == points[i].position.z);
  }
  return 0;
}
