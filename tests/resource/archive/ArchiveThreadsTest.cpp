// Several threads read one archive at once: the pooled handles are handed out under the lock, a
// reader beyond three gets a handle of its own, and every handle comes back.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/filelist/FileListNode.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/resource/archive/ArchiveBytes.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {
namespace {

// Runs four threads over one shared archive; each opens a member, reads it in two halves, releases
// the stream and lists the folder, 40 times. The threads only count mismatches in an atomic, and
// the main thread checks the count after joining them. Only then does it take the pooled handles,
// since a running reader could still hold one.
TEST(ArchiveThreads, FourReadersAtOnceEachGetTheirOwnBytes) {
  constexpr uint32_t kMembers = 6;
  constexpr int kReaders = 4;
  constexpr int kRounds = 40;
  TempTestFolder folder;
  std::vector<std::vector<uint8_t>> contents;
  tools::ArchiveWriter writer;
  writer.SetStore(true);
  for (uint32_t i = 0; i < kMembers; ++i) {
    contents.push_back(NoiseBytes(5000 + 3000 * i, i));
    ASSERT_TRUE(writer.AddMember("dir\\m" + std::to_string(i), contents.back()));
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes));
  folder.WriteFile("threads.Arch04", std::string(bytes.begin(), bytes.end()));
  CResourceArchive archive;
  ASSERT_TRUE(archive.Open(folder.Native("threads.Arch04").c_str()));

  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      std::vector<uint8_t> read;
      for (int round = 0; round < kRounds; ++round) {
        // In round 0 the threads read members 0 to 3, then each moves on by one and wraps at 6, so
        // neighbouring threads reach the same member a round apart.
        const uint32_t index = static_cast<uint32_t>(t + round) % kMembers;
        const std::string path = "dir\\m" + std::to_string(index);
        IStreamIn* stream = archive.OpenMember(path.c_str());
        if (stream == nullptr) {
          ++mismatches;
          continue;
        }
        // Member sizes run from 5000 to 20000 bytes, so the buffer is sized anew for each stream.
        read.assign(stream->Size(), 0);
        // Two halves, so that readers interleave inside one member.
        const size_t half = read.size() / 2;
        const bool ok =
            stream->Read(read.data(), half) == 0 && stream->Read(read.data() + half, read.size() - half) == 0;
        stream->Release();
        if (!ok || read != contents[index]) ++mismatches;
        FileListNode* list = nullptr;
        archive.ListDirectory("dir", &list);
        FreeFileList(list);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(mismatches.load(), 0);

  bool pooled = false;
  CArchiveFile* handles[CResourceArchive::kPooledHandles] = {};
  // The handles are held together, so one that a reader failed to return would show as an unpooled
  // handle here.
  for (CArchiveFile*& handle : handles) {
    handle = archive.AcquireFile(pooled);
    EXPECT_TRUE(pooled) << "every pooled handle came back";
  }
  for (CArchiveFile* handle : handles) EXPECT_TRUE(archive.ReleaseFile(handle));
}

}  // namespace
}  // namespace qv::test
