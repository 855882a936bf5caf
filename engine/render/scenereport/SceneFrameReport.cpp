/*
 * Sums the counts of the views that share a frame number and formats the sum as one line.
 * Recording, formatting and clearing each lock the same record, and `views` being 0 marks it
 * empty.
 */
#include "engine/render/scenereport/SceneFrameReport.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kReportColour = 0xff007f7fu;

struct Record {
  std::mutex mutex;
  uint32_t views = 0;  // of `frame`; 0: nothing recorded
  SceneFrameViewCounts frame;
};

Record& GetRecord() {
  static Record record;
  return record;
}

}  // namespace

void RecordSceneFrameView(const SceneFrameViewCounts& counts) {
  Record& record = GetRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  SceneFrameViewCounts& f = record.frame;
  // Another frame number restarts the sum. Views of frame 7 with 10 and 15 draws give 2 views and
  // 25 draws; a view of frame 8 then begins at 1.
  if (record.views == 0 || counts.frame != f.frame) {
    record.views = 0;
    f = SceneFrameViewCounts{counts.frame};
  }
  ++record.views;
  f.passes += counts.passes;
  f.draws += counts.draws;
  f.lights += counts.lights;
  f.shadowSlots += counts.shadowSlots;
}

std::string FormatSceneFrameReport() {
  Record& record = GetRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  if (record.views == 0) return {};
  const SceneFrameViewCounts& f = record.frame;
  char text[192];
  std::snprintf(text, sizeof text,
                "[render] scene frame %" PRIu64
                ": %u view(s), %u passes, %u draws, %u lights, %u shadow slots",
                f.frame, record.views, f.passes, f.draws, f.lights, f.shadowSlots);
  return text;
}

void ReportSceneFrame() {
  // The formatter returns a copy and has released the mutex by then, so printing runs unlocked and
  // the clear can take the lock again.
  const std::string line = FormatSceneFrameReport();
  if (!line.empty()) GetConsoleRepository().Print(kReportColour, 0, "%s\n", line.c_str());
  ClearSceneFrameReport();
}

void ClearSceneFrameReport() {
  Record& record = GetRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.views = 0;
  record.frame = SceneFrameViewCounts();
}

}  // namespace qv
