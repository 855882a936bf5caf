/*
 * Collects a record for each reported texture load and turns the collection into console lines.
 * Records gather in one process-wide store behind a mutex; a report formats them, prints the lines
 * and then empties the store, so the next report starts afresh.
 */
#include "engine/render/texture/TextureLoadReport.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Caps the names in the list line: 20 loads show 16 and end with "; and 4 more". The count and
// byte total in the head line still cover all 20.
constexpr size_t kListedNames = 16;
// The colour of the renderer's run-report lines.
constexpr uint32_t kReportColour = 0xff007f7fu;

// The mutex guards both the list and the LOD text.
struct Records {
  std::mutex mutex;
  std::vector<TextureLoadRecord> loads;
  std::string lodText;
};

// Built on first use, which C++ makes safe when several threads arrive together.
Records& GetRecords() {
  static Records records;
  return records;
}

}  // namespace

void RecordTextureLoad(const TextureLoadRecord& record, const std::string& lodText) {
  Records& records = GetRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  records.loads.push_back(record);
  // One text serves the whole report, so the latest load's value wins.
  records.lodText = lodText;
}

// Answers a copy made under the lock, which the caller can walk while other threads go on
// recording.
std::vector<TextureLoadRecord> GetTextureLoads() {
  Records& records = GetRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  return records.loads;
}

std::vector<std::string> FormatTextureLoadReport() {
  Records& records = GetRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  std::vector<std::string> lines;
  // No loads means no lines at all, not a head line with zeros.
  if (records.loads.empty()) return lines;
  uint64_t bytes = 0;
  for (const TextureLoadRecord& load : records.loads) bytes += load.bytes;
  char head[256];
  std::snprintf(head, sizeof head, "[render] textures at TextureLOD %s: %zu loaded, %" PRIu64 " bytes uploaded",
                records.lodText.empty() ? "(unset)" : records.lodText.c_str(), records.loads.size(), bytes);
  lines.emplace_back(head);
  std::string list = "[render] textures:";
  for (size_t i = 0; i < records.loads.size() && i < kListedNames; ++i) {
    const TextureLoadRecord& load = records.loads[i];
    char item[320];
    // snprintf cuts an item longer than the buffer, so a very long name can lose the figures after
    // it but cannot overrun.
    std::snprintf(item, sizeof item, "%s %s %s %u x %u, levels %u of %u from mip %u", i == 0 ? "" : ";",
                  load.name.c_str(), load.format.c_str(), load.width, load.height, load.keptLevels,
                  load.fileLevels, load.firstMip);
    list += item;
  }
  if (records.loads.size() > kListedNames) {
    list += "; and " + std::to_string(records.loads.size() - kListedNames) + " more";
  }
  lines.push_back(list);
  return lines;
}

// Takes no lock itself: the formatting and clearing calls each lock the mutex, which is not
// recursive.
void ReportTextureLoads() {
  for (const std::string& line : FormatTextureLoadReport()) {
    // The line goes in as an argument, so a percent sign in a texture name is printed as it
    // stands.
    GetConsoleRepository().Print(kReportColour, 0, "%s\n", line.c_str());
  }
  ClearTextureLoads();
}

void ClearTextureLoads() {
  Records& records = GetRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  records.loads.clear();
  records.lodText.clear();
}

}  // namespace qv
