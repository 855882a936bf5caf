// The engine's private temporary folder: made with mkdtemp on first use, removed with its contents
// when the process that made it exits.

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/core/platform/Platform.h"
#include "engine/core/platform/PlatformInternal.h"

namespace qv {
namespace {

struct TempFolderState {
  std::mutex mutex;
  std::string native;  // empty until made
  pid_t owner = 0;     // a forked child must not remove its parent's folder
  bool exitHandlerSet = false;
};

// Never destroyed: the exit handler runs after static destructors may have begun.
TempFolderState& State() {
  static TempFolderState* state = new TempFolderState;
  return *state;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  std::remove(path);
  return 0;
}

void RemoveTempFolderAtExit() {
  TempFolderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.native.empty() || state.owner != getpid()) return;
  nftw(state.native.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  state.native.clear();
}

std::string EnsureTempFolder() {
  TempFolderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.native.empty()) return state.native;

  std::string base = platform_detail::AbsolutePathFromEnv("TMPDIR");
  if (base.empty()) base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();
  std::string folder = base + "/quorvane-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return {};

  state.native = folder;
  state.owner = getpid();
  if (!state.exitHandlerSet) {
    std::atexit(RemoveTempFolderAtExit);
    state.exitHandlerSet = true;
  }
  platform_detail::InvalidateParentListing(folder);
  return folder;
}

char PrefixCharacter(char c) {
  const bool keep =
      (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  return keep ? c : '_';
}

}  // namespace

bool GetTempFolder(char* buffer, size_t length) {
  const std::string native = EnsureTempFolder();
  if (native.empty()) return false;
  return platform_detail::CopyIfFits(buffer, length, platform_detail::ToEngineForm(native) + '\\');
}

// Separators and other path characters are kept out of the prefix: the name travels back as an
// engine path, where they would turn into folders.
bool MakeTempFileName(const char* folder, const char* prefix, char* outName, size_t outSize) {
  if (folder == nullptr || folder[0] == '\0' || outName == nullptr) return false;
  std::string native = ToNativePath(folder);
  if (native != "/") native += '/';
  for (int i = 0; i < 3 && prefix != nullptr && prefix[i] != '\0'; ++i) native += PrefixCharacter(prefix[i]);
  native += "XXXXXX.tmp";

  const int fd = mkstemps(native.data(), 4);
  if (fd < 0) return false;
  close(fd);
  platform_detail::InvalidateParentListing(native);
  if (platform_detail::CopyIfFits(outName, outSize, platform_detail::ToEngineForm(native))) return true;
  unlink(native.c_str());
  platform_detail::InvalidateParentListing(native);
  return false;
}

}  // namespace qv
