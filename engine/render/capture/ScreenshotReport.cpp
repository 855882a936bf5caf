/*
 * Keeps a record of the last saved screenshot, with the colours at some probe points, and turns it
 * into a report line on request. Recording replaces the previous record, formatting reads it and
 * clearing empties it. The three share one record and hold its mutex while they touch it, so they
 * may run on different threads.
 */
#include "engine/render/capture/ScreenshotReport.h"

#include <cstdio>
#include <mutex>

#include "engine/render/device/FrameReport.h"

namespace qv {

namespace {

struct ScreenshotRecord {
  std::mutex mutex;
  bool saved = false;
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string probes;  // the formatted readings
};

ScreenshotRecord& Record() {
  // The record is built on the first call, and the language makes that initialisation safe between
  // threads.
  static ScreenshotRecord record;
  return record;
}

}  // namespace

void RecordSavedScreenshot(const char* fileName, const uint8_t* pixels, uint32_t width, uint32_t height,
                           uint32_t rowBytes) {
  std::string probes;
  // The picture's centre (the scene in most views), then the report's points.
  std::vector<ProbePoint> points = {ProbePoint{"centre", width / 2, height / 2}};
  for (ProbePoint& point : GetReportProbePoints()) points.push_back(std::move(point));
  for (size_t i = 0; i < points.size(); ++i) {
    const ProbePoint& point = points[i];
    // snprintf cuts the text to fit, so a very long point name shortens the item instead of
    // overrunning the buffer.
    char item[160];
    if (point.x < width && point.y < height) {
      // Pixels are stored blue, green, red, alpha, so red is p[2]. In a packed 800 x 600 picture
      // the centre (400, 300) lies at byte 300 x 3200 + 1600 = 961600.
      const uint8_t* p = pixels + size_t{point.y} * rowBytes + size_t{point.x} * 4;
      std::snprintf(item, sizeof item, "%s %s (%u, %u) R %u G %u B %u A %u", i == 0 ? "" : ";",
                    point.name.c_str(), point.x, point.y, p[2], p[1], p[0], p[3]);
    } else {
      std::snprintf(item, sizeof item, "%s %s (%u, %u) outside", i == 0 ? "" : ";", point.name.c_str(),
                    point.x, point.y);
    }
    probes += item;
  }
  // The probes are formatted before the lock is taken, so other threads wait only for the copying.
  ScreenshotRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.saved = true;
  record.name = fileName != nullptr ? fileName : "";
  record.width = width;
  record.height = height;
  record.probes = std::move(probes);
}

std::vector<std::string> FormatScreenshotReport() {
  ScreenshotRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  if (!record.saved) return {};
  std::string line = "[render] screenshot " + record.name + " saved, " + std::to_string(record.width) +
                     " x " + std::to_string(record.height);
  // Each item's text begins with a space or a semicolon and a space, so a bare colon is enough
  // here.
  if (!record.probes.empty()) line += ":" + record.probes;
  return {line};
}

void ClearScreenshotReport() {
  ScreenshotRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.saved = false;
  record.name.clear();
  record.width = record.height = 0;
  record.probes.clear();
}

}  // namespace qv
