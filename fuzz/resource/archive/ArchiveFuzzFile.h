// Archives are read from files: each input is written to one file in the engine's private temp
// folder (per process, so parallel fuzzers do not share it) and opened from there. The process also
// keeps one decompressor reference, so archives opening and closing do not start and stop its
// threads on every input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/platform/Platform.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/decompress/FileDecompressor.h"
#include "fuzz/common/FuzzCheck.h"

namespace qv::fuzz {

inline bool OpenArchiveOnBytes(CResourceArchive& archive, const uint8_t* data, size_t size) {
  static CFileDecompressor* const kept = GetFileDecompressor();
  (void)kept;
  static const std::string path = [] {
    char folder[kMaxPathSize + 1] = {};
    Check(GetTempFolder(folder, sizeof(folder)));
    const std::string enginePath = std::string(folder) + "fuzz.Arch04";
    // Created once through the layer, so its folder listing knows the name.
    Check(PlatformWriteWholeFile(enginePath.c_str(), "", 0));
    return enginePath;
  }();
  static const std::string native = ToNativePath(path.c_str());
  FILE* file = std::fopen(native.c_str(), "wb");
  Check(file != nullptr);
  if (size > 0) Check(std::fwrite(data, 1, size, file) == size);
  Check(std::fclose(file) == 0);
  return archive.Open(path.c_str());
}

}  // namespace qv::fuzz
