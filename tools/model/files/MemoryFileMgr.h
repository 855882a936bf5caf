// A file manager over files held in memory: tests, fuzz targets and benchmarks serve model files
// (and the children they name) by name without any mount. Names compare ignoring case, as the
// engine's folder lookups do. Only OpenFile serves anything; the other operations answer as for
// a file that is not there.
//
// Threads: one thread at a time; the served bytes must outlive the streams opened on them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/resource/files/FileMgrInterface.h"

namespace qv::tools {

class MemoryFileMgr final : public IFileMgr {
 public:
  // Copies the bytes (replacing what the name held).
  void Serve(const std::string& name, std::vector<uint8_t> bytes);
  // Serves the caller's bytes without copying them.
  void ServeView(const std::string& name, const uint8_t* data, uint32_t size);
  void Remove(const std::string& name);
  // Serves the caller's bytes for every name not served otherwise (null data: none).
  void ServeFallback(const uint8_t* data, uint32_t size) {
    fallback_.data = data;
    fallback_.size = size;
  }
  // How many times OpenFile was asked for the name (served or not).
  uint32_t OpenCount(const std::string& name) const;

  const char* GetClassName() const override { return "MemoryFileMgr"; }
  IStreamIn* OpenFile(const char* name) override;
  FileListNode* ListDirectory(const char*) override { return nullptr; }
  void FreeListing(FileListNode*) override {}
  IStreamIn* OpenUserFileRead(const char*, bool) override { return nullptr; }
  IStreamOut* OpenUserFileWrite(const char*, bool) override { return nullptr; }
  int SaveBlockChain(BlockChainBlock*, IStreamOut*) override { return 1; }
  int LoadBlockChain(BlockChainBlock**, IStreamIn*) override { return 1; }
  int GetUserFilePath(const char*, char* buffer, size_t size) override;

 private:
  struct File {
    std::vector<uint8_t> owned;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
  };
  static std::string Key(const std::string& name);

  std::map<std::string, File> files_;
  File fallback_;
  std::map<std::string, uint32_t> opens_;
};

}  // namespace qv::tools
