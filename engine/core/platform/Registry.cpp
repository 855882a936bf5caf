// The few registry values the engine reads come from the user's "registry.ini", one section per key
// path; the file is absent by default.

#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/platform/Platform.h"
#include "engine/core/platform/PlatformInternal.h"

namespace qv {
namespace {

std::string RegistryFilePath() {
  std::string config = platform_detail::AbsolutePathFromEnv("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = platform_detail::HomeFolder();
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/ZTGames/registry.ini";
}

}  // namespace

bool ReadRegistryValue(const char* keyPath, const char* valueName, char* out, size_t size) {
  if (keyPath == nullptr || valueName == nullptr || out == nullptr || size == 0) return false;
  const std::string path = RegistryFilePath();
  std::string text;
  if (path.empty() || !platform_detail::ReadProfileFile(path.c_str(), text)) return false;
  std::string_view value;
  if (!platform_detail::FindProfileValue(text.data(), text.size(), keyPath, valueName, value)) return false;
  return platform_detail::CopyIfFits(out, size, value);
}

}  // namespace qv
