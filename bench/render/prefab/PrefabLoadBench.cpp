// Loading a prefab against copying its bytes, with the cost of the checks shown apart. Files of
// scale k hold 6k draw records over 24k vertices of 32 bytes and 36k indices, 4 materials, 4k
// child instances, 2k part records and 2k further groups (k = 1, 8, 64):
//   BM_Memcpy/k: memcpy of the file's bytes into a buffer (the floor: touching the bytes once).
//   BM_PrefabLoad/k: the "inst" handler's load (CPrefabData::Load: every count capped, every index,
//     range, name and float checked, chains checked for cycles) and its discard.
//   BM_PrefabReadUnchecked/k: the same file read into blocks of the same sizes with the same field
//     decoding, copies and named-instance registrations, but no check at all (what a reader that
//     trusts its input would do). BM_PrefabLoad minus this is the validation cost.
//   BM_PrefabLoadFinalize/k: load, finalise on the null device (names resolved, buffers made) and
//     destroy, for scale.
// "bytes_per_second" is the file's size over the time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/resource/core/ResourceType.h"
#include "kits/device/null/NullDevice.h"
#include "tools/prefabbuild/PrefabWriter.h"

namespace qv {
namespace {

// BenchPrefab builds a prefab in memory whose parts exactly cover its draws and children, and
// serialises it; each benchmark does this once before timing. The load benchmarks wrap the bytes
// in a new memory stream per iteration and pass it to the resource type, discarding or finalising
// the result. ReadUnchecked follows the file's order through two blocks cut up by header counts.
// It must hash the strings before registering names, and register the parts before it can size the
// group array, whose slots are the ids the named-instance table returns.
std::vector<uint8_t> BenchPrefab(uint32_t k) {
  tools::PrefabContent content;
  content.partKey = ComputeNameHash("prefabs\\bench.inst");
  tools::PrefabGeometry& geometry = content.geometry;
  geometry.vertices.assign(size_t{24} * k * 32, 0);
  geometry.layouts = {{tools::PrefabVertexElementWord(0, 2, 0, 0), tools::PrefabVertexElementWord(0, 2, 1, 0),
                       tools::PrefabVertexElementWord(0, 1, 4, 0)}};
  for (uint32_t face = 0; face < 6 * k; ++face) {
    // Each face owns four vertices, and the modulus, a multiple of four, keeps v + 3 within 16
    // bits. At k = 64 the largest v is 1,532, so the wrap is not reached at the measured sizes.
    const uint16_t v = static_cast<uint16_t>((4 * face) % 0xFFFC);
    // Two triangles share the edge between corners 1 and 2. Face 1 uses vertices 4 to 7 and its
    // six indices start at 6, matching the range its draw declares.
    for (uint16_t i : {0, 1, 2, 2, 1, 3}) geometry.indices.push_back(static_cast<uint16_t>(v + i));
    tools::PrefabDraw draw;
    draw.minIndex = v;
    draw.vertexCount = 4;
    draw.startIndex = 6 * face;
    draw.primitiveCount = 2;
    draw.materialSlot = static_cast<uint16_t>(face % 4);
    geometry.draws.push_back(draw);
  }
  content.materials = {"materials\\bench\\wood.mat", "materials\\bench\\rust.mat",
                       "materials\\bench\\cloth.mat", "materials\\bench\\glass.mat"};
  const char* const children[] = {"prefabs\\crate.inst", "prefabs\\barrel.inst", "prefabs\\lamp.inst",
                                  "prefabs\\sack.inst"};
  for (uint32_t i = 0; i < 4 * k; ++i) {
    tools::PrefabPlacement child;
    child.prefab = children[i % 4];
    // Names repeat every four children, so the value tells the repeats apart: child 5 is the
    // barrel with value 1.
    child.value = i / 4;
    child.drawDistance = 40;
    child.boundsMin = {-1, -1, -1};
    child.boundsMax = {1, 1, 1};
    child.position = {float(i), 0, 0};
    content.children.push_back(child);
  }
  for (uint32_t p = 0; p < 2 * k; ++p) {
    tools::PrefabLod part;
    part.partValue = p;
    // Three draws and two children per part use up the 6k draws and 4k children exactly: at k = 1,
    // part 1 takes draws 3 to 5 and children 2 and 3.
    part.firstPart = 3 * p;
    part.partCount = 3;
    part.runA = 1;
    // This indexes content.groups, where the finer group pushed below lands at position p, so the
    // two must be added in step.
    part.nextFiner = static_cast<int32_t>(p);
    part.distance = 30;
    part.firstChild = 2 * p;
    part.childCount = 2;
    content.parts.push_back(part);
    tools::PrefabLod finer = part;
    finer.nextFiner = tools::kPrefabNoFinerGroup;
    finer.partCount = 1;
    content.groups.push_back(finer);
  }
  return tools::WritePrefab(content);
}

void ReportBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<uint8_t> file = BenchPrefab(static_cast<uint32_t>(state.range(0)));
  std::vector<uint8_t> copy(file.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::ClobberMemory();
  }
  ReportBytes(state, file.size());
}

void BM_PrefabLoad(benchmark::State& state) {
  const std::vector<uint8_t> file = BenchPrefab(static_cast<uint32_t>(state.range(0)));
  CResourceType* type = CreatePrefabResourceType();
  for (auto _ : state) {
    IStreamIn* stream = CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size()));
    void* prefab = type->Load(*stream);
    // Released before the result is tested, so a refused file gives its stream back as well.
    stream->Release();
    if (prefab == nullptr) {
      state.SkipWithError("the bench prefab was refused");
      break;
    }
    type->Discard(prefab);
  }
  type->Release();
  ReportBytes(state, file.size());
}

// ---- The unchecked reader (bench only) ----

uint32_t U32(const uint8_t*& at) {
  // Assembles the word from little-endian bytes whatever the host's order, then moves the caller's
  // cursor on: bytes 2, 1, 0, 0 give 258.
  const uint32_t value =
      uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
  at += 4;
  return value;
}

float F32(const uint8_t*& at) {
  const uint32_t word = U32(at);
  float value;
  // Copies the bits rather than converting the number.
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

// Rounds up to a multiple of 16: 17 becomes 32, while 0 and 16 stay as they are.
size_t Align16(size_t bytes) { return (bytes + 15) & ~size_t{15}; }

// Reads the whole file from a stream as the loader does (header, then each section through the
// stream) into blocks of the loader's sizes, trusting every count.
void ReadUnchecked(IStreamIn& stream) {
  uint32_t h[14];
  for (uint32_t& word : h) word = ReadU32LE(stream);
  // These counts size both blocks and drive the loops below; h[2] is used later as the key the
  // parts register under.
  const uint32_t p = h[3], d = h[4], m = h[5], i = h[6], g = h[7], raw = h[8], layouts = h[9], words = h[10],
                 staging = h[11], s = h[12], stringBytes = h[13];
  GeometryChunkLimits limits{d, layouts, words, staging, raw};
  // Room for the material handles is included to match the loader's size, though nothing is
  // written there.
  const size_t firstBytes = Align16(sizeof(PrefabInstance) * i) + Align16(sizeof(ResourceHandleRef) * m) +
                            Align16(GeometryChunkFirstBlockBytes(limits));
  // The terms stand in the order the block is cut up: staging, raw data, strings, string table,
  // instance pairs, part records.
  const size_t secondBytes = Align16(GeometryChunkStagingBytes(limits)) + Align16(raw) +
                             Align16(stringBytes) + Align16(16 * size_t{s}) + Align16(8 * size_t{i}) +
                             Align16(32 * size_t{p});
  auto* first = static_cast<uint8_t*>(MemAlloc(firstBytes));
  auto* second = static_cast<uint8_t*>(MemAlloc(secondBytes));

  // The chunk: data into staging, layouts and draw records decoded.
  uint8_t* cursor = second;
  // Read and dropped to bring the stream to the two sizes that follow.
  ReadU32LE(stream);
  const uint32_t vertexBytes = ReadU32LE(stream);
  const uint32_t indexBytes = ReadU32LE(stream);
  stream.Read(cursor, vertexBytes);
  // Indices start at the next multiple of four in memory, though the stream has no gap: 30 vertex
  // bytes would put them at 32.
  stream.Read(cursor + ((vertexBytes + 3) & ~3u), indexBytes);
  cursor += ((vertexBytes + 3) & ~3u) + ((indexBytes + 3) & ~3u);
  auto* layoutWords = reinterpret_cast<uint32_t*>(cursor);
  const uint32_t layoutCount = ReadU32LE(stream);
  auto* chunkLayouts = reinterpret_cast<MeshVertexLayout*>(first);
  for (uint32_t l = 0; l < layoutCount; ++l) {
    const uint32_t count = ReadU32LE(stream);
    *layoutWords++ = count;
    stream.Read(layoutWords, 4 * size_t{count});
    layoutWords += count;
    // The record gets fixed values, not ones worked out from the words just read.
    chunkLayouts[l] = MeshVertexLayout{32, 0, nullptr};
  }
  const uint32_t drawCount = ReadU32LE(stream);
  // Each layout counted in the header takes 16 bytes ahead of the draw records.
  auto* draws = reinterpret_cast<MeshDrawRecord*>(first + 16 * size_t{layouts});
  // Sized for the largest record read through it, the 80-byte instance; draws and groups take 36.
  uint8_t record[80];
  for (uint32_t k = 0; k < drawCount; ++k) {
    stream.Read(record, 36);
    const uint8_t* at = record;
    MeshDrawRecord& draw = draws[k];
    draw.minIndex = static_cast<uint16_t>(U32(at));
    draw.vertexCount = static_cast<uint16_t>(U32(at));
    draw.startIndex = U32(at);
    draw.firstVertex = U32(at);
    draw.primitiveWord = U32(at) & 0x00FFFFFFu;
    draw.materialSlot = static_cast<uint16_t>(U32(at));
    const uint32_t skin = U32(at);
    draw.skinningNodeCount = static_cast<uint8_t>(skin);
    // The top byte of the skin word shares a field with the low 24 bits of the primitive word: 2
    // and 0x05000003 give 0x05000002, with 3 as the node count.
    draw.primitiveWord |= skin & 0xFF000000u;
    draw.skinningOffset = U32(at);
    draw.layoutIndex = static_cast<uint8_t>(U32(at));
  }
  uint8_t* rawData = second + Align16(GeometryChunkStagingBytes(limits));
  stream.Read(rawData, raw);

  // Instances, then strings with their hashes, then the registrations.
  auto* instances = reinterpret_cast<PrefabInstance*>(first + Align16(GeometryChunkFirstBlockBytes(limits)));
  // Holds each instance's string index and value, because the strings come later in the stream and
  // the names cannot be registered until then.
  auto* pairs =
      reinterpret_cast<uint32_t*>(rawData + Align16(raw) + Align16(stringBytes) + Align16(16 * size_t{s}));
  for (uint32_t k = 0; k < i; ++k) {
    stream.Read(record, 80);
    const uint8_t* at = record;
    // The block is raw memory, so each instance is constructed in place and destroyed by hand at
    // the end.
    PrefabInstance& instance = *new (&instances[k]) PrefabInstance();
    pairs[2 * k] = U32(at);
    pairs[2 * k + 1] = U32(at);
    // Skips one word so that the fields after it line up.
    U32(at);
    const float distance = F32(at);
    // Distances are stored squared, so 40 becomes 1,600; zero or less means no limit.
    instance.largestDistance = distance > 0 ? distance * distance : kPrefabUnlimited;
    // Braced initialisers are evaluated left to right, so the cursor yields x, y, z in file order.
    // Ordinary function arguments would not guarantee that.
    instance.bounds.min = {F32(at), F32(at), F32(at)};
    instance.bounds.max = {F32(at), F32(at), F32(at)};
    instance.transform.position = {F32(at), F32(at), F32(at)};
    instance.transform.rotation = {F32(at), F32(at), F32(at), F32(at)};
    instance.transform.scale = F32(at);
    // A non-zero word sets bit 2 and the next word supplies the low two bits: 1 and 3 give 7.
    instance.flags = static_cast<uint8_t>((U32(at) != 0 ? 4 : 0));
    instance.flags |= static_cast<uint8_t>(U32(at) & 3);
    const Vec3 extent = instance.bounds.max - instance.bounds.min;
    instance.centre = instance.bounds.min + 0.5f * extent;
    // The radius is half the box's diagonal: a box from -1 to 1 has extent 2, 2, 2 and a radius of
    // about 1.73.
    instance.radius = 0.5f * std::sqrt(extent.LengthSquared());
  }
  char* strings = reinterpret_cast<char*>(rawData + Align16(raw));
  stream.Read(strings, stringBytes);
  auto* offsets = reinterpret_cast<uint32_t*>(strings + Align16(stringBytes));
  auto* hashes = offsets + s;
  for (uint32_t k = 0, at = 0; k < s; ++k) {
    offsets[k] = at;
    hashes[k] = ComputeNameHash(strings + at);
    // Strings lie end to end, each closed by a zero byte, so an 18-character first name puts the
    // second at offset 19.
    at += static_cast<uint32_t>(std::strlen(strings + at)) + 1;
  }
  CNamedInstanceTable& table = GetNamedInstanceTable();
  for (uint32_t k = 0; k < i; ++k) {
    instances[k].rootNode = static_cast<uint16_t>(table.Register(hashes[pairs[2 * k]], pairs[2 * k + 1]));
  }

  // Part records, then the groups.
  auto* parts = reinterpret_cast<PrefabLodGroup*>(reinterpret_cast<uint8_t*>(pairs) + Align16(8 * size_t{i}));
  // The ids follow the part records inside the 32 bytes reserved per part, so a PrefabLodGroup may
  // take at most 28 of them.
  auto* ids = reinterpret_cast<uint32_t*>(parts + p);
  uint32_t n = 0;
  auto decode = [&](const uint8_t* at, PrefabLodGroup& group, uint32_t* value) {
    *value = U32(at);
    const uint32_t firstPart = U32(at);
    const uint32_t count = U32(at);
    const uint32_t next = U32(at);
    const float distance = F32(at);
    const float fade = F32(at);
    group.firstChild = static_cast<uint16_t>(U32(at));
    group.childCount = static_cast<uint16_t>(U32(at));
    group.firstPart = static_cast<uint16_t>(firstPart);
    // Eight words have been consumed, so at now points to the last four bytes. Three of them are
    // run lengths and the fourth run takes the rest: first part 3, count 3 and lengths 1, 0, 0
    // give ends 4, 4, 4, 6.
    group.runEnds[0] = static_cast<uint16_t>(firstPart + at[0]);
    group.runEnds[1] = static_cast<uint16_t>(group.runEnds[0] + at[1]);
    group.runEnds[2] = static_cast<uint16_t>(group.runEnds[1] + at[2]);
    group.runEnds[3] = static_cast<uint16_t>(firstPart + count);
    group.finer = static_cast<uint16_t>(next);
    // The switch distance is squared, so 30 becomes 900, but the fade start below is kept
    // unsquared.
    group.finerDistance = distance > 0 ? distance * distance : kPrefabUnlimited;
    group.fadeStart = fade > 0 ? fade : kPrefabUnlimited;
  };
  for (uint32_t k = 0; k < p; ++k) {
    stream.Read(record, 36);
    uint32_t value = 0;
    decode(record, parts[k], &value);
    ids[k] = static_cast<uint32_t>(table.Register(h[2], value));
    // Ids need not follow file order, so n tracks the largest one plus one.
    if (ids[k] + 1 > n) n = ids[k] + 1;
  }
  auto* groups = static_cast<PrefabLodGroup*>(MemAlloc(sizeof(PrefabLodGroup) * (size_t{n} + g)));
  // Slots that no part's id claims keep their default-constructed state.
  for (uint32_t k = 0; k < n + g; ++k) new (&groups[k]) PrefabLodGroup();
  for (uint32_t k = 0; k < p; ++k) {
    groups[ids[k]] = parts[k];
    // The file numbers the further groups from 0, but here they sit behind the n part slots: with
    // n = 2, finer group 1 becomes 3. The no-group mark must not be shifted.
    if (parts[k].finer != kPrefabNoGroup) groups[ids[k]].finer = static_cast<uint16_t>(parts[k].finer + n);
  }
  for (uint32_t k = 0; k < g; ++k) {
    stream.Read(record, 36);
    uint32_t value = 0;
    decode(record, groups[n + k], &value);
    if (groups[n + k].finer != kPrefabNoGroup)
      groups[n + k].finer = static_cast<uint16_t>(groups[n + k].finer + n);
  }
  benchmark::DoNotOptimize(groups);
  for (uint32_t k = 0; k < i; ++k) instances[k].~PrefabInstance();
  MemFree(groups);
  MemFree(second);
  MemFree(first);
}

void BM_PrefabReadUnchecked(benchmark::State& state) {
  const std::vector<uint8_t> file = BenchPrefab(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    IStreamIn* stream = CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size()));
    ReadUnchecked(*stream);
    stream->Release();
  }
  ReportBytes(state, file.size());
}

void BM_PrefabLoadFinalize(benchmark::State& state) {
  const std::vector<uint8_t> file = BenchPrefab(static_cast<uint32_t>(state.range(0)));
  UseNullDeviceBackend(devicekit::null::NullScript());
  RendererRequest request;
  request.settings.width = 64;
  request.settings.height = 64;
  DeviceSettings result;
  if (!GetRenderDevice().Create(request, true, result)) {
    state.SkipWithError("no null device");
    return;
  }
  // Logging is switched off so that its cost stays out of the timing.
  if (devicekit::null::INullControl* control = GetNullDeviceControl()) control->SetLogging(false);
  CResourceType* type = CreatePrefabResourceType();
  for (auto _ : state) {
    IStreamIn* stream = CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size()));
    void* loaded = type->Load(*stream);
    stream->Release();
    // A refused load and a failed finalise both end as null and stop the run below.
    void* prefab = loaded != nullptr ? type->Finalize(loaded, "prefabs\\bench.inst") : nullptr;
    if (prefab == nullptr) {
      state.SkipWithError("the bench prefab was refused");
      break;
    }
    // A finalised prefab goes through Destroy, where one that was merely loaded goes through
    // Discard.
    type->Destroy(prefab);
  }
  type->Release();
  GetRenderDevice().Release();
  ReportBytes(state, file.size());
}

BENCHMARK(BM_Memcpy)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_PrefabLoad)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_PrefabReadUnchecked)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_PrefabLoadFinalize)->Arg(1)->Arg(8)->Arg(64);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
