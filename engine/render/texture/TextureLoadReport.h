// What the "tex" resources did in a run, for the run report: each texture made (its name, device
// format, the levels its file kept, the first mip uploaded and the levels kept on the device) and
// the bytes uploaded, at the "TextureLOD" value in force. Printed when the renderer stops:
//   "[render] textures at TextureLOD <value>: N loaded, B bytes uploaded"
//   "[render] textures: <name> <format> W x H, levels L of M from mip F; ..." (one line, in load
//   order; names past the first 16 are counted, not listed)
//
// Threads: recorded on the render thread (finalisation), read and printed on the main thread at
// stop (after the render thread joined); a mutex guards the record all the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct TextureLoadRecord {
  std::string name;
  std::string format;
  uint32_t width = 0;   // of the first uploaded mip
  uint32_t height = 0;
  uint32_t keptLevels = 0;  // on the device
  uint32_t fileLevels = 0;  // in the image read from the file
  uint32_t firstMip = 0;
  uint64_t bytes = 0;
};

void RecordTextureLoad(const TextureLoadRecord& record, const std::string& lodText);
std::vector<TextureLoadRecord> GetTextureLoads();
// The report's lines (none when no texture was made).
std::vector<std::string> FormatTextureLoadReport();
// Prints the report and forgets the records (the next run of the renderer starts afresh).
void ReportTextureLoads();
void ClearTextureLoads();

}  // namespace qv
