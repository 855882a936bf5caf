#include "engine/app/instance/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/string/Strings.h"

namespace qv {
namespace {

constexpr const char kStateFolderName[] = "quorvane";

// A folder that only this user can reach: anyone else able to create files in it could plant
// the lock or the socket.
bool CheckPrivateFolder(const char* path, bool refuseSymlink, char* error, size_t errorSize) {
  struct stat info {};
  const int rc = refuseSymlink ? lstat(path, &info) : stat(path, &info);
  if (rc != 0) {
    StrFormat(error, errorSize, "runtime folder \"%s\": %s", path, strerror(errno));
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    StrFormat(error, errorSize, "runtime folder \"%s\" is not a directory", path);
    return false;
  }
  if (info.st_uid != geteuid()) {
    StrFormat(error, errorSize, "runtime folder \"%s\" belongs to another user", path);
    return false;
  }
  if ((info.st_mode & 077) != 0) {
    StrFormat(error, errorSize, "runtime folder \"%s\" is open to other users", path);
    return false;
  }
  return true;
}

bool Store(const char* path, char* out, size_t outSize, char* error, size_t errorSize) {
  if (strlen(path) >= outSize) {
    StrFormat(error, errorSize, "runtime folder path is too long");
    return false;
  }
  StrCopy(out, path, outSize);
  return true;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// "$XDG_STATE_HOME/quorvane", else "$HOME/.local/state/quorvane"; false when neither variable
// holds an absolute path (or the result does not fit).
bool StateFolderPath(char* path, size_t pathSize) {
  const char* state = getenv("XDG_STATE_HOME");
  if (IsAbsolute(state)) {
    return StrFormat(path, pathSize, "%s/%s", state, kStateFolderName) >= 0;
  }
  const char* home = getenv("HOME");
  if (IsAbsolute(home)) {
    return StrFormat(path, pathSize, "%s/.local/state/%s", home, kStateFolderName) >= 0;
  }
  return false;
}

// Makes `path` and any missing folder above it, each 0700. True when the folder exists now.
bool MakeFolders(char* path) {
  for (char* slash = strchr(path + 1, '/');; slash = strchr(slash + 1, '/')) {
    if (slash != nullptr) *slash = '\0';
    const bool made = mkdir(path, 0700) == 0 || errno == EEXIST;
    if (slash != nullptr) *slash = '/';
    if (!made) return false;
    if (slash == nullptr) return true;
  }
}

}  // namespace

bool ResolveRuntimeFolder(const char* injected, char* out, size_t outSize, char* error, size_t errorSize) {
  if (injected != nullptr) {
    return CheckPrivateFolder(injected, false, error, errorSize) &&
           Store(injected, out, outSize, error, errorSize);
  }
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  if (IsAbsolute(xdg)) {
    return CheckPrivateFolder(xdg, false, error, errorSize) && Store(xdg, out, outSize, error, errorSize);
  }
  // No session runtime folder: a folder of our own under the user's state folder. Only this user
  // can create it, so no one else can take its place before the first start (as anyone can with
  // a fixed name in the shared /tmp). Once made it must pass the same checks as any other.
  char state[512];
  if (StateFolderPath(state, sizeof(state)) && MakeFolders(state)) {
    return CheckPrivateFolder(state, true, error, errorSize) && Store(state, out, outSize, error, errorSize);
  }
  // No usable home (none set, read-only, not a folder): the shared temporary folder.
  char fallback[64];
  StrFormat(fallback, sizeof(fallback), "/tmp/quorvane-%u", static_cast<unsigned>(geteuid()));
  if (mkdir(fallback, 0700) != 0 && errno != EEXIST) {
    StrFormat(error, errorSize, "cannot create runtime folder \"%s\": %s", fallback, strerror(errno));
    return false;
  }
  return CheckPrivateFolder(fallback, true, error, errorSize) &&
         Store(fallback, out, outSize, error, errorSize);
}

}  // namespace qv
