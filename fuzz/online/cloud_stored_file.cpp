// Reads a cloud file kept on disk, made of the input bytes.
//
// Input: byte 0 chooses the file name it is found under (even: the encoding of the name the bytes
// claim, so the name checks are reached; odd: a fixed name); the rest is the file's bytes.
//
// Properties: reading never goes past the bytes; an accepted file has a valid name whose encoding
// is the file name, and its name and data together are exactly the bytes after the header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/online/local/cloud/UniverseCloud.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  std::string fileName = "0000";
  if (data[0] % 2 == 0 && bytes.size() >= 2) {
    const size_t claimed = bytes[0] | (size_t{bytes[1]} << 8);
    const size_t available = bytes.size() - 2;
    fileName = qv::UniverseCloud::EncodedName(std::string(reinterpret_cast<const char*>(bytes.data() + 2),
                                                          claimed < available ? claimed : available));
  }
  std::string name;
  std::vector<uint8_t> contents;
  if (!qv::UniverseCloud::ParseStoredFile(bytes, fileName, &name, &contents)) return 0;
  if (!qv::UniverseCloud::IsValidName(name.c_str()) || std::strlen(name.c_str()) != name.size()) std::abort();
  if (qv::UniverseCloud::EncodedName(name) != fileName) std::abort();
  if (2 + name.size() + contents.size() != bytes.size()) std::abort();
  if (std::memcmp(bytes.data() + 2, name.data(), name.size()) != 0) std::abort();
  if (!contents.empty() && std::memcmp(bytes.data() + 2 + name.size(), contents.data(), contents.size()) != 0)
    std::abort();
  return 0;
}
