/*
 * Turns prefab content into file bytes in two steps. LayoutPrefab checks the content, replaces
 * child names by string numbers, converts the records and computes the header totals from the
 * finished sections. WritePrefabLayout then appends header and sections in file order without
 * comparing them. Checks of meaning therefore belong in the first step, while the second stays
 * able to write a layout whose header and data disagree.
 */
#include "tools/prefabbuild/PrefabWriter.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace qv::tools {

namespace {

// Shifts out the low byte first, whatever the machine's byte order; the other 32-bit fields and
// floats are built on it.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutF32(std::vector<uint8_t>& out, float value) {
  uint32_t word = 0;
  std::memcpy(&word, &value, sizeof(word));
  PutU32(out, word);
}

template <size_t N>
void PutFloats(std::vector<uint8_t>& out, const std::array<float, N>& values) {
  for (float value : values) PutF32(out, value);
}

// Adding 3 and clearing the low two bits gives the next multiple of 4: 5 becomes 8, while 4 and 0
// stay.
uint32_t RoundUp4(size_t bytes) { return static_cast<uint32_t>((bytes + 3) & ~size_t{3}); }

// Throws instead of cutting off high bits, which would leave a plausible but wrong count in the
// file. 0xFFFFFFFF itself still passes.
uint32_t Narrow(size_t value, const char* what) {
  if (value > 0xFFFFFFFFu) throw std::invalid_argument(std::string(what) + " does not fit 32 bits");
  return static_cast<uint32_t>(value);
}

// Names end at their first zero byte in the file, so one inside a name would split it in two for a
// reader.
void CheckName(const std::string& name, const char* what) {
  if (name.find('\0') != std::string::npos)
    throw std::invalid_argument(std::string(what) + " holds a zero byte");
}

void PutGeometry(std::vector<uint8_t>& out, const PrefabGeometry& geometry) {
  PutU32(out, geometry.unusedWord);
  PutU32(out, Narrow(geometry.vertices.size(), "the vertex data"));
  // This is a size in bytes, not a count: 6 indices are written as 12.
  PutU32(out, Narrow(geometry.indices.size() * 2, "the index data"));
  out.insert(out.end(), geometry.vertices.begin(), geometry.vertices.end());
  for (uint16_t index : geometry.indices) {
    out.push_back(static_cast<uint8_t>(index));
    out.push_back(static_cast<uint8_t>(index >> 8));
  }
  PutU32(out, Narrow(geometry.layouts.size(), "the layout count"));
  for (const std::vector<uint32_t>& words : geometry.layouts) {
    PutU32(out, Narrow(words.size(), "a layout's element count"));
    for (uint32_t word : words) PutU32(out, word);
  }
  PutU32(out, Narrow(geometry.draws.size(), "the draw-record count"));
  for (const PrefabDraw& draw : geometry.draws) {
    // Nine words make the 36-byte record; the 8-bit and 16-bit fields are widened to fill theirs.
    PutU32(out, draw.minIndex);
    PutU32(out, draw.vertexCount);
    PutU32(out, draw.startIndex);
    PutU32(out, draw.firstVertex);
    // The mask cuts silently, so LayoutPrefab refuses larger counts beforehand; it matters only
    // for layouts filled in by hand.
    PutU32(out, draw.primitiveCount & 0x00FFFFFFu);
    PutU32(out, draw.materialSlot);
    // The shift binds tighter than the |, so 5 nodes with mesh type 2 give 0x02000005.
    PutU32(out, draw.skinningNodeCount | static_cast<uint32_t>(draw.meshType) << 24);
    PutU32(out, draw.skinningOffset);
    PutU32(out, draw.layoutIndex);
  }
}

// Eight words and four single bytes make 36 bytes. Parts and further groups share this form.
void PutGroup(std::vector<uint8_t>& out, const PrefabGroupRecord& group) {
  PutU32(out, group.partValue);
  PutU32(out, group.firstPart);
  PutU32(out, group.partCount);
  PutU32(out, group.nextFiner);
  PutF32(out, group.distance);
  PutF32(out, group.fadeStart);
  PutU32(out, group.firstChild);
  PutU32(out, group.childCount);
  out.push_back(group.runA);
  out.push_back(group.runB);
  out.push_back(group.runC);
  out.push_back(group.unused);
}

PrefabGroupRecord GroupRecord(const PrefabLod& lod) {
  // The record's fields are 32 bits wide and would take larger values, so the limit has to be
  // enforced here: 65535 passes, 65536 throws.
  if (lod.firstChild > 0xFFFF || lod.childCount > 0xFFFF) {
    throw std::invalid_argument("a group's children are stored in 16 bits");
  }
  PrefabGroupRecord record;
  record.partValue = lod.partValue;
  record.firstPart = lod.firstPart;
  record.partCount = lod.partCount;
  // The cast turns -1, no finer group, into 0xFFFFFFFF, the record's own default.
  record.nextFiner = static_cast<uint32_t>(lod.nextFiner);
  record.distance = lod.distance;
  record.fadeStart = lod.fadeStart;
  record.firstChild = lod.firstChild;
  record.childCount = lod.childCount;
  record.runA = lod.runA;
  record.runB = lod.runB;
  record.runC = lod.runC;
  return record;
}

}  // namespace

// The casts come before the shifts because a uint8_t would become a signed int, which a usage
// index of 128 or more would overflow. Stream 0, type 2, usage 3, index 1 give 0x01030200.
uint32_t PrefabVertexElementWord(uint8_t stream, uint8_t type, uint8_t usage, uint8_t usageIndex) {
  return stream | static_cast<uint32_t>(type) << 8 | static_cast<uint32_t>(usage) << 16 |
         static_cast<uint32_t>(usageIndex) << 24;
}

std::vector<uint8_t> PadPrefabMaterialNames(const std::vector<std::string>& names) {
  std::vector<uint8_t> raw;
  for (const std::string& name : names) {
    CheckName(name, "a material name");
    raw.insert(raw.end(), name.begin(), name.end());
    raw.push_back(0);
    // Rounding the total pads just this name, since raw was a multiple of 4 before it. "ab" fills
    // 4 bytes; "stone" then brings 4 + 6 = 10 up to 12. An empty name still takes 4.
    raw.resize(RoundUp4(raw.size()), 0);
  }
  return raw;
}

// Throws before anything is written when a value does not fit. The sections are filled first and
// the header last, because the header holds their sizes.
PrefabFileLayout LayoutPrefab(const PrefabContent& content) {
  PrefabFileLayout layout;
  const PrefabGeometry& geometry = content.geometry;
  for (const PrefabDraw& draw : geometry.draws) {
    if (draw.primitiveCount > 0x00FFFFFFu)
      throw std::invalid_argument("a primitive count is stored in 24 bits");
  }
  layout.geometry = geometry;
  layout.raw = PadPrefabMaterialNames(content.materials);

  // One string per distinct child name, in first-use order.
  std::map<std::string, uint32_t> stringIndex;
  std::vector<std::string> strings;
  for (const PrefabPlacement& child : content.children) {
    CheckName(child.prefab, "a child prefab's name");
    if (child.detailLevel > 3) throw std::invalid_argument("a detail level is stored in 2 bits");
    // emplace offers the next free number but keeps the old entry if the name is known. Children
    // a, b, a get 0, 1, 0 and leave two strings; strings must grow only when added is true, or the
    // numbers stop matching.
    auto [it, added] = stringIndex.emplace(child.prefab, static_cast<uint32_t>(strings.size()));
    if (added) strings.push_back(child.prefab);
    PrefabInstanceRecord record;
    record.stringIndex = it->second;
    record.value = child.value;
    record.distance = child.drawDistance;
    record.boundsMin = child.boundsMin;
    record.boundsMax = child.boundsMax;
    record.position = child.position;
    record.rotation = child.rotation;
    record.scale = child.scale;
    record.drawn = child.drawn ? 1 : 0;
    record.detailLevel = child.detailLevel;
    layout.instances.push_back(record);
  }
  for (const std::string& name : strings) {
    layout.strings.insert(layout.strings.end(), name.begin(), name.end());
    // Unlike material names, these are not padded: "ab" and "c" take 5 bytes together.
    layout.strings.push_back(0);
  }
  for (const PrefabLod& part : content.parts) layout.parts.push_back(GroupRecord(part));
  for (const PrefabLod& group : content.groups) layout.groups.push_back(GroupRecord(group));

  PrefabHeader& header = layout.header;
  header.partKey = content.partKey;
  header.partCount = Narrow(content.parts.size(), "the part count");
  header.drawRecordTotal = Narrow(geometry.draws.size(), "the draw-record count");
  header.materialCount = Narrow(content.materials.size(), "the material count");
  header.instanceCount = Narrow(content.children.size(), "the instance count");
  header.groupCount = Narrow(content.groups.size(), "the group count");
  header.rawBytes = Narrow(layout.raw.size(), "the raw data");
  header.layoutTotal = Narrow(geometry.layouts.size(), "the layout count");
  size_t words = 0;
  // Counts words over all layouts, so layouts of 3 and 2 elements give 5.
  for (const std::vector<uint32_t>& layoutWords : geometry.layouts) words += layoutWords.size();
  header.elementWordTotal = Narrow(words, "the element words");
  // Each block is rounded on its own: 10 vertex bytes and 3 indices give 12 + 8 = 20, though the
  // file stores them in 16. Adding in size_t keeps the sum from wrapping before Narrow sees it on
  // 64-bit builds.
  header.stagingBytes = Narrow(
      size_t{RoundUp4(geometry.vertices.size())} + RoundUp4(geometry.indices.size() * 2), "the staging data");
  header.stringCount = Narrow(strings.size(), "the string count");
  header.stringBytes = Narrow(layout.strings.size(), "the string block");
  return layout;
}

// Takes the header as it stands, so counts changed after LayoutPrefab go out unchanged even if the
// sections differ. Only the geometry's own sizes are taken from its vectors.
std::vector<uint8_t> WritePrefabLayout(const PrefabFileLayout& layout) {
  std::vector<uint8_t> out;
  const PrefabHeader& header = layout.header;
  out.insert(out.end(), header.magic, header.magic + 4);
  // Thirteen words after the four magic bytes make the 56-byte header; the order of this list is
  // the file order.
  for (uint32_t value :
       {header.version, header.partKey, header.partCount, header.drawRecordTotal, header.materialCount,
        header.instanceCount, header.groupCount, header.rawBytes, header.layoutTotal, header.elementWordTotal,
        header.stagingBytes, header.stringCount, header.stringBytes}) {
    PutU32(out, value);
  }
  PutGeometry(out, layout.geometry);
  out.insert(out.end(), layout.raw.begin(), layout.raw.end());
  for (const PrefabInstanceRecord& instance : layout.instances) {
    // The fields add up to 80 bytes: 16 for the first four, 36 for bounds and position, 16 for
    // rotation and 12 for the last three.
    PutU32(out, instance.stringIndex);
    PutU32(out, instance.value);
    PutU32(out, instance.unused);
    PutF32(out, instance.distance);
    PutFloats(out, instance.boundsMin);
    PutFloats(out, instance.boundsMax);
    PutFloats(out, instance.position);
    PutFloats(out, instance.rotation);
    PutF32(out, instance.scale);
    PutU32(out, instance.drawn);
    PutU32(out, instance.detailLevel);
  }
  // No padding follows the strings, so the part records can start at any byte offset.
  out.insert(out.end(), layout.strings.begin(), layout.strings.end());
  for (const PrefabGroupRecord& part : layout.parts) PutGroup(out, part);
  for (const PrefabGroupRecord& group : layout.groups) PutGroup(out, group);
  return out;
}

// If LayoutPrefab throws, the exception passes to the caller and no bytes are returned.
std::vector<uint8_t> WritePrefab(const PrefabContent& content) {
  return WritePrefabLayout(LayoutPrefab(content));
}

}  // namespace qv::tools
