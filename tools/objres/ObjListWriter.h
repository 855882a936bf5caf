// The object-list writer: builds "OBJL" version-4 object lists as
// engine/resource/objres/ObjListFormat.h reads them. Class and object names are stored once each
// in their blocks (an entry naming one twice shares its offset), in the order first used.
//
// Threads: one writer belongs to one thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv::tools {

struct ObjListWriterEntry {
  std::string className;
  std::string objectName;
  uint16_t value = 0;
  uint32_t propertyIndex = 0xFFFFFFFFu;  // none
  Vec3 position{};
  Quaternion rotation{};
  uint32_t reserved = 0;
};

// Where things landed in the built list (byte offsets from its start), for tests that damage it.
struct ObjListLayout {
  uint64_t blockAOffset = 0;
  uint64_t blockBOffset = 0;
  uint64_t blockCOffset = 0;
  std::vector<uint64_t> groupOffsets;  // of each group's head
  std::vector<uint64_t> entryOffsets;  // of each entry, in file order
  uint64_t totalSize = 0;
};

class ObjListWriter {
 public:
  // Starts a group; the entries added next belong to it.
  void AddGroup(uint32_t groupId);
  // Into the last group started (a group 0 is started when there is none).
  void AddEntry(const ObjListWriterEntry& entry);
  void SetBlockC(std::span<const uint8_t> bytes) { blockC_.assign(bytes.begin(), bytes.end()); }

  std::vector<uint8_t> Build();
  const ObjListLayout& Layout() const { return layout_; }

 private:
  struct Group {
    uint32_t id;
    std::vector<ObjListWriterEntry> entries;
  };

  std::vector<Group> groups_;
  std::vector<uint8_t> blockC_;
  ObjListLayout layout_;
};

}  // namespace qv::tools
