// The pieces behind SoundFileIO's open files: a file read through an engine input stream, a
// loaded package, and what an open hands the kit. Used by SoundFileIO only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/stream/Stream.h"
#include "engine/sound/fileio/SoundPackage.h"

namespace qv {

class CFileMgr;

// One file opened through the file manager. Streams of archive members may not seek: a read
// behind the current position opens the file again, and a forward move on such a stream reads
// the bytes in between.
class SoundFileSource {
 public:
  SoundFileSource(CFileMgr& files, std::string path, StreamInPtr stream)
      : files_(files), path_(std::move(path)), stream_(std::move(stream)) {}

  uint64_t Size() const { return stream_->Size(); }
  const std::string& Path() const { return path_; }
  // Reads count bytes at position into buffer; bufferSize (at least count) bounds each piece
  // skipped on a stream that cannot seek. False on any stream failure.
  bool ReadAt(uint64_t position, uint8_t* buffer, uint32_t bufferSize, uint32_t count);

 private:
  CFileMgr& files_;
  std::string path_;
  StreamInPtr stream_;
};

struct SoundFilePackage {
  SoundFilePackage(uint32_t packageId, SoundFileSource file) : id(packageId), source(std::move(file)) {}

  uint32_t id;
  SoundPackageHeader header;
  uint32_t languageId = 0;  // under SoundFileIO's lock
  std::mutex readLock;      // the package's one stream serves every file in it
  SoundFileSource source;
};

// What the kit holds between an open and its close.
class SoundOpenFile {
 public:
  std::shared_ptr<SoundFilePackage> package;  // a packaged file
  std::unique_ptr<SoundFileSource> loose;     // a loose file
  uint64_t offset = 0;                        // of the file's first byte in its source
  uint64_t size = 0;
  uint32_t blockSize = 1;
};

}  // namespace qv
