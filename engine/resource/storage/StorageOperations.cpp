#include "engine/resource/storage/StorageOperations.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/Strings.h"
#include "engine/online/cloud/CloudStorage.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/gamenames/GameNames.h"

namespace qv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// Names fold ASCII only, whatever the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One piece of a user path as the caller gave it: the file manager's check, and no leading
// separator, which that check would quietly drop.
bool IsSafePiece(const char* piece) { return !IsSeparator(piece[0]) && CheckGameName(piece) != nullptr; }

// folder, '\' and the file name; false when a piece or the whole is refused.
bool FilePath(const StorageRequest& request, std::string& path) {
  const StorageDescriptor& d = request.descriptor;
  if (!IsSafePiece(d.folder) || !IsSafePiece(d.fileName) || d.fileName[0] == '\0') return false;
  path = d.folder;
  if (!path.empty() && !IsSeparator(path.back())) path += '\\';
  path += d.fileName;
  return CheckGameName(path.c_str()) != nullptr;
}

// The folder followed by the filter, as given.
bool EnumerateFilter(const StorageRequest& request, std::string& filter) {
  if (!IsSafePiece(request.descriptor.folder) || !IsSafePiece(request.name)) return false;
  filter = std::string(request.descriptor.folder) + request.name;
  return CheckGameName(filter.c_str()) != nullptr;
}

void FreeData(StorageRequest& request) {
  MemFree(request.data);
  request.data = nullptr;
}

// Whether the user file now holds exactly these bytes: the stream interface does not report the
// close, where the final flush, the rename over the old file or the cloud store may still fail.
bool StoredFileMatches(CFileMgr& files, const char* path, bool inCloud, const uint8_t* data, uint32_t length) {
  StreamInPtr in(files.OpenUserFileRead(path, !inCloud));
  if (!in || in->Size() != length) return false;
  uint8_t chunk[4096];
  for (uint32_t done = 0; done < length;) {
    const uint32_t count = std::min<uint32_t>(sizeof(chunk), length - done);
    if (in->Read(chunk, count) != 0 || std::memcmp(chunk, data + done, count) != 0) return false;
    done += count;
  }
  return true;
}

int32_t WriteOperation(StorageRequest& request, void* user) {
  CFileMgr& files = *static_cast<CFileMgr*>(user);
  std::string path;
  int32_t result = kStorageFailed;
  if (FilePath(request, path)) {
    if (IStreamOut* out = files.OpenUserFileWrite(path.c_str(), false)) {
      const bool inCloud = dynamic_cast<CCloudWriteStream*>(out) != nullptr;
      const bool written = out->Write(request.data, request.length) == 0 && !out->HasError();
      out->Release();
      if (written && StoredFileMatches(files, path.c_str(), inCloud, request.data, request.length)) {
        result = kStorageSucceeded;
      }
    }
  }
  // The result never carries the buffer: it is gone once the worker is done with it.
  FreeData(request);
  return result;
}

int32_t ReadOperation(StorageRequest& request, void* user) {
  CFileMgr& files = *static_cast<CFileMgr*>(user);
  FreeData(request);
  std::string path;
  if (!FilePath(request, path)) return kStorageFailed;
  StreamInPtr in(files.OpenUserFileRead(path.c_str(), false));
  if (!in) return kStorageFailed;
  const uint64_t size = request.length != 0 ? request.length : in->Size();
  // Asking for more than the file holds fails before the buffer is taken.
  if (size > kStorageMaxReadBytes || size > in->Size()) return kStorageFailed;
  request.data = static_cast<uint8_t*>(MemAlloc(size != 0 ? size : 1));
  if (request.data == nullptr) return kStorageFailed;
  if (size != 0 && in->Read(request.data, size) != 0) {
    // The file shrank under the read: no half-filled buffer goes back.
    FreeData(request);
    request.length = 0;
    return kStorageFailed;
  }
  request.length = static_cast<uint32_t>(size);
  return kStorageSucceeded;
}

int32_t DeleteOperation(StorageRequest& request, void* user) {
  CFileMgr& files = *static_cast<CFileMgr*>(user);
  std::string path;
  char native[kMaxPathSize];
  if (!FilePath(request, path) || !files.GetUserFilePath(path.c_str(), native, sizeof(native))) {
    return kStorageFailed;
  }
  return PlatformDeleteFile(native) ? kStorageSucceeded : kStorageFailed;
}

void AddEntry(StorageRequest& request, int64_t size, const char* name) {
  StorageEnumEntry entry{};
  entry.size = size;
  StrCopy(entry.name, name, sizeof(entry.name));
  request.entries.push_back(entry);
}

void EnumerateCloud(ICloudStorageProvider& cloud, const std::string& filter, StorageRequest& request) {
  std::string prefix = filter;
  ConvertSlashes(prefix.data());
  const int32_t count = cloud.GetFileCount();
  for (int32_t i = 0; i < count; ++i) {
    char name[kCloudNameMax + 1] = {};
    int64_t size = 0;
    if (!cloud.GetFileInfo(i, name, sizeof(name), &size)) continue;
    name[sizeof(name) - 1] = '\0';
    ConvertSlashes(name);
    if (StrLen(name) < prefix.size()) continue;
    bool matches = true;
    for (size_t c = 0; c < prefix.size() && matches; ++c) {
      matches = AsciiLower(name[c]) == AsciiLower(prefix[c]);
    }
    if (!matches) continue;
    char* rest = name + prefix.size();
    for (char* c = rest; *c != '\0'; ++c) *c = AsciiUpper(*c);
    AddEntry(request, size, rest);
  }
}

void EnumerateUserFolder(CFileMgr& files, const std::string& filter, StorageRequest& request) {
  char path[kMaxPathSize];
  if (!files.GetUserFilePath(filter.c_str(), path, sizeof(path))) return;
  size_t length = StrLen(path);
  while (length > 0 && IsSeparator(path[length - 1])) path[--length] = '\0';
  if (IsPlainFile(path)) {
    const char* name = path + length;
    while (name > path && !IsSeparator(name[-1])) --name;
    AddEntry(request, -1, name);
    return;
  }
  if (!IsDirectory(path) && !CreateDirectoryTree(path)) return;
  DirSearch search;
  DirEntry entry;
  for (bool more = FindFirstDirEntry(path, search, entry); more; more = FindNextDirEntry(search, entry)) {
    if (entry.isDirectory == 0) AddEntry(request, -1, entry.name);
  }
}

int32_t EnumerateOperation(StorageRequest& request, void* user) {
  CFileMgr& files = *static_cast<CFileMgr*>(user);
  FreeData(request);
  request.entries.clear();
  std::string filter;
  if (!EnumerateFilter(request, filter)) return kStorageFailed;
  if (ICloudStorageProvider* cloud = GetCloudStorageProvider()) {
    EnumerateCloud(*cloud, filter, request);
  } else {
    EnumerateUserFolder(files, filter, request);
  }
  return kStorageSucceeded;
}

}  // namespace

StorageOperations MakeFileStorageOperations(CFileMgr& files) {
  StorageOperations operations;
  operations.write = &WriteOperation;
  operations.read = &ReadOperation;
  operations.enumerate = &EnumerateOperation;
  operations.remove = &DeleteOperation;
  operations.user = &files;
  return operations;
}

}  // namespace qv
