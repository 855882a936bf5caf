// Archives: lookups by path in an archive of 4096 members in 64 directories (two binary searches,
// no allocation), listing one directory of 1k to 64k members (linear in the entries: an archive
// is outside input, and a listing that compared every entry with every other one took seconds),
// and the writer compressing 8 MB of text-like members on 1 thread and on every hardware thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/filelist/FileListNode.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

constexpr int kDirectories = 64;
constexpr int kFilesPerDirectory = 64;

// Used both to write the members and to look them up, so the two spellings always agree.
std::string MemberPath(int directory, int file) {
  return "data\\set" + std::to_string(directory) + "\\Member_" + std::to_string(file) + ".dat";
}

// A fixed recurrence makes the same seed give the same bytes on every run. The index comes from
// the top eight bits, as the low bits of such a generator repeat quickly. Letters are picked
// singly, so the output has the phrase's letter frequencies but not its words; the - 1 leaves out
// the terminating zero.
std::vector<uint8_t> TextLike(size_t size, uint32_t seed) {
  static const char kWords[] = "arena team spawn tower lane shield mana ";
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(kWords[(state >> 24) % (sizeof(kWords) - 1)]);
  }
  return bytes;
}

void BM_FindFile(benchmark::State& state) {
  qv::tools::ArchiveWriter writer;
  writer.SetStore(true);
  for (int d = 0; d < kDirectories; ++d) {
    for (int f = 0; f < kFilesPerDirectory; ++f) writer.AddMember(MemberPath(d, f), "x");
  }
  // The process id keeps benchmarks running at the same time from writing to the same file.
  const std::string path = "/tmp/qv-bench-archive-" + std::to_string(getpid()) + ".Arch04";
  if (!writer.Write(path)) {
    state.SkipWithError(writer.Error().c_str());
    return;
  }
  qv::CResourceArchive archive;
  if (!archive.Open(path.c_str())) {
    state.SkipWithError(archive.GetOpenError());
    return;
  }
  // Paths are built beforehand to keep string work out of the timing. Since 7 and 13 are odd, i
  // visits every directory and every file number once before the pairs repeat at 64; i = 10 gives
  // directory 6, file 2.
  std::vector<std::string> paths;
  for (int i = 0; i < 256; ++i)
    paths.push_back(MemberPath((i * 7) % kDirectories, (i * 13) % kFilesPerDirectory));
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index at 256, so it must stay one less than the number of paths, a power
    // of two.
    benchmark::DoNotOptimize(archive.FindFile(paths[i++ & 255].c_str()));
  }
  archive.Close();
  std::remove(path.c_str());
}
BENCHMARK(BM_FindFile);

void BM_ListDirectory(benchmark::State& state) {
  const auto members = static_cast<int>(state.range(0));
  qv::tools::ArchiveWriter writer;
  writer.SetStore(true);
  for (int f = 0; f < members; ++f) writer.AddMember("many\\Member_" + std::to_string(f) + ".dat", "");
  const std::string path = "/tmp/qv-bench-listing-" + std::to_string(getpid()) + ".Arch04";
  if (!writer.Write(path)) {
    state.SkipWithError(writer.Error().c_str());
    return;
  }
  qv::CResourceArchive archive;
  if (!archive.Open(path.c_str())) {
    state.SkipWithError(archive.GetOpenError());
    return;
  }
  for (auto _ : state) {
    // The list starts empty on each pass and is freed within the loop, so the time covers building
    // and freeing it.
    qv::FileListNode* list = nullptr;
    archive.ListDirectory("many", &list);
    benchmark::DoNotOptimize(list);
    qv::FreeFileList(list);
  }
  // Counting members as items makes the rate comparable across sizes: it stays roughly level while
  // listing is linear.
  state.SetItemsProcessed(state.iterations() * members);
  archive.Close();
  std::remove(path.c_str());
}
BENCHMARK(BM_ListDirectory)->ArgName("members")->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 16)->Unit(benchmark::kMillisecond);

// The member bytes are made once, before timing. Each iteration uses a new writer and builds into
// memory, so adding the members is timed but no disk write is.
void BM_WriterCompress(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> members;
  for (uint32_t i = 0; i < 8; ++i) members.push_back(TextLike(1 << 20, i));
  // 0: one thread per hardware thread.
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    qv::tools::ArchiveWriter writer;
    writer.SetThreadCount(threads);
    for (uint32_t i = 0; i < members.size(); ++i) writer.AddMember(std::to_string(i) + ".dat", members[i]);
    std::vector<uint8_t> out;
    writer.Build(out);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the input before compression, 8 x 1,048,576 = 8,388,608 bytes per iteration; it must
  // change along with the member count or size above.
  state.SetBytesProcessed(state.iterations() * 8 * (1 << 20));
}
BENCHMARK(BM_WriterCompress)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
