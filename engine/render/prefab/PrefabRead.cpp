// Reading a "PRFB" file (loader thread): the header's counts capped against the stream, the two
// blocks planned from our own record sizes, then the chunk, raw data, instances, strings, part
// records and further groups, each checked before anything points through it.
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/memory/FixedPool.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/prefab/PrefabPending.h"

namespace qv {

namespace {

// Turns a prefab stream into a CPrefabData that still has its second block and waits for Finalize.
// Load checks the header and takes a pool slot; ReadBody then sizes and fills two memory blocks.
// The first block and the group array stay with the prefab, while the second, headed by Pending,
// lasts only until finalising. The sections are read in stream order, and each one relies on
// counts and indices checked by those before it. Any failure after the pool slot is taken goes
// through Free, which cleans up whatever had been built by then.
constexpr uint32_t kMagic = 0x42465250;  // "PRFB"
constexpr uint32_t kVersion = 4;
constexpr uint32_t kHeaderWords = 14;
// The record sizes are 64-bit so that multiplying them by a 32-bit count from the header cannot
// wrap before the comparison with the stream's length.
constexpr uint64_t kInstanceRecordBytes = 80;
constexpr uint64_t kGroupRecordBytes = 36;
constexpr uint64_t kDrawRecordBytes = 36;
// The file's 32-bit end-of-chain mark. In memory the chain ends with the 16-bit kPrefabNoGroup
// instead, and MakePrefabGroup translates between the two.
constexpr uint32_t kNoNext = 0xFFFFFFFFu;
constexpr size_t kRegionAlign = 16;

// Header words.
enum : uint32_t {
  // Words 0 and 1 are the magic and the version, so the names start at 2 and run without gaps to
  // 13, the last of kHeaderWords. A new word needs both lists changed together.
  kPartKey = 2,
  kPartCount,
  kDrawTotal,
  kMaterialCount,
  kInstanceCount,
  kGroupCount,
  kRawBytes,
  kLayoutTotal,
  kElementWordTotal,
  kStagingBytes,
  kStringCount,
  kStringBytes,
};

// Returns false so that a bool reader can refuse and leave in one statement; callers returning a
// pointer ignore the result. The reason is stored as a pointer, not copied, so it must outlive the
// call, as literals do.
bool Refuse(const char** why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// Works only when align is a power of two, since the mask clears the low bits: 17 with 16 gives
// (17 + 15) & ~15 = 32, and 32 stays 32.
size_t AlignUp(size_t bytes, size_t align) { return (bytes + align - 1) & ~(align - 1); }

// Regions of one block, each at a multiple of kRegionAlign.
class BlockPlan {
 public:
  // Returns the region's offset, then rounds the running total up. Adding 10 and then 20 bytes
  // gives offsets 0 and 16 and a total of 48. An empty region takes no room and shares its offset
  // with the next one.
  size_t Add(size_t bytes) {
    const size_t at = total_;
    total_ = AlignUp(total_ + bytes, kRegionAlign);
    return at;
  }
  size_t Total() const { return total_; }

 private:
  size_t total_ = 0;
};

// Builds the word byte by byte, lowest first, so the record needs no alignment and the result does
// not depend on the machine's byte order.
uint32_t U32At(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

float F32At(const uint8_t* bytes) {
  const uint32_t word = U32At(bytes);
  float value = 0.0f;
  // Copies the bit pattern; reading the word through a float pointer would break the aliasing
  // rules.
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

Vec3 Vec3At(const uint8_t* bytes) { return {F32At(bytes), F32At(bytes + 4), F32At(bytes + 8)}; }

// A part record or further group, checked against the prefab's draw records, further groups and
// instances.
bool ReadGroupRecord(const uint8_t* bytes, uint32_t drawCount, uint32_t furtherCount, uint32_t instanceCount,
                     PrefabFileGroup& out, const char** why) {
  // The output is filled before the checks, so its contents mean nothing when the function returns
  // false.
  out.partValue = U32At(bytes);
  out.firstPart = U32At(bytes + 4);
  out.partCount = U32At(bytes + 8);
  out.next = U32At(bytes + 12);
  out.distance = F32At(bytes + 16);
  out.fadeStart = F32At(bytes + 20);
  out.firstChild = static_cast<uint16_t>(U32At(bytes + 24));
  out.childCount = static_cast<uint16_t>(U32At(bytes + 28));
  out.runs[0] = bytes[32];
  out.runs[1] = bytes[33];
  out.runs[2] = bytes[34];
  if (!std::isfinite(out.distance) || !std::isfinite(out.fadeStart)) {
    return Refuse(why, "a group's distance or fade factor is not a finite number");
  }
  // Summed in 64 bits, because two large 32-bit values could wrap to a small end and pass the
  // test. An empty range may start exactly at drawCount.
  const uint64_t partEnd = uint64_t{out.firstPart} + out.partCount;
  if (partEnd > drawCount) return Refuse(why, "a group's parts lie past the draw records");
  // Run ends are 16-bit.
  if (partEnd > 0xFFFF) return Refuse(why, "a group's parts lie past the 16-bit draw-record range");
  // The three runs are taken one after another from the front of the group's parts; what remains
  // after them is the view run. Without this check the third run end could pass the fourth.
  if (uint32_t{out.runs[0]} + out.runs[1] + out.runs[2] > out.partCount) {
    return Refuse(why, "a group's shadow runs are longer than its parts");
  }
  // The index counts among the further groups only, so a part's group can never be another group's
  // finer one. CheckFinerChains depends on that and on this bound.
  if (out.next != kNoNext && out.next >= furtherCount)
    return Refuse(why, "a group's finer group does not exist");
  if (uint32_t{out.firstChild} + out.childCount > instanceCount) {
    return Refuse(why, "a group's child instances lie past the instances");
  }
  return true;
}

}  // namespace

CFixedPool& PrefabPool() {
  // Built on the first call, and the language makes that initialisation happen once even if
  // threads race for it.
  static CFixedPool pool(sizeof(CPrefabData), 8);
  return pool;
}

std::atomic<uint32_t>& LivePrefabs() {
  static std::atomic<uint32_t> live{0};
  return live;
}

// Relaxed order is enough for a plain tally: nothing else is published through this counter.
uint32_t CPrefabData::CountLive() { return LivePrefabs().load(std::memory_order_relaxed); }

float PrefabSquaredDistance(float distance) {
  // Written as a negated comparison so that NaN also lands here, along with zero and negative
  // distances. A distance of 30 becomes 900, which can be compared with squared distances without
  // a square root. A square too large for a float becomes infinity and is capped below.
  if (!(distance > 0.0f)) return kPrefabUnlimited;
  const float squared = distance * distance;
  return squared < kPrefabUnlimited ? squared : kPrefabUnlimited;
}

PrefabLodGroup MakePrefabGroup(const PrefabFileGroup& record, uint32_t n) {
  PrefabLodGroup group;
  const uint32_t first = record.firstPart;
  group.firstPart = static_cast<uint16_t>(first);
  // Each end is the next run's start. With firstPart 10, runs 2, 3, 1 and 9 parts, the ends are
  // 12, 15, 16 and 19: GetShadowRun gives 10 to 12, 10 to 15 or 10 to 16 by level, and GetViewRun
  // gives 16 to 19.
  group.runEnds[0] = static_cast<uint16_t>(first + record.runs[0]);
  group.runEnds[1] = static_cast<uint16_t>(group.runEnds[0] + record.runs[1]);
  group.runEnds[2] = static_cast<uint16_t>(group.runEnds[1] + record.runs[2]);
  group.runEnds[3] = static_cast<uint16_t>(first + record.partCount);
  // Further groups are stored after the n part slots, so with n = 6 a file index of 2 becomes
  // group 8.
  group.finer = record.next == kNoNext ? kPrefabNoGroup : static_cast<uint16_t>(record.next + n);
  group.firstChild = record.firstChild;
  group.childCount = record.childCount;
  group.finerDistance = PrefabSquaredDistance(record.distance);
  // Unlike the distance, the fade value is kept unsquared; zero or less means unlimited.
  group.fadeStart = record.fadeStart > 0.0f ? record.fadeStart : kPrefabUnlimited;
  return group;
}

CPrefabData* CPrefabData::Load(IStreamIn& stream, const char** why) {
  uint32_t header[kHeaderWords];
  for (uint32_t& word : header) word = ReadU32LE(stream);
  if (stream.HasError()) {
    Refuse(why, "the header is cut short");
    return nullptr;
  }
  // Tested before the pool is touched, so a file of another kind costs no allocation.
  if (header[0] != kMagic || header[1] != kVersion) {
    Refuse(why, "not a PRFB version 4 file");
    return nullptr;
  }
  void* storage = PrefabPool().Alloc();
  if (storage == nullptr) {
    Refuse(why, "out of memory");
    return nullptr;
  }
  auto* prefab = new (storage) CPrefabData();
  // Counted before the body is read, because Free always subtracts one, on the failure path below
  // as well.
  LivePrefabs().fetch_add(1, std::memory_order_relaxed);
  if (!prefab->ReadBody(stream, header, why)) {
    Free(prefab);
    return nullptr;
  }
  return prefab;
}

// Needs a freshly constructed prefab. On false, members may be partly filled and the caller must
// pass the prefab to Free.
bool CPrefabData::ReadBody(IStreamIn& stream, const uint32_t* header, const char** why) {
  const uint32_t partCount = header[kPartCount];
  const uint32_t materialCount = header[kMaterialCount];
  const uint32_t instanceCount = header[kInstanceCount];
  const uint32_t furtherCount = header[kGroupCount];
  const uint32_t rawBytes = header[kRawBytes];
  const uint32_t stringCount = header[kStringCount];
  const uint32_t stringBytes = header[kStringBytes];

  // Every count is capped by what the rest of the stream can hold, so the blocks stay within a
  // small multiple of the file's size.
  const uint64_t left = StreamBytesLeft(stream);
  // The sections with fixed record sizes are summed, since they lie side by side in the stream.
  // The geometry totals are then each held against the remaining length on their own.
  const uint64_t records = kGroupRecordBytes * (uint64_t{partCount} + furtherCount) +
                           kInstanceRecordBytes * instanceCount + uint64_t{rawBytes} + stringBytes;
  if (records > left || kDrawRecordBytes * header[kDrawTotal] > left ||
      4 * uint64_t{header[kLayoutTotal]} > left || 4 * uint64_t{header[kElementWordTotal]} > left ||
      uint64_t{header[kStagingBytes]} > left) {
    return Refuse(why, "the header counts more than the file holds");
  }
  // A name takes at least 4 bytes of raw data, a string at least its terminator.
  if (materialCount > rawBytes / 4) return Refuse(why, "more material names than the raw data can hold");
  if (stringCount > stringBytes) return Refuse(why, "more strings than the string block can hold");
  // An early bound, made before the number of part slots is known; ReadGroups repeats it with the
  // slots added.
  if (furtherCount >= kPrefabNoGroup) return Refuse(why, "too many level-of-detail groups");

  GeometryChunkLimits limits;
  limits.drawRecords = header[kDrawTotal];
  limits.layouts = header[kLayoutTotal];
  limits.elementWords = header[kElementWordTotal];
  limits.stagingBytes = header[kStagingBytes];
  limits.rawBytes = rawBytes;

  BlockPlan first;
  const size_t instancesAt = first.Add(sizeof(PrefabInstance) * size_t{instanceCount});
  const size_t materialsAt = first.Add(sizeof(ResourceHandleRef) * size_t{materialCount});
  // Must stay the last region of the first block: the chunk's carver is allowed to run to the
  // block's end.
  const size_t chunkAt = first.Add(GeometryChunkFirstBlockBytes(limits));

  BlockPlan second;
  // Pending must come first, at offset 0, because freeing pending_ is what frees the whole second
  // block.
  second.Add(sizeof(Pending));
  const size_t lookupsAt = second.Add(sizeof(ResourceHandleRef) * size_t{stringCount});
  // The raw data must follow directly, since its offset serves as the end of the staging carver.
  const size_t stagingAt = second.Add(GeometryChunkStagingBytes(limits));
  const size_t rawAt = second.Add(rawBytes);
  const size_t stringsAt = second.Add(stringBytes);
  const size_t namesAt = second.Add(sizeof(uint32_t) * size_t{materialCount});
  const size_t stringOffsetsAt = second.Add(sizeof(uint32_t) * size_t{stringCount});
  const size_t instanceStringsAt = second.Add(sizeof(uint32_t) * size_t{instanceCount});
  const size_t instanceValuesAt = second.Add(sizeof(uint32_t) * size_t{instanceCount});
  const size_t partsAt = second.Add(sizeof(PrefabFileGroup) * size_t{partCount});
  const size_t partIdsAt = second.Add(sizeof(uint32_t) * size_t{partCount});
  const size_t marksAt = second.Add(furtherCount);

  auto* firstBytes = static_cast<uint8_t*>(MemAlloc(first.Total()));
  auto* secondBytes = static_cast<uint8_t*>(MemAlloc(second.Total()));
  // Neither block belongs to a member yet, so Free could not find the one that did succeed; it has
  // to be released here.
  if (firstBytes == nullptr || secondBytes == nullptr) {
    MemFree(firstBytes);
    MemFree(secondBytes);
    return Refuse(why, "out of memory");
  }
  firstBlock_ = firstBytes;
  instances_ = reinterpret_cast<PrefabInstance*>(firstBytes + instancesAt);
  for (uint32_t i = 0; i < instanceCount; ++i) new (&instances_[i]) PrefabInstance();
  // Set only once the objects are constructed, because ReleaseAll runs destructors by this count.
  // The material count below follows the same rule.
  instanceCount_ = instanceCount;
  materials_ = reinterpret_cast<ResourceHandleRef*>(firstBytes + materialsAt);
  for (uint32_t i = 0; i < materialCount; ++i) new (&materials_[i]) ResourceHandleRef();
  materialCount_ = materialCount;

  // From here a non-null pending_ marks the prefab as not yet finalised, which Finalize tests.
  pending_ = new (secondBytes) Pending();
  Pending& pending = *pending_;
  pending.lookups = reinterpret_cast<ResourceHandleRef*>(secondBytes + lookupsAt);
  for (uint32_t i = 0; i < stringCount; ++i) new (&pending.lookups[i]) ResourceHandleRef();
  pending.stringCount = stringCount;
  pending.raw = secondBytes + rawAt;
  pending.rawBytes = rawBytes;
  pending.strings = reinterpret_cast<const char*>(secondBytes + stringsAt);
  pending.stringBytes = stringBytes;
  pending.materialNames = reinterpret_cast<uint32_t*>(secondBytes + namesAt);
  pending.stringOffsets = reinterpret_cast<uint32_t*>(secondBytes + stringOffsetsAt);
  pending.instanceStrings = reinterpret_cast<uint32_t*>(secondBytes + instanceStringsAt);
  pending.instanceValues = reinterpret_cast<uint32_t*>(secondBytes + instanceValuesAt);
  pending.parts = reinterpret_cast<PrefabFileGroup*>(secondBytes + partsAt);
  pending.partIds = reinterpret_cast<uint32_t*>(secondBytes + partIdsAt);
  pending.partCount = partCount;
  pending.marks = secondBytes + marksAt;
  pending.furtherCount = furtherCount;

  // 1. The geometry chunk.
  BlockCarver chunkCarver{firstBytes + chunkAt, firstBytes + first.Total()};
  BlockCarver stagingCarver{secondBytes + stagingAt, secondBytes + rawAt};
  const char* chunkError = nullptr;
  if (!ReadGeometryChunk(stream, limits, chunkCarver, stagingCarver, chunk_, &chunkError)) {
    return Refuse(why, chunkError != nullptr ? chunkError : "the geometry chunk is damaged");
  }
  // Done once here so that drawing can use a record's slot as a material index. The chunk has to
  // be read before the groups, whose part ranges are checked against its draw count.
  for (uint32_t i = 0; i < chunk_.drawCount; ++i) {
    if (chunk_.draws[i].materialSlot >= materialCount)
      return Refuse(why, "a draw record's material slot is not a material");
  }

  // 2. The raw data: m zero-terminated names, each padded to a multiple of 4 bytes.
  if (stream.Read(secondBytes + rawAt, rawBytes) != 0) return Refuse(why, "the raw data is cut short");
  uint32_t at = 0;
  for (uint32_t i = 0; i < materialCount; ++i) {
    // Padding can carry the position past the end, so it is compared first; otherwise rawBytes -
    // at would wrap and the search would leave the block.
    const void* end = at < rawBytes ? std::memchr(pending.raw + at, 0, rawBytes - at) : nullptr;
    if (end == nullptr) return Refuse(why, "a material name overruns the raw data");
    pending.materialNames[i] = at;
    // Steps over the terminator and the padding: a 3-letter name at 0 puts the next at 4, a
    // 4-letter one at 8.
    at = static_cast<uint32_t>(
        AlignUp(static_cast<size_t>(static_cast<const uint8_t*>(end) - pending.raw) + 1, 4));
  }

  // 3-6. Instances, strings, the instances' root nodes, part records and further groups.
  return ReadInstances(stream, why) && ReadStrings(stream, why) &&
         ReadGroups(stream, header[kPartKey], why) && CheckFinerChains(why);
}

bool CPrefabData::ReadInstances(IStreamIn& stream, const char** why) {
  Pending& pending = *pending_;
  uint8_t record[kInstanceRecordBytes];
  for (uint32_t i = 0; i < instanceCount_; ++i) {
    if (stream.Read(record, sizeof(record)) != 0) return Refuse(why, "the instances are cut short");
    const uint32_t stringIndex = U32At(record);
    if (stringIndex >= pending.stringCount) return Refuse(why, "an instance's name is not a string");
    // The string block comes later in the stream, so index and value are parked here until
    // ReadStrings can hash the name.
    pending.instanceStrings[i] = stringIndex;
    pending.instanceValues[i] = U32At(record + 4);
    // Every float of the record (distance, bounds, position, rotation, scale) is finite.
    for (uint32_t at = 12; at < 72; at += 4) {
      if (!std::isfinite(F32At(record + at)))
        return Refuse(why, "an instance holds a float that is not finite");
    }
    PrefabInstance& instance = instances_[i];
    // Stored squared, with zero or less meaning no limit.
    instance.largestDistance = PrefabSquaredDistance(F32At(record + 12));
    instance.bounds.min = Vec3At(record + 16);
    instance.bounds.max = Vec3At(record + 28);
    instance.transform.position = Vec3At(record + 40);
    instance.transform.rotation = {F32At(record + 52), F32At(record + 56), F32At(record + 60),
                                   F32At(record + 64)};
    instance.transform.scale = F32At(record + 68);
    // Only the detail bits of the last word are kept, so a file cannot set other flags through it.
    // Any non-zero value in the word before it sets the drawn bit.
    instance.flags = static_cast<uint8_t>((U32At(record + 76) & kPrefabInstanceDetailMask) |
                                          (U32At(record + 72) != 0 ? kPrefabInstanceDrawn : 0));
    // The sphere around the box: half the diagonal is its radius. A box from (0, 0, 0) to (2, 4,
    // 4) has a diagonal of 6, giving centre (1, 2, 2) and radius 3.
    const Vec3 extent = instance.bounds.max - instance.bounds.min;
    instance.centre = instance.bounds.min + 0.5f * extent;
    instance.radius = 0.5f * std::sqrt(extent.LengthSquared());
  }
  return true;
}

bool CPrefabData::ReadStrings(IStreamIn& stream, const char** why) {
  Pending& pending = *pending_;
  // Pending holds a read-only view, but the bytes lie in the prefab's own second block, so writing
  // them here is allowed.
  auto* strings = const_cast<char*>(pending.strings);
  if (stream.Read(strings, pending.stringBytes) != 0) return Refuse(why, "the string block is cut short");
  uint32_t at = 0;
  for (uint32_t i = 0; i < pending.stringCount; ++i) {
    const void* end =
        at < pending.stringBytes ? std::memchr(strings + at, 0, pending.stringBytes - at) : nullptr;
    if (end == nullptr) return Refuse(why, "a string overruns the string block");
    // Strings are packed without padding: "a" and "bc" start at 0 and 2. An empty string is valid
    // and takes just its terminator.
    pending.stringOffsets[i] = at;
    at = static_cast<uint32_t>(static_cast<const char*>(end) - strings) + 1;
  }
  // Each child's root node: its index under the hash of its name.
  CNamedInstanceTable& table = GetNamedInstanceTable();
  for (uint32_t i = 0; i < instanceCount_; ++i) {
    // Both lookups are in range: ReadInstances checked the string index and the loop above filled
    // every offset.
    const char* name = strings + pending.stringOffsets[pending.instanceStrings[i]];
    const int32_t root = table.Register(ComputeNameHash(name), pending.instanceValues[i]);
    if (root < 0) return Refuse(why, "the named-instance table refused a child's root node");
    instances_[i].rootNode = static_cast<uint16_t>(root);
  }
  return true;
}

bool CPrefabData::ReadGroups(IStreamIn& stream, uint32_t partKey, const char** why) {
  Pending& pending = *pending_;
  CNamedInstanceTable& table = GetNamedInstanceTable();
  uint8_t record[kGroupRecordBytes];
  // Becomes one more than the highest id the table hands out. Finer indices are shifted by it, so
  // the part records are parked in pending.parts until all ids are known.
  uint32_t n = 0;
  for (uint32_t i = 0; i < pending.partCount; ++i) {
    if (stream.Read(record, sizeof(record)) != 0) return Refuse(why, "the part records are cut short");
    PrefabFileGroup& part = pending.parts[i];
    if (!ReadGroupRecord(record, chunk_.drawCount, pending.furtherCount, instanceCount_, part, why))
      return false;
    const int32_t id = table.Register(partKey, part.partValue);
    if (id < 0) return Refuse(why, "the named-instance table refused a part");
    pending.partIds[i] = static_cast<uint32_t>(id);
    // Ids need not be dense: ids 5 and 2 give n = 6, and slots 0, 1, 3 and 4 stay without a part.
    if (static_cast<uint32_t>(id) >= n) n = static_cast<uint32_t>(id) + 1;
  }
  // Group indices are 16-bit and kPrefabNoGroup is never one.
  if (uint64_t{n} + pending.furtherCount > kPrefabNoGroup)
    return Refuse(why, "too many level-of-detail groups");
  groupCount_ = n + pending.furtherCount;
  partSlotCount_ = n;
  groups_ = static_cast<PrefabLodGroup*>(MemAlloc(sizeof(PrefabLodGroup) * size_t{groupCount_}));
  // A prefab with no groups is accepted, so a null result counts as failure only when memory was
  // asked for.
  if (groups_ == nullptr && groupCount_ != 0) {
    // Keeps the count from promising groups that do not exist.
    groupCount_ = 0;
    return Refuse(why, "out of memory");
  }
  // Slots that no part record claims keep these default values.
  for (uint32_t i = 0; i < groupCount_; ++i) new (&groups_[i]) PrefabLodGroup();
  // In file order, so a later record of one part value replaces the earlier.
  for (uint32_t i = 0; i < pending.partCount; ++i)
    groups_[pending.partIds[i]] = MakePrefabGroup(pending.parts[i], n);
  for (uint32_t i = 0; i < pending.furtherCount; ++i) {
    if (stream.Read(record, sizeof(record)) != 0)
      return Refuse(why, "the level-of-detail groups are cut short");
    PrefabFileGroup group;
    if (!ReadGroupRecord(record, chunk_.drawCount, pending.furtherCount, instanceCount_, group, why))
      return false;
    groups_[n + i] = MakePrefabGroup(group, n);
  }
  return true;
}

// Part groups only lead into the further groups, so a cycle can only lie among those: each chain
// is followed once, marking the groups on the current path (1) and those known to end (2).
bool CPrefabData::CheckFinerChains(const char** why) {
  Pending& pending = *pending_;
  const uint32_t n = partSlotCount_;
  // 0 means not visited yet.
  std::memset(pending.marks, 0, pending.furtherCount);
  for (uint32_t start = 0; start < pending.furtherCount; ++start) {
    uint32_t at = start;
    // Stops at the end of a chain or at a group seen before. Each group is entered only once over
    // all starts, so the work grows with the number of groups, not with its square.
    while (at != kPrefabNoGroup && pending.marks[at] == 0) {
      pending.marks[at] = 1;
      const uint16_t finer = groups_[n + at].finer;
      // Undoes the shift by n, as marks are indexed by further group alone.
      at = finer == kPrefabNoGroup ? kPrefabNoGroup : finer - n;
    }
    // A 1 can only come from this walk, since earlier walks turned theirs into 2. With 0 leading
    // to 1 and 1 back to 0, the walk meets its own mark at 0 and refuses.
    if (at != kPrefabNoGroup && pending.marks[at] == 1) return Refuse(why, "the finer groups form a cycle");
    // Walks the same path again to settle it as 2. Without this, a later chain joining it would be
    // mistaken for a cycle.
    for (at = start; at != kPrefabNoGroup && pending.marks[at] == 1;) {
      pending.marks[at] = 2;
      const uint16_t finer = groups_[n + at].finer;
      at = finer == kPrefabNoGroup ? kPrefabNoGroup : finer - n;
    }
  }
  return true;
}

}  // namespace qv
