// A bundle file from arbitrary bytes, read as a bundle load reads it: header, folder paths, name
// block and member names, then the embedded records through the visitor, some read fully, some
// partly, some not at all, some past their end. The reader must accept exactly what a plain model
// of the format's rules accepts, report what the bytes hold, and give every record exactly its own
// bytes, from a stream that can seek and from one that cannot (a compressed archive member).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stream/StreamBase.h"
#include "engine/resource/bundlefile/BundleFile.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

uint32_t U32(const uint8_t* data, uint64_t offset) {
  uint32_t value;
  std::memcpy(&value, data + offset, 4);
  return value;
}

// What the bytes hold, by the format's rules written out plainly.
struct Model {
  bool accepted = false;
  std::vector<std::string> folders;
  uint64_t nameBlock = 0;  // offset of the name block in the input
  uint32_t nameBlockSize = 0;
  std::vector<uint32_t> members;
  struct Record {
    uint32_t nameOffset;
    uint64_t dataOffset;
    uint32_t size;
  };
  uint64_t embeddedStart = 0;
  std::vector<Record> records;  // the records handed on before the walk ends
  bool walkDone = false;
  uint64_t end = 0;  // where a finished walk leaves the stream
};

bool FolderAllowed(const std::string& path) {
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return false;
  if (path.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find_first_of("\\/", start);
    if (path.substr(start, end == std::string::npos ? std::string::npos : end - start) == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

Model Parse(const uint8_t* data, uint64_t size) {
  Model model;
  if (size < 28 || std::memcmp(data, "BNDL", 4) != 0 || U32(data, 4) != 4) return model;
  const uint32_t label = U32(data, 8);
  model.nameBlockSize = U32(data, 12);
  const uint64_t folders = U32(data, 16);
  const uint64_t members = U32(data, 20);
  const uint64_t embedded = U32(data, 24);
  if (folders * 2 + model.nameBlockSize + members * 4 + embedded * 8 > size - 28) return model;
  if (label >= model.nameBlockSize) return model;
  uint64_t at = 28;
  for (uint64_t i = 0; i < folders; ++i) {
    if (at + 2 > size) return model;
    const uint64_t length = data[at] | data[at + 1] << 8;
    if (at + 2 + length > size) return model;
    std::string path(reinterpret_cast<const char*>(data + at + 2), std::min<uint64_t>(length, 259));
    path.resize(std::strlen(path.c_str()));
    if (!FolderAllowed(path)) return model;
    model.folders.push_back(path);
    at += 2 + length;
  }
  if (at + model.nameBlockSize + members * 4 > size) return model;
  model.nameBlock = at;
  at += model.nameBlockSize;
  for (uint64_t i = 0; i < members; ++i, at += 4) {
    model.members.push_back(U32(data, at));
    if (model.members.back() >= model.nameBlockSize) return model;
  }
  model.accepted = true;
  model.embeddedStart = at;
  for (uint64_t i = 0; i < embedded; ++i) {
    if (at + 8 > size) return model;
    const uint32_t nameOffset = U32(data, at);
    const uint32_t recordSize = U32(data, at + 4);
    at += 8;
    if (nameOffset >= model.nameBlockSize || recordSize > size - at) return model;
    if ((embedded - 1 - i) * 8 > size - at - recordSize) return model;
    model.records.push_back({nameOffset, at, recordSize});
    at += recordSize;
  }
  model.walkDone = true;
  model.end = at;
  return model;
}

// A name as the reader must give it: the block's bytes up to a NUL or the block's end.
std::string NameIn(const uint8_t* data, const Model& model, uint32_t offset) {
  const char* start = reinterpret_cast<const char*>(data + model.nameBlock + offset);
  return std::string(start, strnlen(start, model.nameBlockSize - offset));
}

// A stream over the input that reads only front to back.
class ForwardOnlyStream final : public qv::CStreamInBase {
 public:
  ForwardOnlyStream(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
  void Release() override {}
  int Read(void* buffer, size_t length) override {
    if (HasError() || length > size_ - position_) return FailRead(buffer, length);
    if (length > 0) std::memcpy(buffer, data_ + position_, length);
    position_ += length;
    return 0;
  }
  bool CanSeek() const override { return false; }
  int Seek(uint64_t) override {
    SetReadError();
    return 1;
  }
  uint64_t Tell() override { return position_; }
  uint64_t Size() override { return size_; }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t position_ = 0;
};

void ReadAndCheck(qv::IStreamIn& stream, const uint8_t* data, const Model& model) {
  qv::BundleContents contents;
  std::string error;
  const bool accepted = qv::ReadBundleContents(stream, contents, error);
  Check(accepted == model.accepted);
  Check(accepted == error.empty());
  if (!accepted) {
    Check(contents.folders.empty() && contents.nameBlock.empty() && contents.memberOffsets.empty());
    return;
  }
  Check(contents.header.labelOffset == U32(data, 8) && contents.header.embeddedCount == U32(data, 24));
  Check(contents.embeddedStart == model.embeddedStart && stream.Tell() == model.embeddedStart);
  Check(contents.folders == model.folders);
  Check(contents.memberOffsets == model.members);
  Check(contents.Label() == NameIn(data, model, contents.header.labelOffset));
  for (size_t i = 0; i < contents.memberOffsets.size(); ++i) {
    Check(contents.MemberName(i) == NameIn(data, model, model.members[i]));
  }
  Check(contents.NameAt(model.nameBlockSize) == nullptr);

  size_t index = 0;
  const qv::BundleWalk walk = qv::ReadBundleEmbedded(
      stream, contents,
      [&](const char* name, uint32_t recordSize, qv::IStreamIn& record) {
        Check(index < model.records.size());
        const Model::Record& expected = model.records[index];
        Check(name == NameIn(data, model, expected.nameOffset) && recordSize == expected.size);
        Check(record.Size() == recordSize && record.Tell() == 0);
        // Fully, half, not at all, or one byte past the end.
        uint64_t want = recordSize;
        if (index % 4 == 1) want = recordSize / 2;
        if (index % 4 == 2) want = 0;
        if (index % 4 == 3) want = uint64_t{recordSize} + 1;
        std::vector<uint8_t> bytes(want + 1, 0xAA);
        const bool read = record.Read(bytes.data(), want) == 0;
        Check(read == (want <= recordSize));
        if (read) {
          Check(std::equal(bytes.begin(), bytes.begin() + want, data + expected.dataOffset));
        } else {
          Check(std::all_of(bytes.begin(), bytes.begin() + want, [](uint8_t b) { return b == 0; }));
          Check(record.HasError());
        }
        Check(bytes[want] == 0xAA);
        ++index;
        return true;
      },
      error);
  Check(index == model.records.size());
  Check((walk == qv::BundleWalk::kDone) == model.walkDone);
  Check(walk != qv::BundleWalk::kStopped);
  Check(model.walkDone == error.empty());
  if (model.walkDone) Check(stream.Tell() == model.end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xffffffffu) return 0;
  const Model model = Parse(data, size);
  qv::StreamInPtr memory(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  Check(memory != nullptr);
  ReadAndCheck(*memory, data, model);
  ForwardOnlyStream forward(data, size);
  ReadAndCheck(forward, data, model);
  return 0;
}
