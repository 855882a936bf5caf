// Reading archives against their peers, in one run so the ratios compare like with like:
// - every member of a 200 MB archive of stored members, against `cat` of the same file to
//   /dev/null;
// - every member of the same content compressed, against one-thread zlib inflate of the same
//   chunks in memory;
// - the writer packing the content, against `gzip -6` of the same bytes to /dev/null.
// The archives are written once into a private folder and read from the page cache.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "tools/archive/ArchiveWriter.h"

extern char** environ;

namespace {

constexpr size_t kMemberCount = 100;
constexpr size_t kMemberSize = 2u << 20;  // 100 x 2 MB = 200 MB

// Text-like bytes: words from a small vocabulary, so zlib shrinks them about as much as game data.
std::vector<uint8_t> MakeMember(uint32_t seed) {
  static const char* const kWords[] = {"model", "texture", "object", "world", "physics", "sound", "player",
                                       "server", "client", "bundle", "resource", "vector", "0.125", "1024",
                                       "-7.5", "true", "false", "name", "{", "}", "\n", "\t", "=", ";"};
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes;
  bytes.reserve(kMemberSize);
  while (bytes.size() < kMemberSize) {
    const char* word = kWords[random() % std::size(kWords)];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
    bytes.push_back(random() % 5 == 0 ? '\n' : ' ');
    if (random() % 64 == 0) bytes.push_back(static_cast<uint8_t>(random()));
  }
  bytes.resize(kMemberSize);
  return bytes;
}

std::string MemberPath(size_t index) { return "data\\set" + std::to_string(index % 7) + "\\m" + std::to_string(index); }

struct Fixture {
  std::string folder;
  std::string stored;
  std::string packed;
  std::string concatenated;  // the members' bytes back to back, for gzip
  std::vector<std::vector<uint8_t>> chunkedMembers;  // the compressed members' stored bytes

  Fixture() {
    char pattern[] = "/tmp/qv-archive-bench-XXXXXX";
    folder = mkdtemp(pattern);
    stored = folder + "/stored.Arch04";
    packed = folder + "/packed.Arch04";
    concatenated = folder + "/content.bin";
    qv::tools::ArchiveWriter plain;
    plain.SetStore(true);
    qv::tools::ArchiveWriter compressed;
    FILE* all = std::fopen(concatenated.c_str(), "wb");
    for (size_t i = 0; i < kMemberCount; ++i) {
      const std::vector<uint8_t> bytes = MakeMember(static_cast<uint32_t>(i));
      plain.AddMember(MemberPath(i), bytes);
      compressed.AddMember(MemberPath(i), bytes);
      chunkedMembers.push_back(qv::tools::EncodeCompressedMember(bytes));
      std::fwrite(bytes.data(), 1, bytes.size(), all);
    }
    std::fclose(all);
    if (!plain.Write(stored) || !compressed.Write(packed)) std::abort();
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

// Runs a command with its standard output on /dev/null and waits for it.
void RunToDevNull(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void ReadEveryMember(benchmark::State& state, const std::string& path) {
  qv::CResourceArchive archive;
  if (!archive.Open(path.c_str())) {
    state.SkipWithError("archive refused");
    return;
  }
  std::vector<uint8_t> buffer(256 * 1024);
  for (auto _ : state) {
    for (size_t i = 0; i < kMemberCount; ++i) {
      qv::StreamInPtr stream(archive.OpenMember(MemberPath(i).c_str()));
      if (!stream) {
        state.SkipWithError("member did not open");
        return;
      }
      uint64_t left = stream->Size();
      while (left != 0) {
        const size_t piece = left < buffer.size() ? static_cast<size_t>(left) : buffer.size();
        if (stream->Read(buffer.data(), piece) != 0) {
          state.SkipWithError("member read failed");
          return;
        }
        left -= piece;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberCount * kMemberSize));
}

void BM_ReadStoredMembers(benchmark::State& state) { ReadEveryMember(state, GetFixture().stored); }
void BM_CatStoredArchive(benchmark::State& state) {
  for (auto _ : state) RunToDevNull({"cat", GetFixture().stored});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberCount * kMemberSize));
}

void BM_ReadCompressedMembers(benchmark::State& state) { ReadEveryMember(state, GetFixture().packed); }

// The same chunks inflated one after another on this thread with zlib.
void BM_ZlibInflateChunksOneThread(benchmark::State& state) {
  std::vector<uint8_t> out(65536);
  for (auto _ : state) {
    for (const std::vector<uint8_t>& member : GetFixture().chunkedMembers) {
      size_t at = 0;
      while (at + 8 <= member.size()) {
        uint32_t packed = 0;
        uint32_t unpacked = 0;
        std::memcpy(&packed, member.data() + at, 4);
        std::memcpy(&unpacked, member.data() + at + 4, 4);
        const uint8_t* data = member.data() + at + 8;
        if (packed == unpacked || packed == 65536) {
          std::memcpy(out.data(), data, unpacked);
        } else {
          uLongf produced = out.size();
          if (uncompress(out.data(), &produced, data, packed) != Z_OK || produced != unpacked) std::abort();
        }
        benchmark::DoNotOptimize(out.data());
        at += 8 + ((packed + 3) & ~3u);
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberCount * kMemberSize));
}

void BM_WriteCompressedArchive(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> members;
  for (size_t i = 0; i < kMemberCount; ++i) members.push_back(MakeMember(static_cast<uint32_t>(i)));
  const std::string out = GetFixture().folder + "/written.Arch04";
  for (auto _ : state) {
    qv::tools::ArchiveWriter writer;
    for (size_t i = 0; i < kMemberCount; ++i) writer.AddMember(MemberPath(i), members[i]);
    if (!writer.Write(out)) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberCount * kMemberSize));
}

void BM_Gzip6(benchmark::State& state) {
  for (auto _ : state) RunToDevNull({"gzip", "-6", "-c", GetFixture().concatenated});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberCount * kMemberSize));
}

BENCHMARK(BM_ReadStoredMembers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatStoredArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCompressedMembers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibInflateChunksOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteCompressedArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gzip6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
