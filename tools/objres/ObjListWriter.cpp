/*
 * Collects groups of entries in memory and turns them into one little-endian byte list. Building
 * walks the entries twice: the first pass fills the two name blocks and counts entries, the second
 * writes each entry with the offsets of its names. The header and name blocks come before the
 * groups, so their sizes must be known before any entry is written. The build also records where
 * each part landed, so the layout is meaningful only after it.
 */
#include "tools/objres/ObjListWriter.h"

#include <bit>

#include "engine/resource/objres/ObjListFormat.h"

namespace qv::tools {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value) { PutU32(out, std::bit_cast<uint32_t>(value)); }

// A block of NUL-terminated strings, each stored once.
class StringBlock {
 public:
  // The offset is the block's size before the text is appended, and a repeated text gets its first
  // offset back. With "Car" then "Tree", "Car" is at 0 and "Tree" at 4, after the three letters
  // and the NUL.
  uint32_t Offset(const std::string& text) {
    auto [it, added] = offsets_.emplace(text, static_cast<uint32_t>(bytes_.size()));
    if (added) bytes_.insert(bytes_.end(), text.c_str(), text.c_str() + text.size() + 1);
    return it->second;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::map<std::string, uint32_t> offsets_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

void ObjListWriter::AddGroup(uint32_t groupId) { groups_.push_back(Group{groupId, {}}); }

void ObjListWriter::AddEntry(const ObjListWriterEntry& entry) {
  if (groups_.empty()) AddGroup(0);
  groups_.back().entries.push_back(entry);
}

std::vector<uint8_t> ObjListWriter::Build() {
  StringBlock classNames;
  StringBlock objectNames;
  uint32_t entryCount = 0;
  for (const Group& group : groups_) {
    for (const ObjListWriterEntry& entry : group.entries) {
      // Called only to fill the blocks; the second pass asks for the same names, so it adds
      // nothing to blocks already written out.
      classNames.Offset(entry.className);
      objectNames.Offset(entry.objectName);
      ++entryCount;
    }
  }
  // Start afresh, or a second build would append its offsets to those of the first.
  layout_ = ObjListLayout{};
  std::vector<uint8_t> out;
  PutU32(out, objres::kObjListMagic);
  PutU32(out, objres::kObjListVersion);
  PutU32(out, static_cast<uint32_t>(groups_.size()));
  PutU32(out, entryCount);
  PutU32(out, static_cast<uint32_t>(classNames.Bytes().size()));
  PutU32(out, static_cast<uint32_t>(objectNames.Bytes().size()));
  PutU32(out, static_cast<uint32_t>(blockC_.size()));
  // The seven header words take 28 bytes, so this is 28.
  layout_.blockAOffset = out.size();
  out.insert(out.end(), classNames.Bytes().begin(), classNames.Bytes().end());
  layout_.blockBOffset = out.size();
  out.insert(out.end(), objectNames.Bytes().begin(), objectNames.Bytes().end());
  layout_.blockCOffset = out.size();
  out.insert(out.end(), blockC_.begin(), blockC_.end());
  for (const Group& group : groups_) {
    layout_.groupOffsets.push_back(out.size());
    PutU32(out, group.id);
    PutU32(out, static_cast<uint32_t>(group.entries.size()));
    for (const ObjListWriterEntry& entry : group.entries) {
      // Entries are packed without padding: 4 + 4 + 2 + 4 + 12 + 16 + 4 = 46 bytes each.
      layout_.entryOffsets.push_back(out.size());
      PutU32(out, classNames.Offset(entry.className));
      PutU32(out, objectNames.Offset(entry.objectName));
      out.push_back(static_cast<uint8_t>(entry.value));
      out.push_back(static_cast<uint8_t>(entry.value >> 8));
      PutU32(out, entry.propertyIndex);
      for (float f : {entry.position.x, entry.position.y, entry.position.z}) PutFloat(out, f);
      for (float f : {entry.rotation.x, entry.rotation.y, entry.rotation.z, entry.rotation.w})
        PutFloat(out, f);
      PutU32(out, entry.reserved);
    }
  }
  layout_.totalSize = out.size();
  return out;
}

}  // namespace qv::tools
