#include "game/SectionPoints.h"

#include <cstdio>

#include "engine/render/scenereport/SceneReport.h"

namespace game {

std::string SectionPointText(const std::vector<NamedPoint>& points) {
  std::string text;
  for (size_t i = 0; i < points.size() && i < qv::kMaxReportPoints; ++i) {
    const NamedPoint& point = points[i];
    char entry[96];
    // The buffer bounds each entry to 95 characters plus the terminator; anything longer is cut at
    // the end.
    std::snprintf(entry, sizeof entry, "%s@%.1f,%.1f,%.1f", point.name.c_str(),
                  static_cast<double>(point.position.x), static_cast<double>(point.position.y),
                  static_cast<double>(point.position.z));
    if (!text.empty()) text += ' ';
    text += entry;
  }
  return text;
}

}  // namespace game
