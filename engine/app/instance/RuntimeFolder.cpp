#include "engine/app/instance/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/string/Strings.h"

namespace qv {
namespace {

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

}  // namespace

bool ResolveRuntimeFolder(const char* injected, char* out, size_t outSize, char* error, size_t errorSize) {
  if (injected != nullptr) {
    return CheckPrivateFolder(injected, false, error, errorSize) &&
           Store(injected, out, outSize, error, errorSize);
  }
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    return CheckPrivateFolder(xdg, false, error, errorSize) && Store(xdg, out, outSize, error, errorSize);
  }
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
