/*
 * Collects a bundle's label, folders, members and embedded data in memory, then serializes them in
 * one pass. Each adding call checks its argument first and, when it refuses, records the reason
 * through Fail and leaves the lists as they were. Build gathers the names before writing anything,
 * because the header holds the name block's size and the later tables point into the block by
 * offset. It also notes in layout_ where each part landed. Building does not consume the lists, so
 * more can be added and the bundle built again.
 */
#include "tools/common/ToolFiles.h"
#include "tools/bundle/BundleWriter.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <system_error>

#include "engine/core/string/Strings.h"
#include "engine/resource/bundlefile/BundleFile.h"

namespace qv::tools {
namespace {

constexpr uint64_t kU32Limit = std::numeric_limits<uint32_t>::max();

// Lowest byte first: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

// The name block: each distinct name once, in the order first seen.
class NameBlock {
 public:
  // Returns the name's offset in the block, adding it with a closing NUL if it is new. Adding "",
  // "a", "bc" and "a" in turn gives 0, 1, 3 and 1. The match is exact, so "a" and "A" take
  // separate entries.
  uint32_t Add(const std::string& name) {
    const auto found = offsets_.find(name);
    if (found != offsets_.end()) return found->second;
    // The cast can lose bits only once the block has outgrown 32 bits, and Build refuses such a
    // block by its real size before any offset is written.
    const auto offset = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    bytes_.push_back('\0');
    offsets_.emplace(name, offset);
    return offset;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::map<std::string, uint32_t> offsets_;
};

}  // namespace

// Returns false so that a caller can record the reason and leave in one statement. The text stays
// until the next failure replaces it.
bool BundleWriter::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

// Names are stored NUL-terminated, so one with a NUL inside would read back cut short. The message
// quotes only the part before it.
bool BundleWriter::CheckName(std::string_view what, std::string_view name) {
  if (name.empty()) return Fail("empty " + std::string(what) + " name");
  if (name.find('\0') != std::string_view::npos) {
    return Fail(std::string(what) + " name \"" + std::string(name.substr(0, name.find('\0'))) +
                "...\" holds a NUL byte");
  }
  return true;
}

bool BundleWriter::SetLabel(std::string_view label) {
  if (label.find('\0') != std::string_view::npos) return Fail("the label holds a NUL byte");
  label_.assign(label);
  return true;
}

bool BundleWriter::AddFolder(std::string_view path) {
  std::string folder(path);
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  const std::string shown = "folder path \"" + folder + "\"";
  // This has to precede CheckBundleFolderPath, which gets a C string and would see only the part
  // before the NUL.
  if (folder.find('\0') != std::string::npos) return Fail(shown + " holds a NUL byte");
  if (folder.size() >= kMaxPathSize) {
    return Fail(shown + " is longer than " + std::to_string(kMaxPathSize - 1) + " characters");
  }
  std::string reason;
  if (!CheckBundleFolderPath(folder.c_str(), reason)) return Fail(shown + " is refused: " + reason);
  folders_.push_back(std::move(folder));
  return true;
}

bool BundleWriter::AddRawFolder(std::string_view path) {
  // The path's length is written as a 16-bit field, so 65535 is the most it can express.
  if (path.size() > 0xffff) return Fail("a folder path cannot hold more than 65535 characters");
  folders_.emplace_back(path);
  return true;
}

bool BundleWriter::AddMember(std::string_view name) {
  if (!CheckName("member", name)) return false;
  members_.emplace_back(name);
  return true;
}

bool BundleWriter::AddEmbedded(std::string_view name, std::span<const uint8_t> bytes) {
  if (!CheckName("embedded", name)) return false;
  if (bytes.size() > kU32Limit) return Fail("embedded \"" + std::string(name) + "\" is larger than 4 GB");
  const std::string owned(name);
  // Compared with every earlier entry, because the name block's exact matching would let "Logo"
  // and "logo" both through.
  for (const Embedded& existing : embedded_) {
    if (StrICompare(existing.name.c_str(), owned.c_str()) == 0) {
      return Fail("\"" + owned + "\" is already embedded as \"" + existing.name + "\"");
    }
  }
  embedded_.push_back(Embedded{owned, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  return true;
}

bool BundleWriter::AddEmbedded(std::string_view name, std::string_view bytes) {
  // Making the span explicitly selects the other overload, which does all the checking.
  return AddEmbedded(name,
                     std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool BundleWriter::AddEmbeddedFile(std::string_view name, const std::string& sourceFile) {
  std::ifstream file(sourceFile, std::ios::binary);
  if (!file) return Fail("cannot read \"" + sourceFile + "\"");
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return Fail("cannot read \"" + sourceFile + "\"");
  return AddEmbedded(name, bytes);
}

bool BundleWriter::Build(std::vector<uint8_t>& out) {
  out.clear();
  layout_ = BundleLayout{};
  NameBlock names;
  // The label goes in first to get offset 0; an unset label still stores its single NUL.
  layout_.labelOffset = names.Add(label_);
  for (const std::string& member : members_) layout_.memberNameOffsets.push_back(names.Add(member));
  // Runs parallel to embedded_: entry i is the name offset of record i.
  std::vector<uint32_t> embeddedNames;
  for (const Embedded& embedded : embedded_) embeddedNames.push_back(names.Add(embedded.name));
  // Tested before the first byte is written, so the casts below lose nothing and a refused build
  // leaves out empty.
  if (names.Bytes().size() > kU32Limit || folders_.size() > kU32Limit || members_.size() > kU32Limit ||
      embedded_.size() > kU32Limit) {
    return Fail("the bundle's names or counts do not fit its 32-bit fields");
  }
  layout_.nameBlockSize = static_cast<uint32_t>(names.Bytes().size());

  PutBytes(out, kBundleMagic, sizeof(kBundleMagic));
  PutU32(out, kBundleVersion);
  PutU32(out, layout_.labelOffset);
  PutU32(out, layout_.nameBlockSize);
  PutU32(out, static_cast<uint32_t>(folders_.size()));
  PutU32(out, static_cast<uint32_t>(members_.size()));
  PutU32(out, static_cast<uint32_t>(embedded_.size()));
  for (const std::string& folder : folders_) {
    // Folder paths carry a length in front and no closing NUL, unlike the entries of the name
    // block.
    PutU16(out, static_cast<uint16_t>(folder.size()));
    PutBytes(out, folder.data(), folder.size());
  }
  layout_.nameBlockOffset = out.size();
  PutBytes(out, names.Bytes().data(), names.Bytes().size());
  layout_.memberOffsetsOffset = out.size();
  for (uint32_t offset : layout_.memberNameOffsets) PutU32(out, offset);
  layout_.embeddedOffset = out.size();
  for (size_t i = 0; i < embedded_.size(); ++i) {
    const Embedded& embedded = embedded_[i];
    const auto size = static_cast<uint32_t>(embedded.bytes.size());
    // Taken before the record is written, so out.size() is its start; the data follows two 4-byte
    // fields. A record at 200 with 5 bytes of data has them at 208, and the next record starts at
    // 213 without padding.
    layout_.embedded.push_back(
        BundleEmbeddedLayout{embedded.name, embeddedNames[i], out.size(), out.size() + 8, size});
    PutU32(out, embeddedNames[i]);
    PutU32(out, size);
    PutBytes(out, embedded.bytes.data(), embedded.bytes.size());
  }
  layout_.totalSize = out.size();
  return true;
}

bool BundleWriter::Write(const std::string& outPath) {
  std::vector<uint8_t> bytes;
  if (!Build(bytes)) return false;
  std::string error;
  // The file error is copied into error_, so Error() explains a failed write just as it does a
  // refused name.
  return WriteFileAtomically(outPath, bytes, error) || Fail(error);
}

}  // namespace qv::tools
