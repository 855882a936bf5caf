// Two archives from the archive writer, their compressed members read from four threads at once,
// every byte checked: through the archives (pooled handles, and a handle of its own for the
// fourth reader), and through streams opened on the members directly while no archive holds the
// decompressor, so its threads also start and stop as the readers come and go.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/decompress/DecompressStream.h"
#include "engine/resource/decompress/FileDecompressor.h"
#include "tests/resource/decompress/support/MemberBytes.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {
namespace {

constexpr uint32_t kFull = 65536;
constexpr int kArchives = 2;
constexpr int kReaders = 4;

struct ArchiveMember {
  std::string name;
  std::vector<uint8_t> bytes;
};

// 1, 3, 4 and 9 chunks; text chunks are deflated, noise chunks stored.
std::vector<ArchiveMember> MembersOf(uint32_t seed) {
  auto mixed = [&](int chunks, uint32_t last, uint32_t salt) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < chunks; ++i) {
      const uint32_t size = i + 1 == chunks ? last : kFull;
      const uint32_t chunkSeed = seed * 1000 + salt * 10 + i;
      const std::vector<uint8_t> part =
          i % 3 == 1 ? NoiseBytes(size, chunkSeed) : CompressibleBytes(size, chunkSeed);
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
  };
  return {{"one", mixed(1, 3001, 1)},
          {"dir\\three", mixed(3, 17, 2)},
          {"dir\\four", mixed(4, kFull, 3)},
          {"nine", mixed(9, 40000, 4)}};
}

class DecompressThreads : public testing::Test {
 protected:
  void SetUp() override {
    for (int a = 0; a < kArchives; ++a) {
      members_[a] = MembersOf(static_cast<uint32_t>(a + 1));
      tools::ArchiveWriter writer;
      for (const ArchiveMember& member : members_[a]) {
        ASSERT_TRUE(writer.AddMember(member.name, member.bytes, tools::MemberPacking::kCompressed));
      }
      paths_[a] = folder_.Native("archive" + std::to_string(a) + ".Arch04");
      ASSERT_TRUE(writer.Write(paths_[a])) << writer.Error();
      layouts_[a] = writer.Layout();
    }
  }

  // Every reader reads every member of both archives, in an order of its own, in odd pieces.
  // Answers the failures per reader.
  std::vector<int> RunReaders(const std::function<StreamInPtr(int archive, size_t member)>& open) {
    std::vector<int> failures(kReaders, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
      readers.emplace_back([&, t] {
        const size_t pieces[] = {static_cast<size_t>(1 + 4093 * t), 65537, 7, 262145};
        for (int step = 0; step < kArchives * 4; ++step) {
          const int archive = (t + step) % kArchives;
          const size_t member = static_cast<size_t>(t + step / kArchives) % members_[archive].size();
          StreamInPtr stream = open(archive, member);
          std::vector<uint8_t> got;
          if (stream == nullptr || !ReadAll(*stream, pieces, got) || got != members_[archive][member].bytes) {
            ++failures[t];
          }
        }
      });
    }
    for (std::thread& reader : readers) reader.join();
    return failures;
  }

  TempTestFolder folder_;
  std::vector<ArchiveMember> members_[kArchives];
  std::string paths_[kArchives];
  tools::ArchiveLayout layouts_[kArchives];
};

TEST_F(DecompressThreads, FourReadersOfTwoArchivesGetEveryByte) {
  CResourceArchive archives[kArchives];
  for (int a = 0; a < kArchives; ++a) ASSERT_TRUE(archives[a].Open(paths_[a].c_str()));
  const std::vector<int> failures = RunReaders([&](int archive, size_t member) {
    return StreamInPtr(archives[archive].OpenMember(members_[archive][member].name.c_str()));
  });
  EXPECT_EQ(failures, std::vector<int>(kReaders, 0));
}

TEST_F(DecompressThreads, ReadersComingAndGoingStartAndStopTheThreads) {
  ASSERT_FALSE(IsFileDecompressorRunning());
  const std::vector<int> failures = RunReaders([&](int archive, size_t member) -> StreamInPtr {
    const std::string& name = members_[archive][member].name;
    for (const tools::LaidOutMember& laid : layouts_[archive].members) {
      if (laid.path != name) continue;
      auto* file = new CArchiveFile;
      if (!file->Open(paths_[archive].c_str()) || !file->Seek(laid.dataOffset)) {
        delete file;
        return nullptr;
      }
      IStreamIn* stream = CreateDecompressStream(file, laid.storedSize, laid.unpackedSize, nullptr);
      if (stream == nullptr) delete file;
      return StreamInPtr(stream);
    }
    return nullptr;
  });
  EXPECT_EQ(failures, std::vector<int>(kReaders, 0));
  EXPECT_FALSE(IsFileDecompressorRunning());
}

}  // namespace
}  // namespace qv::test
