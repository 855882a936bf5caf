// UniverseCloud: cloud files per (user, application): an index from name to bytes, with validated
// names, a quota, and optional files on disk.
//
// Contract
// - Names are UTF-8 and checked by IsValidName: refused when empty, 260 bytes or longer, holding a
//   ".." segment (segments split at '/' and '\'), starting with '/' or '\', holding ':' or a
//   control byte (below 0x20, or 0x7F). A refused name reads nothing and writes nothing.
// - A user may keep at most the quota's bytes per application; a write that would pass it fails
//   and the old file stays as it was.
// - With a directory (Configure), every file is also kept on disk under
//   <directory>/<user id, 16 hex digits>-<application id, decimal>/<SHA-256 of the name, hex>;
//   a path is never built from a name itself. The file holds the name's length (u16
//   little-endian), the name, then the data; it is written to a temporary file and renamed, so a
//   failed write leaves the old one. Configure loads what the directory holds; entries that do not
//   read back (a bad name, a hash that does not match its name) are skipped and reported.
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/online/local/context/UniverseContext.h"

namespace qv {

class UniverseCloud {
 public:
  static constexpr size_t kMaxNameBytes = 259;

  explicit UniverseCloud(UniverseContext& context) : context_(context) {}

  static bool IsValidName(const char* name);

  // Sets the quota and the directory (empty: memory only) and loads the files kept there. Answers
  // what could not be loaded, in plain words.
  std::vector<std::string> Configure(const std::string& directory, uint64_t quotaBytes);

  int32_t GetFileSize(OnlineId user, uint32_t appId, const char* name) const;
  int32_t Read(OnlineId user, uint32_t appId, const char* name, void* data, int32_t capacity) const;
  bool Write(OnlineId user, uint32_t appId, const char* name, const void* data, int32_t size);
  int32_t Count(OnlineId user, uint32_t appId) const;
  // The name and size of file `index` in name order; false out of range.
  bool NameAndSize(OnlineId user, uint32_t appId, int32_t index, std::string* name, int32_t* size) const;
  // Bytes the user keeps for the application.
  uint64_t UsedBytes(OnlineId user, uint32_t appId) const;

 private:
  using Key = std::pair<uint64_t, uint32_t>;  // (user, application)
  using Files = std::map<std::string, std::vector<uint8_t>>;

  const std::vector<uint8_t>* Find(OnlineId user, uint32_t appId, const char* name) const;
  bool Store(const Key& key, const std::string& name, const std::vector<uint8_t>& data);
  void Load(std::vector<std::string>& problems);

  [[maybe_unused]] UniverseContext& context_;
  std::string directory_;
  uint64_t quotaBytes_ = 100ull << 20;
  std::map<Key, Files> files_;
};

}  // namespace qv
