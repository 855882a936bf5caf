/*
 * Keeps a bounded, thinned-out list of view counts behind a mutex and turns it into one line of
 * text. When the list is full, recording drops half of it and doubles the step between kept views.
 * Formatting first marks the views to show, then writes them in the order they were recorded.
 * Printing ends by clearing the record, which also puts the step back to one.
 */
#include "engine/render/scenereport/VisibilityWalkReport.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <vector>

#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kReportColour = 0xff007f7fu;
// Views kept for the sampling: a long run keeps every second one once this many are held.
constexpr size_t kMaxKeptViews = 1u << 14;

struct Record {
  std::mutex mutex;
  std::vector<VisibilityViewCounts> views;
  uint64_t recorded = 0;
  uint32_t keepEvery = 1;
};

Record& GetRecord() {
  static Record record;
  return record;
}

}  // namespace

void RecordVisibilityView(const VisibilityViewCounts& counts) {
  Record& record = GetRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  const uint64_t index = record.recorded++;
  if (index % record.keepEvery != 0) return;
  if (record.views.size() >= kMaxKeptViews) {
    // Halve what is kept so a long run stays bounded, sampled evenly all the same.
    size_t out = 0;
    // Kept views sit at multiples of keepEvery, so dropping the odd slots leaves multiples of
    // twice that. The first time, views 0 to 16383 shrink to the 8192 even ones and keepEvery
    // becomes 2.
    for (size_t i = 0; i < record.views.size(); i += 2) record.views[out++] = record.views[i];
    record.views.resize(out);
    record.keepEvery *= 2;
    if (index % record.keepEvery != 0) return;
  }
  record.views.push_back(counts);
}

std::string FormatVisibilityReport() {
  Record& record = GetRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  const std::vector<VisibilityViewCounts>& views = record.views;
  if (views.empty()) return {};
  const size_t n = views.size();
  std::vector<bool> chosen(n, false);
  uint32_t count = 0;
  // A view already chosen costs no slot and calls past the limit do nothing, so call order is
  // priority: both ends, then section changes from the earliest on, then the spread.
  const auto choose = [&](size_t i) {
    if (count < kVisibilityReportSamples && !chosen[i]) {
      chosen[i] = true;
      ++count;
    }
  };
  choose(0);
  choose(n - 1);
  for (size_t i = 1; i < n; ++i) {
    if (views[i].sections != views[i - 1].sections) choose(i);
  }
  // Spread the rest over the run.
  const uint32_t spread = kVisibilityReportSamples / 2;
  // With 101 kept views, k = 1, 2 and 3 choose views 25, 50 and 75.
  for (uint32_t k = 1; k < spread && n > 2; ++k) choose(static_cast<size_t>(uint64_t{n - 1} * k / spread));

  std::string line = "[render] visibility along the walk:";
  char text[160];
  bool first = true;
  for (size_t i = 0; i < n; ++i) {
    if (!chosen[i]) continue;
    const VisibilityViewCounts& v = views[i];
    std::snprintf(text, sizeof text,
                  "%s frame %" PRIu64 ": %u sections, %u objects, %u batches, %u state changes",
                  first ? "" : ";", v.frame, v.sections, v.objects, v.batches, v.stateChanges);
    line += text;
    first = false;
  }
  std::snprintf(text, sizeof text, " (%" PRIu64 " views gathered)", record.recorded);
  line += text;
  return line;
}

// The mutex is not recursive, so this must not hold it around the two calls that lock it.
void ReportVisibilityAlongWalk() {
  const std::string line = FormatVisibilityReport();
  if (!line.empty()) GetConsoleRepository().Print(kReportColour, 0, "%s\n", line.c_str());
  ClearVisibilityReport();
}

void ClearVisibilityReport() {
  Record& record = GetRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.views.clear();
  record.recorded = 0;
  record.keepEvery = 1;
}

}  // namespace qv
