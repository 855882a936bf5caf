// Lookups on other threads while the main thread mounts and unmounts: every lookup sees a whole
// mount list, and every stream it gets reads one archive's member whole, even when that archive is
// unmounted while the stream reads.

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

// Runs three reader threads against one manager while the main thread changes its mounts. The
// first test only adds archives and checks that each answer comes from some valid state of the
// list; the second mounts and unmounts in turn and checks that streams already open still deliver
// whole contents. Readers count wrong answers in an atomic that the main thread checks after
// joining them.
class FileMgrThreadsTest : public FilesTest {};

TEST_F(FileMgrThreadsTest, LookupsRunWhileArchivesAreMounted) {
  constexpr int kArchives = 24;
  // "<null>" is a valid answer because the readers start before the first archive is mounted.
  std::set<std::string> contents = {"<null>"};
  for (int i = 0; i < kArchives; ++i) {
    // Every third archive ranks as DLC, and names compare as text: dlc9 beats dlc21 because '9'
    // sorts after '2'.
    const std::string name = (i % 3 == 0 ? "dlc" : "pack") + std::to_string(i) + ".arch04";
    const std::string text = "contents of " + name;
    MakeArchive(name, {{"shared\\x.txt", text}, {"own\\" + name + ".txt", text}});
    contents.insert(text);
  }
  // Mounted before the readers start, so listing "shared" always finds y.txt: one entry at first,
  // two once any archive adds x.txt. The many copies of x.txt merge into one entry, hence the
  // limit of 2 below.
  folder.WriteFile("loose/shared/y.txt", "loose");
  ASSERT_NE(MountHere("loose"), nullptr);

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    // The readers share contents by reference without a lock, so it must not change once they run.
    readers.emplace_back([&] {
      while (!done.load()) {
        if (contents.count(ReadAndRelease(files.OpenFile("shared\\x.txt"))) == 0) ++bad;
        files.FileExists("shared\\y.txt");
        CResourceArchive* archive = nullptr;
        uint64_t offset = 0;
        files.FindInArchives("shared\\x.txt", &archive, &offset);
        FileListNode* list = files.ListDirectory("shared");
        size_t entries = 0;
        for (const FileListNode* node = list; node != nullptr; node = node->next) ++entries;
        files.FreeListing(list);
        if (entries == 0 || entries > 2) ++bad;
      }
    });
  }
  for (int i = 0; i < kArchives; ++i) {
    const std::string name = (i % 3 == 0 ? "dlc" : "pack") + std::to_string(i) + ".arch04";
    // EXPECT rather than ASSERT: returning from here would destroy threads not yet joined, which
    // ends the process.
    EXPECT_NE(MountHere(name), nullptr);
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
  // The greatest DLC name wins.
  EXPECT_EQ(ReadAndRelease(files.OpenFile("shared\\x.txt")), "contents of dlc9.arch04");
}

TEST_F(FileMgrThreadsTest, StreamsReadOnWhileTheirArchivesAreUnmounted) {
  constexpr int kArchives = 4;
  constexpr int kRounds = 30;
  std::set<std::string> contents;
  for (int i = 0; i < kArchives; ++i) {
    // Compressed and plain, long enough to be read in several pieces.
    tools::ArchiveWriter writer;
    writer.SetStore(i % 2 == 0);
    const std::string text = std::string(300000, static_cast<char>('a' + i)) + std::to_string(i);
    ASSERT_TRUE(writer.AddMember("x.txt", text));
    ASSERT_TRUE(writer.Write(folder.Native("p" + std::to_string(i) + ".arch04")));
    contents.insert(text);
  }
  InvalidatePathCache();

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      std::string bytes;
      while (!done.load()) {
        IStreamIn* stream = files.OpenFile("x.txt");
        // Normal in the gap between one round's unmount and the next round's mount.
        if (stream == nullptr) continue;
        bytes.assign(stream->Size(), '\0');
        for (size_t at = 0; at < bytes.size(); at += 70000) {
          // The text is 300001 bytes long, so this makes four pieces of 70000 and a last one of
          // 20001.
          const size_t piece = std::min<size_t>(70000, bytes.size() - at);
          if (stream->Read(bytes.data() + at, piece) != 0) ++bad;
        }
        stream->Release();
        if (contents.count(bytes) == 0) ++bad;
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    FileMount* mount = MountHere("p" + std::to_string(round % kArchives) + ".arch04");
    EXPECT_NE(mount, nullptr);
    // Gives the readers a chance to open a stream before its archive goes.
    std::this_thread::yield();
    EXPECT_TRUE(files.Unmount(mount));
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace qv::test
