// What the scene commands share: the world file read whole (a regular file of at most
// kMaxSceneWorldBytes) and the null device made for a cull run (1280 x 720, windowed), released at
// the end of its scope (trace starts the renderer's services instead).
//
// Threads: the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

// False with `error` saying why when the file cannot be read or is too large.
bool ReadSceneWorldFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

class NullDeviceScope {
 public:
  NullDeviceScope();
  ~NullDeviceScope();
  NullDeviceScope(const NullDeviceScope&) = delete;
  NullDeviceScope& operator=(const NullDeviceScope&) = delete;
  bool Created() const { return created_; }

 private:
  bool created_ = false;
};

}  // namespace qv::tools
