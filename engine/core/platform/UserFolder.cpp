// The user's folder: documents folder + "\ZTGames\" + product + the registry's "USERID", or the
// "userdirectory" override.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/platform/Platform.h"
#include "engine/core/platform/PlatformInternal.h"

namespace qv {
namespace {

constexpr const char* kUserIdKey = "SOFTWARE\\ZT Games\\Tavrik\\1.00.0000";
constexpr const char* kUserIdValue = "USERID";
constexpr size_t kUserIdSize = 64;  // the value and its terminator

struct UserDirectoryOverride {
  std::mutex mutex;
  std::string path;
};

UserDirectoryOverride& Override() {
  static UserDirectoryOverride* state = new UserDirectoryOverride;
  return *state;
}

// The documents folder in engine form, without a trailing separator; empty when it is unknown or
// does not exist (a relative or root fallback would put the user's files somewhere else). A home
// folder without "Documents" (a server or container account) gets one, as every desktop account
// has; a documents folder named in the environment is taken as it is.
std::string DocumentsFolder() {
  std::string folder = platform_detail::AbsolutePathFromEnv("XDG_DOCUMENTS_DIR");
  if (folder.empty()) {
    const std::string home = platform_detail::HomeFolder();
    if (home.empty()) return {};
    struct stat homeInfo {};
    if (stat(home.c_str(), &homeInfo) != 0 || !S_ISDIR(homeInfo.st_mode)) return {};
    folder = home + "/Documents";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return platform_detail::ToEngineForm(folder);
}

// The user id comes from a file the user (or anyone able to write it) controls: it may only name one
// folder inside the product folder.
bool IsSinglePathComponent(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/' || c == ':' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

}  // namespace

void SetUserDirectoryOverride(const char* path) {
  UserDirectoryOverride& state = Override();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.path = path != nullptr ? std::string(path, strnlen(path, kMaxPathSize - 1)) : std::string();
}

bool GetUserDirectoryFor(const char* productFolder, char* buffer, size_t length) {
  {
    UserDirectoryOverride& state = Override();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.path.empty()) return platform_detail::CopyIfFits(buffer, length, state.path + '\\');
  }

  const std::string documents = DocumentsFolder();
  if (documents.empty()) return false;
  std::string result = documents + "\\ZTGames\\";
  if (productFolder != nullptr && productFolder[0] != '\0') {
    result += productFolder;
    result += '\\';
  }
  char userId[kUserIdSize];
  if (ReadRegistryValue(kUserIdKey, kUserIdValue, userId, sizeof(userId)) && IsSinglePathComponent(userId)) {
    result += userId;
    result += '\\';
  }
  // One character to spare, so a separator can still be appended.
  if (buffer == nullptr || result.size() + 1 >= length) return false;
  platform_detail::CopyIfFits(buffer, length, result);
  return CreateDirectoryTree(buffer);
}

bool GetUserDirectory(char* buffer, size_t length) {
  if (!GetUserDirectoryFor("Quorvane", buffer, length)) return false;
  const size_t used = std::strlen(buffer);
  if (used > 0 && buffer[used - 1] == '\\') return true;
  if (used + 1 >= length) return false;
  buffer[used] = '\\';
  buffer[used + 1] = '\0';
  return true;
}

}  // namespace qv
