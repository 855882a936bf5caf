// Helpers of the platform tests: a private folder per test and scoped environment variables.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/core/platform/Platform.h"

namespace qv::test {

// A fresh folder under the system's temporary folder, removed with its contents afterwards. The
// listing cache is cleared around it, since the tests write files behind the layer's back.
class TempTestFolder {
 public:
  TempTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-platform-XXXXXX").string();
    native_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    // Compare against the path the system reports (the temporary folder may sit behind a link).
    if (!native_.empty()) native_ = std::filesystem::canonical(native_).string();
    InvalidatePathCache();
  }
  ~TempTestFolder() {
    std::error_code ignored;
    if (!native_.empty()) std::filesystem::remove_all(native_, ignored);
    InvalidatePathCache();
  }
  TempTestFolder(const TempTestFolder&) = delete;
  TempTestFolder& operator=(const TempTestFolder&) = delete;

  bool Valid() const { return !native_.empty(); }
  // "/tmp/qv-platform-abc123" + "/" + relative (given with '/').
  std::string Native(const std::string& relative = "") const {
    return relative.empty() ? native_ : native_ + "/" + relative;
  }
  // The same in engine form: '\' separators.
  std::string Engine(const std::string& relative = "") const {
    std::string out = Native(relative);
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
    return out;
  }

  // Writes behind the layer's back, then clears the listing cache.
  void WriteFile(const std::string& relative, const std::string& contents) const {
    std::filesystem::create_directories(std::filesystem::path(Native(relative)).parent_path());
    std::ofstream(Native(relative), std::ios::binary) << contents;
    InvalidatePathCache();
  }
  void MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(Native(relative));
    InvalidatePathCache();
  }
  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(Native(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Native(relative)); }

 private:
  std::string native_;
};

// Sets (or, with null, unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) previous_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv() {
    if (previous_) {
      setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace qv::test
