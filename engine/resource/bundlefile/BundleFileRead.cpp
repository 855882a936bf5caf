// The sections of a bundle before its embedded records: header, folder paths, name block and
// member-name offsets.

#include <cstring>

#include "engine/core/string/Strings.h"
#include "engine/resource/bundlefile/BundleFile.h"
#include "engine/resource/bundlefile/BundleReadSupport.h"

namespace qv {

// Fills a BundleContents section by section in file order, each section's length or count coming
// from the header read first. ReadBundleContents runs ReadSections, which checks the header's
// counts against the stream before the folder, name and offset readers size their storage from
// them. The first failure sets the error text and ends the read, and the contents are then
// emptied. Afterwards NameAt turns offsets into pointers into the name block, valid as long as the
// block is neither changed nor destroyed.
const char* BundleContents::NameAt(uint32_t offset) const {
  // The block always carries its extra NUL: offsets below the stored size stay terminated.
  if (nameBlock.empty() || offset >= nameBlock.size() - 1) return nullptr;
  // A 10-byte block is stored as 11 characters: offset 9 is the last one accepted, and 10, the
  // added NUL, gives null.
  return nameBlock.data() + offset;
}

namespace {

bool ReadHeader(IStreamIn& stream, BundleHeader& header, std::string& error) {
  uint8_t bytes[kBundleHeaderSize];
  if (stream.Read(bytes, sizeof(bytes)) != 0) {
    error = "the file is shorter than the 28-byte header";
    return false;
  }
  // Compared by length because kBundleMagic holds four characters and no terminator.
  if (std::memcmp(bytes, kBundleMagic, sizeof(kBundleMagic)) != 0) {
    error = "not a bundle: the file does not start with \"BNDL\"";
    return false;
  }
  header.version = LoadU32(bytes + 4);
  header.labelOffset = LoadU32(bytes + 8);
  header.nameBlockSize = LoadU32(bytes + 12);
  header.folderCount = LoadU32(bytes + 16);
  header.memberCount = LoadU32(bytes + 20);
  header.embeddedCount = LoadU32(bytes + 24);
  if (header.version != kBundleVersion) {
    error = FormatText("bundle version %u is not the supported version %u", header.version, kBundleVersion);
    return false;
  }
  return true;
}

// Every section's smallest size must fit in what is left, before anything is allocated for it.
bool CheckCountsFit(const BundleHeader& header, uint64_t remaining, std::string& error) {
  // Summed in 64 bits, where 32-bit counts times at most 8 cannot overflow. Two folders, a 10-byte
  // block, three members and one embedded record need 4 + 10 + 12 + 8 = 34 bytes.
  const uint64_t least = uint64_t{header.folderCount} * kBundleFolderMinSize + header.nameBlockSize +
                         uint64_t{header.memberCount} * kBundleMemberOffsetSize +
                         uint64_t{header.embeddedCount} * kBundleEmbeddedHeadSize;
  if (least > remaining) {
    error = FormatText(
        "the header's counts (%u folders, a %u-byte name block, %u members, %u embedded) need at least "
        "%llu bytes after it; the file has %llu",
        header.folderCount, header.nameBlockSize, header.memberCount, header.embeddedCount,
        static_cast<unsigned long long>(least), static_cast<unsigned long long>(remaining));
    return false;
  }
  // An empty name block is refused here too, since even offset 0 is not below a size of 0.
  if (header.labelOffset >= header.nameBlockSize) {
    error = FormatText("the label offset %u lies outside the %u-byte name block", header.labelOffset,
                       header.nameBlockSize);
    return false;
  }
  return true;
}

bool ReadFolders(IStreamIn& stream, uint32_t count, std::vector<std::string>& folders, std::string& error) {
  // CheckCountsFit has already bounded count to half the bytes after the header.
  folders.reserve(count);
  char path[kMaxPathSize];
  for (uint32_t i = 0; i < count; ++i) {
    ReadString16(stream, path, sizeof(path));
    // ReadString16's result is not used; the stream's error state tells whether the path was read,
    // before path is looked at.
    if (stream.HasError()) {
      error = FormatText("the file ends inside folder path %u", i);
      return false;
    }
    std::string reason;
    if (!CheckBundleFolderPath(path, reason)) {
      error = FormatText("folder path %u \"%s\" is refused: %s", i, path, reason.c_str());
      return false;
    }
    folders.emplace_back(path);
  }
  return true;
}

bool ReadMemberOffsets(IStreamIn& stream, const BundleHeader& header, std::vector<uint32_t>& offsets,
                       std::string& error) {
  offsets.resize(header.memberCount);
  for (uint32_t i = 0; i < header.memberCount; ++i) {
    uint8_t bytes[kBundleMemberOffsetSize];
    if (stream.Read(bytes, sizeof(bytes)) != 0) {
      error = FormatText("the file ends inside the member-name offsets (at member %u)", i);
      return false;
    }
    offsets[i] = LoadU32(bytes);
    // Checked once here, so MemberName finds a name for every index below the member count.
    if (offsets[i] >= header.nameBlockSize) {
      error = FormatText("member %u's name offset %u lies outside the %u-byte name block", i, offsets[i],
                         header.nameBlockSize);
      return false;
    }
  }
  return true;
}

bool ReadSections(IStreamIn& stream, BundleContents& contents, std::string& error) {
  const uint64_t start = stream.Tell();
  const uint64_t size = stream.Size();
  if (!ReadHeader(stream, contents.header, error)) return false;
  const BundleHeader& header = contents.header;
  // The bundle may start inside a larger stream: from position 100 of a 200-byte stream, 72 bytes
  // remain after the header.
  const uint64_t afterHeader = start + kBundleHeaderSize;
  if (!CheckCountsFit(header, size > afterHeader ? size - afterHeader : 0, error)) return false;
  if (!ReadFolders(stream, header.folderCount, contents.folders, error)) return false;

  // The block is kept with one NUL after it, so its last name is terminated whatever the file says.
  contents.nameBlock.assign(size_t{header.nameBlockSize} + 1, '\0');
  if (stream.Read(contents.nameBlock.data(), header.nameBlockSize) != 0) {
    error = "the file ends inside the name block";
    return false;
  }
  if (!ReadMemberOffsets(stream, header, contents.memberOffsets, error)) return false;
  contents.embeddedStart = stream.Tell();
  if (stream.HasError()) {
    error = "the bundle stream failed";
    return false;
  }
  return true;
}

}  // namespace

bool ReadBundleContents(IStreamIn& stream, BundleContents& contents, std::string& error) {
  // Emptied first because ReadFolders appends, and a reused object would otherwise keep its
  // earlier folders.
  contents = BundleContents{};
  error.clear();
  if (ReadSections(stream, contents, error)) return true;
  contents = BundleContents{};
  return false;
}

}  // namespace qv
