// Loading world client files of N x N rooms (the world writer's grid, a door in every shared
// wall) against copying their bytes, with the cost of the checks shown apart:
//   BM_MemcpyBytes/N: memcpy of the file's bytes into a buffer of the same size.
//   BM_TrustingDecode/N: the stream read into one buffer, then every record decoded from it into
//     arenas of the same records as the engine's, with no check at all (what a reader that
//     trusted its input would cost; written here for the comparison only).
//   BM_WorldClientLoad/N: WorldClientStore::Read through a memory stream: the engine's reader
//     with every count, index, string, float and shape checked, then the object destroyed.
// The checks' share is BM_WorldClientLoad - BM_TrustingDecode. "bytes_per_second" is over the
// file's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/worldclient/WorldClientStore.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

// Builds the n x n world on first use and keeps it, so the benchmarks share one copy and
// generation stays out of their timed loops. The 65 slots limit n to 0 to 64, and the returned
// reference stays valid because the array never moves.
const std::vector<uint8_t>& GridFile(int n) {
  static std::vector<uint8_t> files[65];
  if (files[n].empty()) files[n] = tools::WriteWorld(tools::GridOfRooms(static_cast<uint32_t>(n)));
  return files[n];
}

// Reads fields in order and moves past each one. The memcpy calls allow for unaligned fields and
// take the bytes in the machine's own order. Nothing here knows where the buffer ends, so the
// counts in the file must match its length.
class Cursor {
 public:
  explicit Cursor(const uint8_t* at) : at_(at) {}
  uint32_t U32() {
    uint32_t v;
    std::memcpy(&v, at_, 4);
    at_ += 4;
    return v;
  }
  float F32() {
    float v;
    std::memcpy(&v, at_, 4);
    at_ += 4;
    return v;
  }
  Vec3 V3() {
    const float x = F32();
    const float y = F32();
    return {x, y, F32()};
  }
  // Takes 12 bytes from the file, not 16: w is filled with 0 and not read.
  Vec4 V4() {
    const Vec3 v = V3();
    return {v.x, v.y, v.z, 0.0f};
  }
  uint8_t U8() { return *at_++; }
  const uint8_t* At() const { return at_; }
  void Skip(size_t n) { at_ += n; }

 private:
  const uint8_t* at_;
};

// Offsets of arrays carved one after another, each aligned to 16 bytes.
class Plan {
 public:
  // Returns where the array starts, then rounds its size up to 16. Adding 20 bytes and then 8
  // returns 0 and 32, and leaves size_ at 48.
  size_t Add(size_t bytes) {
    const size_t at = size_;
    size_ += (bytes + 15) & ~size_t{15};
    return at;
  }
  // The extra 16 bytes keep the allocation size above zero even when every count is zero.
  size_t Size() const { return size_ + 16; }

 private:
  size_t size_ = 0;
};

// Decodes the file into two arenas of the engine's records, trusting every count and index.
void TrustingDecode(const uint8_t* bytes) {
  Cursor in(bytes + 8);
  // The counts size the arena before any record is read. c[8] is the byte length of the string
  // block that directly follows them.
  uint32_t c[9];
  for (uint32_t& v : c) v = in.U32();
  Plan contentPlan;
  const size_t atRecords = contentPlan.Add(c[0] * sizeof(ContentRecord));
  const size_t atItems = contentPlan.Add(c[1] * sizeof(ContentItem));
  // The result of Add is dropped here and in similar calls below: the array gets its space in the
  // arena, but this decode writes nothing into it.
  contentPlan.Add(c[2] * sizeof(ContentInstance));
  contentPlan.Add(c[3] * sizeof(void*));
  const size_t atMaterialNames = contentPlan.Add(c[3] * 4);
  contentPlan.Add(c[4] * sizeof(ContentMeshReference));
  const size_t atViews = contentPlan.Add(c[4] * sizeof(ContentMeshView));
  contentPlan.Add(c[5] * 4);
  contentPlan.Add(c[6] * sizeof(ContentPolygon));
  contentPlan.Add(c[7] * sizeof(Vec3));
  auto* content = static_cast<uint8_t*>(EngineAllocAligned(contentPlan.Size(), 16));
  auto* strings = static_cast<char*>(MemAlloc(c[8] + 1));
  std::memcpy(strings, in.At(), c[8]);
  in.Skip(c[8]);
  auto* records = new (content + atRecords) ContentRecord[c[0]];
  auto* items = new (content + atItems) ContentItem[c[1]];
  auto* views = new (content + atViews) ContentMeshView[c[4]];
  auto* materialNames = reinterpret_cast<uint32_t*>(content + atMaterialNames);
  // Running index into materialNames. Each view stores it before its own names are appended, so
  // meshes with 2 and 3 names start at 0 and 2.
  uint32_t material = 0;
  for (uint32_t k = 0; k < c[4]; ++k) {
    const uint32_t m = in.U32();
    in.U32();
    in.U32();
    views[k] = {k, m, material};
    for (uint32_t j = 0; j < m; ++j) materialNames[material++] = in.U32();
  }
  // Steps over 76 bytes per instance without decoding them; the records after them are found only
  // if this size is exact.
  in.Skip(76u * c[2]);
  // Runs on across records, so firstItem is the sum of the item counts before it: counts of 2 and
  // 3 give 0 and 2.
  uint32_t item = 0;
  for (uint32_t r = 0; r < c[0]; ++r) {
    const uint32_t count = in.U32();
    in.U32();
    in.U32();
    const uint32_t mesh = in.U32();
    records[r].itemCount = static_cast<uint16_t>(count);
    records[r].firstItem = item;
    records[r].meshView = mesh;
    for (uint32_t i = 0; i < count; ++i, ++item) {
      items[item].boundsMin = in.V4();
      items[item].boundsMax = in.V4();
      items[item].shadowLevel = in.U8();
      // Three bytes follow the single-byte level, which brings an item to 12 + 12 + 1 + 3 + 4 = 32
      // bytes in the file.
      in.Skip(3);
      items[item].partIndex = static_cast<uint16_t>(in.U32());
      items[item].meshView = mesh;
    }
  }
  // All twelve must be read to leave the cursor at the next block, though s[10] and s[11] are not
  // used afterwards.
  uint32_t s[12];
  for (uint32_t& v : s) v = in.U32();
  Plan sectionPlan;
  const size_t atSections = sectionPlan.Add(s[0] * sizeof(SectionRecord));
  const size_t atPlanes = sectionPlan.Add(s[6] * sizeof(SectionPlane));
  const size_t atOffsets = sectionPlan.Add(s[2] * 4);
  // Portals vary in length, each a header followed by its points, so the block is sized from both
  // totals. The point counts read below must add up to s[5].
  const size_t atPortals = sectionPlan.Add(s[2] * sizeof(SectionPortal) + s[5] * sizeof(Vec4));
  sectionPlan.Add(s[8] * sizeof(SectionOccluder));
  const size_t atNodes = sectionPlan.Add(s[3] * sizeof(SectionTreeNode));
  // One index array serves the portal lists, occluder lists and tree node lists. Widening s[1]
  // first makes the whole sum use size_t.
  const size_t atLists = sectionPlan.Add(4 * (size_t{s[1]} + s[4] + s[7] + s[9]));
  auto* arena = static_cast<uint8_t*>(EngineAllocAligned(sectionPlan.Size(), 16));
  auto* sections = new (arena + atSections) SectionRecord[s[0]];
  auto* planes = new (arena + atPlanes) SectionPlane[s[6]];
  auto* offsets = reinterpret_cast<uint32_t*>(arena + atOffsets);
  uint8_t* portals = arena + atPortals;
  auto* nodes = new (arena + atNodes) SectionTreeNode[s[3]];
  auto* lists = reinterpret_cast<uint32_t*>(arena + atLists);
  in.Skip(196u * s[8]);
  size_t portalAt = 0;
  for (uint32_t p = 0; p < s[2]; ++p) {
    auto* portal = new (portals + portalAt) SectionPortal();
    // Portals can't be indexed by number because their sizes differ; this table turns a portal
    // number into its byte offset for the linking below.
    offsets[p] = static_cast<uint32_t>(portalAt);
    portal->pointCount = in.U32();
    // Braces evaluate their reads from left to right, which keeps the four values in file order.
    portal->plane = {in.F32(), in.F32(), in.F32(), in.F32()};
    portal->centre = in.V4();
    portal->radius = in.F32();
    for (uint32_t k = 0; k < portal->pointCount; ++k) portal->Points()[k] = in.V4();
    portalAt += sizeof(SectionPortal) + portal->pointCount * sizeof(Vec4);
  }
  uint32_t plane = 0;
  uint32_t list = 0;
  for (uint32_t i = 0; i < s[0]; ++i) {
    SectionRecord& section = sections[i];
    section.groupKey = in.U32();
    section.aggregationKey = in.U32();
    section.boundsMin = in.V3();
    section.boundsMax = in.V3();
    // The order of these reads is the file's order: a listed portals, b further portals, o
    // occluders and k children.
    const uint32_t a = in.U32(), b = in.U32(), o = in.U32(), k = in.U32();
    section.content = in.U32();
    const uint32_t q = in.U32();
    section.planeCount = static_cast<uint8_t>(q);
    section.portalCount = static_cast<uint8_t>(a);
    section.occluderCount = static_cast<uint8_t>(o);
    section.firstPlane = plane;
    for (uint32_t j = 0; j < q; ++j, ++plane) {
      planes[plane].normal = in.V3();
      planes[plane].distance = in.F32();
    }
    section.portalList = list;
    // All a + b portals get linked to this section, but only the first a enter its own list. With
    // a = 2 and b = 1, three numbers are read and two are stored.
    for (uint32_t j = 0; j < a + b; ++j) {
      const uint32_t portal = in.U32();
      if (j < a) lists[list++] = portal;
      auto* record = reinterpret_cast<SectionPortal*>(portals + offsets[portal]);
      // The first section naming a portal takes slot 0 while that still holds kNoIndex, and the
      // next takes slot 1. Sections come in rising order, so a portal shared by 3 and 4 ends up
      // with 3, then 4.
      record->sections[record->sections[0] == kNoIndex ? 0 : 1] = i;
    }
    section.occluderList = list;
    for (uint32_t j = 0; j < o; ++j) lists[list++] = in.U32();
    // A child may come later in the array than its parent. That works because all sections were
    // constructed before this loop, and decoding a section never writes its own parent.
    for (uint32_t j = 0; j < k; ++j) sections[in.U32()].parent = i;
  }
  // list isn't reset, so the node lists follow the last section's lists in the same array.
  for (uint32_t n = 0; n < s[3]; ++n) {
    SectionTreeNode& node = nodes[n];
    node.sectionCount = in.U32();
    node.axis = in.U32();
    node.split = in.F32();
    node.lower = in.U32();
    node.upper = in.U32();
    node.sectionList = list;
    for (uint32_t j = 0; j < node.sectionCount; ++j) lists[list++] = in.U32();
  }
  // Nothing reads the arenas before they are freed, so these barriers keep the compiler from
  // dropping the stores being measured.
  benchmark::DoNotOptimize(arena);
  benchmark::DoNotOptimize(content);
  benchmark::ClobberMemory();
  MemFree(strings);
  EngineFreeAligned(arena);
  EngineFreeAligned(content);
}

// Call it after the timed loop, when iterations() holds the number that ran.
void SetCounters(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

// The destination is allocated once, outside the loop, so only the copy is timed, with no
// allocation.
void BM_MemcpyBytes(benchmark::State& state) {
  const std::vector<uint8_t>& file = GridFile(static_cast<int>(state.range(0)));
  std::vector<uint8_t> copy(file.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, file.size());
}

// The stream, the buffer and both arenas are made and freed inside the timed loop.
// BM_WorldClientLoad also creates its stream per iteration, so that cost largely cancels when the
// two are subtracted.
void BM_TrustingDecode(benchmark::State& state) {
  const std::vector<uint8_t>& file = GridFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    StreamInPtr stream(CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size())));
    auto* buffer = static_cast<uint8_t*>(MemAlloc(file.size()));
    stream->Read(buffer, file.size());
    TrustingDecode(buffer);
    MemFree(buffer);
  }
  SetCounters(state, file.size());
}

void BM_WorldClientLoad(benchmark::State& state) {
  const std::vector<uint8_t>& file = GridFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    StreamInPtr stream(CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size())));
    CWorldClientData* data = WorldClientStore::Read(*stream);
    if (data == nullptr) {
      state.SkipWithError("the grid world was refused");
      // The benchmark library requires leaving the loop after SkipWithError.
      break;
    }
    benchmark::DoNotOptimize(data);
    WorldClientStore::Destroy(data);
  }
  SetCounters(state, file.size());
}

// The arguments give 16, 256 and 4,096 rooms; 64 is also the largest index GridFile can hold.
BENCHMARK(BM_MemcpyBytes)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_TrustingDecode)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_WorldClientLoad)->Arg(4)->Arg(16)->Arg(64);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
