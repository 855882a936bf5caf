// Loading mesh files (the loader thread's read into the two blocks, every check included) against
// a memcpy of the file's bytes, and the per-index check apart, both ways the reader makes it: a
// plain scan of every draw's run (what it does while the runs total at most four times the index
// count) and the index range table's build and queries (beyond that). Three meshes: one large
// draw (a 255 x 255 sphere with a LOD table and 64 nodes), 2,048 small draws, and 512 draws that
// all cover the whole index data (the case the range table exists for).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/mesh/IndexRangeTable.h"
#include "engine/render/mesh/MeshDataLoad.h"
#include "tools/meshbuild/MeshContent.h"
#include "tools/meshbuild/MeshGenerators.h"

namespace {

using qv::tools::MeshContent;

MeshContent LargeSphere() {
  MeshContent mesh = qv::tools::MakeSphereMesh(1, 254, 255);
  qv::tools::AddWholeMeshPiece(mesh);
  qv::tools::MeshNodeContent root;
  root.children.resize(63);
  mesh.root = root;
  return mesh;
}

// The sphere's triangles cut into `draws` runs, each with the whole vertex range.
MeshContent ManyDraws(uint32_t draws) {
  MeshContent mesh = qv::tools::MakeSphereMesh(1, 64, 64);
  const qv::tools::MeshDrawContent whole = mesh.draws[0];
  mesh.draws.clear();
  const uint32_t per = whole.primitiveCount / draws;
  for (uint32_t i = 0; i < draws; ++i) {
    qv::tools::MeshDrawContent draw = whole;
    draw.startIndex = 3 * per * i;
    draw.primitiveCount = per;
    mesh.draws.push_back(draw);
  }
  return mesh;
}

// `draws` records over the same whole index data.
MeshContent Overlapping(uint32_t draws) {
  MeshContent mesh = qv::tools::MakeSphereMesh(1, 64, 64);
  mesh.draws.assign(draws, mesh.draws[0]);
  return mesh;
}

const std::vector<uint8_t>& FileOf(int which) {
  static const std::vector<uint8_t> files[] = {qv::tools::WriteMesh(LargeSphere()),
                                               qv::tools::WriteMesh(ManyDraws(2048)),
                                               qv::tools::WriteMesh(Overlapping(512))};
  return files[which];
}
const MeshContent& ContentOf(int which) {
  static const MeshContent contents[] = {LargeSphere(), ManyDraws(2048), Overlapping(512)};
  return contents[which];
}

void Label(benchmark::State& state, int which) {
  static const char* names[] = {"sphere 255x255", "2048 draws", "512 overlapping draws"};
  state.SetLabel(names[which]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileOf(which).size()));
}

void BM_MemcpyFile(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& file = FileOf(which);
  std::vector<uint8_t> copy(file.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::ClobberMemory();
  }
  Label(state, which);
}
BENCHMARK(BM_MemcpyFile)->DenseRange(0, 2);

void BM_LoadMesh(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& file = FileOf(which);
  for (auto _ : state) {
    qv::IStreamIn* stream = qv::CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size()));
    const char* why = nullptr;
    qv::CMeshData* mesh = qv::MeshDataAccess::Load(*stream, false, &why);
    if (mesh == nullptr) state.SkipWithError(why);
    benchmark::DoNotOptimize(mesh);
    qv::MeshDataAccess::Destroy(mesh);
    stream->Release();
  }
  Label(state, which);
}
BENCHMARK(BM_LoadMesh)->DenseRange(0, 2);

// The per-index check as the reader makes it: the range table built once, one query per draw.
void BM_IndexCheckRangeTable(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const MeshContent& mesh = ContentOf(which);
  const uint32_t count = static_cast<uint32_t>(mesh.indices.size());
  std::vector<uint8_t> memory(qv::IndexRangeTable::BytesFor(count));
  for (auto _ : state) {
    qv::IndexRangeTable table;
    table.Build(mesh.indices.data(), count, memory.data());
    bool inside = true;
    for (const auto& draw : mesh.draws) {
      uint16_t smallest = 0, largest = 0;
      table.Range(draw.startIndex, 3 * draw.primitiveCount, &smallest, &largest);
      inside &= smallest >= draw.minIndex && largest < draw.minIndex + draw.vertexCount;
    }
    benchmark::DoNotOptimize(inside);
  }
  Label(state, which);
}
BENCHMARK(BM_IndexCheckRangeTable)->DenseRange(0, 2);

// The same check as a plain scan of every draw's run.
void BM_IndexCheckScan(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const MeshContent& mesh = ContentOf(which);
  for (auto _ : state) {
    bool inside = true;
    for (const auto& draw : mesh.draws) {
      uint16_t smallest = 0, largest = 0;
      qv::IndexRangeTable::Scan(mesh.indices.data() + draw.startIndex, 3 * draw.primitiveCount, &smallest,
                                &largest);
      inside &= smallest >= draw.minIndex && largest < draw.minIndex + draw.vertexCount;
    }
    benchmark::DoNotOptimize(inside);
  }
  Label(state, which);
}
BENCHMARK(BM_IndexCheckScan)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
