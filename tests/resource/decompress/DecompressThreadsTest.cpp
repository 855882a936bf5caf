// Two members read through compressed-entry streams from four threads at once, every byte
// checked. No reference is held outside the streams, so the decompressor's threads also start and
// stop while the readers come and go.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/resource/decompress/DecompressStream.h"
#include "tests/resource/decompress/support/MemberBytes.h"

namespace qv::test {
namespace {

constexpr uint32_t kFull = 65536;

struct Member {
  std::vector<uint8_t> stored;
  std::vector<uint8_t> unpacked;
};

Member MakeMember(int chunks, uint32_t lastSize, uint32_t seed) {
  MemberBuilder builder;
  Member member;
  for (int i = 0; i < chunks; ++i) {
    const uint32_t size = i + 1 == chunks ? lastSize : kFull;
    const bool compressed = (i + seed) % 3 != 0;
    const std::vector<uint8_t> data =
        compressed ? CompressibleBytes(size, seed * 100 + i) : NoiseBytes(size, seed * 100 + i);
    compressed ? builder.Compressed(data) : builder.Stored(data);
    member.unpacked.insert(member.unpacked.end(), data.begin(), data.end());
  }
  member.stored = builder.Bytes();
  return member;
}

TEST(DecompressThreads, FourReadersOfTwoMembersGetEveryByte) {
  const Member members[] = {MakeMember(9, 3001, 1), MakeMember(6, 65536, 2)};
  const MemberFile files[] = {MemberFile(members[0].stored), MemberFile(members[1].stored)};
  constexpr int kReaders = 4;
  constexpr int kRounds = 3;
  int failures[kReaders] = {};

  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      const size_t pieces[] = {static_cast<size_t>(1 + 4093 * t), 65537, 7, 262145};
      for (int round = 0; round < kRounds; ++round) {
        const int which = (t + round) % 2;
        CArchiveFile* handle = files[which].Open();
        StreamInPtr stream(handle != nullptr ? CreateDecompressStream(handle, members[which].stored.size(),
                                                                      members[which].unpacked.size(), nullptr)
                                             : nullptr);
        std::vector<uint8_t> got;
        if (stream == nullptr || !ReadAll(*stream, pieces, got) || got != members[which].unpacked) {
          if (stream == nullptr) delete handle;
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (int t = 0; t < kReaders; ++t) EXPECT_EQ(failures[t], 0) << "reader " << t;
}

}  // namespace
}  // namespace qv::test
