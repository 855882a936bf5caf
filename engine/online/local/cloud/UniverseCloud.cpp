// Cloud files of the local universe: the index, the quota and the files on disk.
#include "engine/online/local/cloud/UniverseCloud.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qv {

namespace {

namespace fs = std::filesystem;

// Holds named files for each pair of user and app in memory and, when a directory is set, keeps a
// copy on disk. Configure sets the quota and loads what the directory holds; after that, reads,
// sizes and listings are answered from memory alone. Write checks the name and the quota, stores
// to disk and only then updates memory. On disk a file is named by the hash of its cloud name, so
// its real name is kept at the front of its contents, where Load finds it and checks it against
// the hash.
std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

// The file name of a cloud name: the hex SHA-256 of its bytes (empty when hashing fails).
std::string EncodedName(const std::string& name) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Hashing turns any name, slashes included, into a flat 64-character file name, so no cloud name
  // can form a path of its own.
  if (EVP_Digest(name.data(), name.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return Hex(digest, length);
}

// User 42 with app 480 gives "000000000000002a-480". The longest result is 16 + 1 + 10 characters,
// well within the buffer. Load compares against this exact form.
std::string UserFolder(uint64_t user, uint32_t appId) {
  char text[48];
  std::snprintf(text, sizeof(text), "%016" PRIx64 "-%" PRIu32, user, appId);
  return text;
}

bool ReadFile(const fs::path& path, std::vector<uint8_t>& out) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  close(fd);
  return true;
}

// A single write may take only part of the data, so this loops until nothing is left. A result of
// 0 counts as failure, since retrying it could loop forever.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool UniverseCloud::IsValidName(const char* name) {
  if (name == nullptr) return false;
  // Looking one byte past the limit tells a name of exactly kMaxNameBytes from a longer one
  // without scanning further.
  const size_t length = strnlen(name, kMaxNameBytes + 1);
  if (length == 0 || length > kMaxNameBytes) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  size_t segmentStart = 0;
  // Runs to i == length so that the last segment is checked too, although no separator follows it.
  for (size_t i = 0; i <= length; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (i < length && (c < 0x20 || c == 0x7F || c == ':')) return false;
    if (i == length || c == '/' || c == '\\') {
      // Refuses a segment that is exactly "..". In "a/../b" the segment starts at 2 and ends at 4,
      // so it is caught; "a..b" is one segment of four characters and passes.
      if (i - segmentStart == 2 && name[segmentStart] == '.' && name[segmentStart + 1] == '.') return false;
      segmentStart = i + 1;
    }
  }
  return true;
}

// An empty directory means memory only: nothing is loaded, and Store later succeeds without
// writing. The returned texts name entries that were skipped; they do not stop the rest from
// loading.
std::vector<std::string> UniverseCloud::Configure(const std::string& directory, uint64_t quotaBytes) {
  std::vector<std::string> problems;
  quotaBytes_ = quotaBytes;
  directory_ = directory;
  if (!directory_.empty()) Load(problems);
  return problems;
}

// Null means an invalid or unknown name; an empty file gives a pointer to an empty vector. The
// pointer leads into files_, so it must not be kept across a change to that file.
const std::vector<uint8_t>* UniverseCloud::Find(OnlineId user, uint32_t appId, const char* name) const {
  if (!IsValidName(name)) return nullptr;
  auto files = files_.find(Key{user.ToU64(), appId});
  if (files == files_.end()) return nullptr;
  auto found = files->second.find(name);
  return found == files->second.end() ? nullptr : &found->second;
}

// Returns 0 for a missing file as well as for an empty one.
int32_t UniverseCloud::GetFileSize(OnlineId user, uint32_t appId, const char* name) const {
  const auto* data = Find(user, appId, name);
  return data == nullptr ? 0 : static_cast<int32_t>(data->size());
}

int32_t UniverseCloud::Read(OnlineId user, uint32_t appId, const char* name, void* data,
                            int32_t capacity) const {
  const auto* file = Find(user, appId, name);
  if (file == nullptr || data == nullptr || capacity <= 0) return 0;
  // A small buffer gets the beginning of the file, and the result is the number of bytes copied,
  // not the file's size.
  const size_t n = std::min(file->size(), static_cast<size_t>(capacity));
  if (n > 0) std::memcpy(data, file->data(), n);
  return static_cast<int32_t>(n);
}

uint64_t UniverseCloud::UsedBytes(OnlineId user, uint32_t appId) const {
  auto files = files_.find(Key{user.ToU64(), appId});
  if (files == files_.end()) return 0;
  uint64_t used = 0;
  for (const auto& [name, data] : files->second) used += data.size();
  return used;
}

bool UniverseCloud::Write(OnlineId user, uint32_t appId, const char* name, const void* data, int32_t size) {
  if (!IsValidName(name) || size < 0 || (size > 0 && data == nullptr)) return false;
  const Key key{user.ToU64(), appId};
  const auto* old = Find(user, appId, name);
  // The file being replaced does not count against the quota. With a quota of 100, 90 in use and
  // an old size of 30, a new size of 40 gives 60 + 40 = 100 and is accepted; 41 is refused.
  const uint64_t used = UsedBytes(user, appId) - (old != nullptr ? old->size() : 0);
  if (used + static_cast<uint64_t>(size) > quotaBytes_) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> copy(bytes, bytes + size);
  // Disk comes first, so a failed store leaves the old contents in memory and the caller gets
  // false.
  if (!Store(key, name, copy)) return false;
  files_[key][name] = std::move(copy);
  return true;
}

bool UniverseCloud::Store(const Key& key, const std::string& name, const std::vector<uint8_t>& data) {
  if (directory_.empty()) return true;
  const std::string encoded = EncodedName(name);
  if (encoded.empty()) return false;
  const fs::path folder = fs::path(directory_) / UserFolder(key.first, key.second);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return false;
  const fs::path target = folder / encoded;
  // The data goes to a side file that is renamed over the target when complete, so an interrupted
  // write leaves the former file in place. Load skips the ".new" ending.
  const fs::path temporary = folder / (encoded + ".new");
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The name length is stored low byte first: 300 is 0x012C and becomes 2C 01. Load reads it in
  // the same order.
  const uint8_t header[2] = {static_cast<uint8_t>(name.size()), static_cast<uint8_t>(name.size() >> 8)};
  const bool written = WriteAll(fd, header, 2) &&
                       WriteAll(fd, reinterpret_cast<const uint8_t*>(name.data()), name.size()) &&
                       WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0;
  close(fd);
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void UniverseCloud::Load(std::vector<std::string>& problems) {
  std::error_code error;
  if (!fs::exists(directory_, error)) return;
  for (const auto& folder : fs::directory_iterator(directory_, error)) {
    const std::string folderName = folder.path().filename().string();
    uint64_t user = 0;
    uint32_t appId = 0;
    char tail = 0;
    // The %c catches trailing characters: a count of 3 means there was extra text. Rebuilding the
    // name then rejects other spellings of the same numbers, such as uppercase hex.
    if (!folder.is_directory(error) ||
        std::sscanf(folderName.c_str(), "%16" SCNx64 "-%" SCNu32 "%c", &user, &appId, &tail) != 2 ||
        folderName != UserFolder(user, appId)) {
      problems.push_back("cloud: skipped \"" + folderName + "\" (not a user's folder)");
      continue;
    }
    for (const auto& entry : fs::directory_iterator(folder.path(), error)) {
      const std::string fileName = entry.path().filename().string();
      if (fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".new") == 0)
        continue;  // unfinished
      std::vector<uint8_t> bytes;
      if (!entry.is_regular_file(error) || !ReadFile(entry.path(), bytes) || bytes.size() < 2) {
        problems.push_back("cloud: skipped \"" + folderName + "/" + fileName + "\" (unreadable)");
        continue;
      }
      const size_t nameBytes = bytes[0] | (size_t{bytes[1]} << 8);
      std::string name;
      // A length that runs past the end of the file leaves name empty, and the next test rejects
      // it.
      if (nameBytes + 2 <= bytes.size())
        name.assign(reinterpret_cast<const char*>(bytes.data() + 2), nameBytes);
      // The strnlen comparison rejects a name with a zero byte inside, which c_str() would cut
      // short. The hash must also match the file's own name, so a renamed file is skipped.
      if (name.empty() || name.size() != strnlen(name.c_str(), name.size() + 1) ||
          !IsValidName(name.c_str()) || EncodedName(name) != fileName) {
        problems.push_back("cloud: skipped \"" + folderName + "/" + fileName + "\" (bad name)");
        continue;
      }
      files_[Key{user, appId}][name].assign(bytes.begin() + 2 + static_cast<std::ptrdiff_t>(nameBytes),
                                            bytes.end());
    }
  }
}

int32_t UniverseCloud::Count(OnlineId user, uint32_t appId) const {
  auto files = files_.find(Key{user.ToU64(), appId});
  return files == files_.end() ? 0 : static_cast<int32_t>(files->second.size());
}

// The index is a position in the map's order, from 0 to Count - 1. Adding a file may shift it, so
// do not keep an index across a Write. Either output may be null if it is not wanted.
bool UniverseCloud::NameAndSize(OnlineId user, uint32_t appId, int32_t index, std::string* name,
                                int32_t* size) const {
  auto files = files_.find(Key{user.ToU64(), appId});
  if (files == files_.end() || index < 0 || static_cast<size_t>(index) >= files->second.size()) return false;
  auto it = files->second.begin();
  std::advance(it, index);
  if (name != nullptr) *name = it->first;
  if (size != nullptr) *size = static_cast<int32_t>(it->second.size());
  return true;
}

}  // namespace qv
