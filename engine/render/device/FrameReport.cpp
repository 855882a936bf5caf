/*
 * Counts frames and draw calls just before each present, samples chosen back-buffer points at
 * intervals, and turns the figures into console lines. Everything meets in one record behind a
 * mutex: RecordFrameBeforePresent adds to it, FormatFrameReport reads it and ClearFrameReport
 * resets its figures. The device supplies a running total of draw calls, so the record keeps the
 * previous total and works with differences. ForgetFrameReportDevice must run when a device goes,
 * or the next one could be measured against the old total.
 */
#include "engine/render/device/FrameReport.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "engine/core/console/RenderConsoleVars.h"
#include "engine/render/device/RenderDeviceReport.h"
#include "kits/device/Device.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// The colour of the renderer's run-report lines.
constexpr uint32_t kReportColour = 0xff007f7fu;

CRenderConsoleVarString g_probes(
    "Render.Report.Probes", "",
    "Back-buffer points whose colours the run report shows: \"name@x,y\" entries "
    "separated by spaces (pixels from the top left)");

// Carries its own copy of the point, so a reading can be printed without the list it came from.
struct ProbeReading {
  ProbePoint point;
  bool inside = false;
  // Alpha in the top byte, then red, green and blue; it has meaning only when `inside` is true.
  uint32_t argb = 0;
};

// The fields after the mutex are touched only while it is held; the helpers taking a FrameRecord
// expect their caller to hold it.
struct FrameRecord {
  std::mutex mutex;
  uint64_t frames = 0;
  uint64_t draws = 0;
  uint64_t lastFrameDraws = 0;
  // The device whose draw-call count `drawBase` is of: a new device counts from 0.
  const devicekit::IDevice* device = nullptr;
  // The device's draw-call total at the last recorded frame.
  uint64_t drawBase = 0;
  // The probe text last parsed (render thread) and its points.
  std::string probeText;
  // Empty when the text is blank or was refused.
  std::vector<ProbePoint> points;
  // The latest reading: its frame (0: none yet) and whether the back buffer could be read.
  uint64_t probeFrame = 0;
  bool probeReadable = false;
  std::vector<ProbeReading> readings;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
FrameRecord& Record() {
  static FrameRecord record;
  return record;
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A decimal number of at most kMaxProbeCoordinate, the whole of `text`.
bool ParseCoordinate(std::string_view text, uint32_t* value) {
  // Five digits reach at most 99999, so the sum below cannot overflow. Leading zeros count as
  // digits: "000012" is refused.
  if (text.empty() || text.size() > 5) return false;
  uint32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  // Turns down the five-digit values from 65536 to 99999.
  if (number > kMaxProbeCoordinate) return false;
  *value = number;
  return true;
}

// Refuses the entry: "<entry>" followed by why (appended piece by piece; GCC 12 warns falsely
// about chains of string additions).
bool Refuse(std::string_view entry, std::string_view why, std::string* error) {
  error->assign(1, '"');
  error->append(entry);
  error->append("\" ");
  error->append(why);
  return false;
}

// Splits at the first '@' and the first comma after it: "sky@10,20" gives the name sky, x 10 and y
// 20. A refusal may leave x already written, so use the point only after true.
bool ParseEntry(std::string_view entry, ProbePoint* point, std::string* error) {
  const size_t at = entry.find('@');
  // The search starts at the '@' so that a comma in the name is not taken for the separator:
  // "a,b@1,2" splits after the 1 and is then refused for its name.
  const size_t comma = entry.find(',', at == std::string_view::npos ? 0 : at);
  if (at == std::string_view::npos || comma == std::string_view::npos) {
    return Refuse(entry, "is not name@x,y", error);
  }
  const std::string_view name = entry.substr(0, at);
  if (name.empty() || name.size() > kMaxProbeNameLength) {
    return Refuse(entry, "needs a name of 1 to " + std::to_string(kMaxProbeNameLength) + " characters",
                  error);
  }
  for (char c : name) {
    if (!IsNameCharacter(c)) {
      return Refuse(entry, "has a name with characters other than letters, digits, _ and -", error);
    }
  }
  // Each part must be a number as a whole, so a further comma fails: "a@1,2,3" leaves "2,3" as y.
  if (!ParseCoordinate(entry.substr(at + 1, comma - at - 1), &point->x) ||
      !ParseCoordinate(entry.substr(comma + 1), &point->y)) {
    return Refuse(entry, "needs x and y of 0 to " + std::to_string(kMaxProbeCoordinate), error);
  }
  point->name = std::string(name);
  return true;
}

// Render thread: the points of the variable's text, parsed again when it changed.
void RefreshProbePoints(FrameRecord& record) {
  const char* text = g_probes.GetRender();
  const std::string_view current = text != nullptr ? text : "";
  if (current == record.probeText) return;
  // Remembered even when parsing then fails, so a malformed text gives one warning and not one at
  // each frame.
  record.probeText = std::string(current);
  std::string error;
  if (!ParseProbePoints(current, &record.points, &error)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "[render] Render.Report.Probes: %s; no probes are read\n", error.c_str());
  }
  // The old readings belong to the old points; until the next probe frame the report has no probe
  // line.
  record.readings.clear();
  record.probeFrame = 0;
}

void ReadProbes(FrameRecord& record, devicekit::IDevice& device) {
  std::vector<BackBufferPixel> pixels;
  for (const ProbePoint& point : record.points) pixels.push_back(BackBufferPixel{point.x, point.y, false, 0});
  // The frame has already been counted, so this is at least 1 and 0 stays free to mean "no
  // reading".
  record.probeFrame = record.frames;
  record.probeReadable = ReadBackBufferPixels(device, pixels);
  record.readings.clear();
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Pixels were filled in the order of the points, so index i names the same probe in both
    // lists.
    record.readings.push_back(ProbeReading{record.points[i], pixels[i].inside, pixels[i].argb});
  }
}

}  // namespace

// Collects into a local list and hands it over only once the whole text has parsed, so one bad
// entry leaves no points at all.
bool ParseProbePoints(std::string_view text, std::vector<ProbePoint>* points, std::string* error) {
  points->clear();
  std::vector<ProbePoint> parsed;
  size_t position = 0;
  while (position < text.size()) {
    if (IsSpace(text[position])) {
      ++position;
      continue;
    }
    size_t end = position;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    // Tested before the entry is parsed, so a ninth entry fails for the count even if it is
    // malformed too.
    if (parsed.size() == kMaxProbePoints) {
      *error = "more than " + std::to_string(kMaxProbePoints) + " points";
      return false;
    }
    ProbePoint point;
    if (!ParseEntry(text.substr(position, end - position), &point, error)) return false;
    parsed.push_back(std::move(point));
    position = end;
  }
  *points = std::move(parsed);
  return true;
}

void RecordFrameBeforePresent(devicekit::IDevice& device) {
  FrameRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  const uint64_t count = device.GetDrawCallCount();
  // A device not seen before is measured from 0, so draw calls it made before its first present
  // belong to its first frame.
  if (record.device != &device) {
    record.device = &device;
    record.drawBase = 0;
  }
  // Totals of 100 and then 250 at two presents give 100 and 150 draw calls.
  record.lastFrameDraws = count - record.drawBase;
  record.drawBase = count;
  record.draws += record.lastFrameDraws;
  ++record.frames;
  RefreshProbePoints(record);
  // Frames 1, 31, 61 and so on are probe frames. Points first set at frame 40 are therefore read
  // at frame 61.
  if (!record.points.empty() && (record.frames - 1) % kProbeFrameInterval == 0) ReadProbes(record, device);
}

// Returns a copy, so the caller can use it after the lock is gone.
std::vector<ProbePoint> GetReportProbePoints() {
  FrameRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  return record.points;
}

std::vector<std::string> FormatFrameReport() {
  FrameRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  std::vector<std::string> lines;
  // Also keeps the average below from dividing by zero.
  if (record.frames == 0) return lines;
  char line[256];
  std::snprintf(line, sizeof line,
                "[render] draw calls: %" PRIu64 " in %" PRIu64 " frames (%.1f per frame), %" PRIu64
                " in the last frame",
                record.draws, record.frames,
                static_cast<double>(record.draws) / static_cast<double>(record.frames),
                record.lastFrameDraws);
  lines.emplace_back(line);
  if (record.probeFrame == 0) return lines;
  std::snprintf(line, sizeof line, "[render] back buffer probes at frame %" PRIu64 ":", record.probeFrame);
  // Grows as needed, since eight items can be longer than the 256 characters of `line`.
  std::string probes = line;
  if (!record.probeReadable) {
    probes += " unreadable";
  } else {
    for (size_t i = 0; i < record.readings.size(); ++i) {
      const ProbeReading& reading = record.readings[i];
      // The longest item, with a 31-character name and five-digit coordinates, takes 72
      // characters.
      char item[160];
      if (reading.inside) {
        // A value of 0xFF336699 prints as R 51 G 102 B 153 A 255.
        const uint32_t v = reading.argb;
        std::snprintf(item, sizeof item, "%s %s (%u, %u) R %u G %u B %u A %u", i == 0 ? "" : ";",
                      reading.point.name.c_str(), reading.point.x, reading.point.y, (v >> 16) & 0xFFu,
                      (v >> 8) & 0xFFu, v & 0xFFu, v >> 24);
      } else {
        std::snprintf(item, sizeof item, "%s %s (%u, %u) outside", i == 0 ? "" : ";",
                      reading.point.name.c_str(), reading.point.x, reading.point.y);
      }
      probes += item;
    }
  }
  lines.push_back(probes);
  return lines;
}

// Formatting and clearing each take the lock themselves. The mutex is not recursive, so holding it
// around these calls would deadlock.
void ReportFrames() {
  for (const std::string& line : FormatFrameReport()) {
    GetConsoleRepository().Print(kReportColour, 0, "%s\n", line.c_str());
  }
  ClearFrameReport();
}

void ClearFrameReport() {
  FrameRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  // `drawBase` is kept on purpose: with a base of 250, a next total of 300 counts as 50 draw calls
  // and not 300.
  record.frames = 0;
  record.draws = 0;
  record.lastFrameDraws = 0;
  record.probeFrame = 0;
  record.probeReadable = false;
  record.readings.clear();
  // The parsed text stays: it still stands for the variable's value.
}

// A new device may get the address of the old one and would then pass for it. Its smaller total
// minus the old base would wrap round to a huge unsigned number, so both fields are reset.
void ForgetFrameReportDevice() {
  FrameRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.device = nullptr;
  record.drawBase = 0;
}

}  // namespace qv
