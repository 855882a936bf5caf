/*
 * Keeps named byte buffers in a map and opens memory streams over them. Names are lower-cased
 * before they reach the file map or the open counters, so "Car.bin" and "car.BIN" share one entry.
 * An open tries the named entry first and then the fallback bytes.
 */
#include "tools/model/files/MemoryFileMgr.h"

#include <cctype>

#include "engine/core/stream/Stream.h"

namespace qv::tools {

std::string MemoryFileMgr::Key(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// Serving a name again replaces its buffer, so streams opened on the old bytes must be finished
// with first.
void MemoryFileMgr::Serve(const std::string& name, std::vector<uint8_t> bytes) {
  File& file = files_[Key(name)];
  file.owned = std::move(bytes);
  file.data = file.owned.data();
  file.size = static_cast<uint32_t>(file.owned.size());
}

void MemoryFileMgr::ServeView(const std::string& name, const uint8_t* data, uint32_t size) {
  File& file = files_[Key(name)];
  file.owned.clear();
  file.data = data;
  file.size = size;
}

void MemoryFileMgr::Remove(const std::string& name) { files_.erase(Key(name)); }

uint32_t MemoryFileMgr::OpenCount(const std::string& name) const {
  const auto found = opens_.find(Key(name));
  return found != opens_.end() ? found->second : 0;
}

IStreamIn* MemoryFileMgr::OpenFile(const char* name) {
  if (name == nullptr) return nullptr;
  const std::string key = Key(name);
  ++opens_[key];
  const auto found = files_.find(key);
  // A null fallback pointer means there is no fallback; a served entry of size 0 is still found
  // and opens as an empty stream.
  if (found == files_.end() && fallback_.data == nullptr) return nullptr;
  // A stream over no bytes still needs a valid pointer.
  static const uint8_t kNothing = 0;
  const File& file = found != files_.end() ? found->second : fallback_;
  return CreateMemoryStreamIn(file.size != 0 ? file.data : &kNothing, file.size);
}

int MemoryFileMgr::GetUserFilePath(const char*, char* buffer, size_t size) {
  if (buffer != nullptr && size != 0) buffer[0] = '\0';
  return 1;
}

}  // namespace qv::tools
