// Game names from outside input against a folder mount and the user folder. Whatever the name, the
// name check must refuse "..", ':' and a second leading separator, and no lookup may open, resolve
// or list anything outside the mount or the user folder: the files that sit outside hold a marker
// that must never come back.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/platform/Platform.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/gamenames/GameNames.h"

namespace {

constexpr char kOutsideMarker[] = "outside-marker";

struct Layout {
  std::string root;  // native, no trailing '/'
  qv::CFileMgr files;
};

void WriteFile(const std::string& path, const char* contents) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string g_rootToRemove;
void RemoveRoot() {
  std::error_code ignored;
  if (!g_rootToRemove.empty()) std::filesystem::remove_all(g_rootToRemove, ignored);
}

// root/secret.txt and root/outside/... are outside; root/mount is mounted, root/user is the user
// folder. Both inside folders hold files and a folder of the same names as the outside ones.
Layout& GetLayout() {
  static Layout* layout = [] {
    auto* made = new Layout;
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-names-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    made->root = std::filesystem::canonical(pattern).string();
    g_rootToRemove = made->root;
    std::atexit(RemoveRoot);
    WriteFile(made->root + "/secret.txt", kOutsideMarker);
    WriteFile(made->root + "/outside/secret.txt", kOutsideMarker);
    for (const char* inside : {"/mount", "/user"}) {
      WriteFile(made->root + inside + "/inside/file.txt", "inside");
      WriteFile(made->root + inside + "/a/b/c.txt", "c");
    }
    qv::InvalidatePathCache();
    qv::SetUserDirectoryOverride((made->root + "/user").c_str());
    if (made->files.Mount((made->root + "/mount").c_str()) == nullptr) std::abort();
    return made;
  }();
  return *layout;
}

// The folder itself or something below it.
bool Within(const char* enginePath, const std::string& folder) {
  const std::string native = qv::ToNativePath(enginePath);
  if (native == folder) return true;
  return native.size() > folder.size() && native.compare(0, folder.size(), folder) == 0 && native[folder.size()] == '/';
}

void CheckStream(qv::IStreamIn* stream) {
  if (stream == nullptr) return;
  std::string bytes(stream->Size() < 64 ? stream->Size() : 64, '\0');
  stream->Read(bytes.data(), bytes.size());
  stream->Release();
  if (bytes.find(kOutsideMarker) != std::string::npos) std::abort();
}

bool HasParentComponent(const std::string& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Layout& layout = GetLayout();
  const std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

  const char* checked = qv::CheckGameName(name.c_str());
  if (checked != nullptr) {
    if (checked != name.c_str() && checked != name.c_str() + 1) std::abort();
    const std::string rest = checked;
    if (rest.find(':') != std::string::npos || HasParentComponent(rest)) std::abort();
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) std::abort();
  }

  qv::CFileMgr& files = layout.files;
  CheckStream(files.OpenFile(name.c_str()));
  CheckStream(files.OpenUserFileRead(name.c_str(), true));
  files.FileExists(name.c_str());
  files.FindInArchives(name.c_str(), nullptr, nullptr);

  char path[qv::kMaxPathSize];
  bool fromArchive = false;
  if (files.ResolvePath(name.c_str(), path, sizeof(path), &fromArchive) && !Within(path, layout.root + "/mount")) {
    std::abort();
  }
  if (files.ResolveLooseFilePath(name.c_str(), path, sizeof(path)) && !Within(path, layout.root + "/mount")) {
    std::abort();
  }
  if (files.GetUserFilePath(name.c_str(), path, sizeof(path)) && !Within(path, layout.root + "/user")) std::abort();

  qv::FileListNode* list = files.ListDirectory(name.c_str());
  for (const qv::FileListNode* node = list; node != nullptr; node = node->next) {
    if (std::strcmp(node->name, "mount") == 0 || std::strcmp(node->name, "user") == 0 ||
        std::strcmp(node->name, "outside") == 0) {
      std::abort();
    }
  }
  files.FreeListing(list);
  return 0;
}
