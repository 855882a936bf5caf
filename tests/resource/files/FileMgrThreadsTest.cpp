// Lookups on other threads while the main thread mounts: every lookup sees a whole mount list,
// and every stream it gets reads one archive's member whole.

#include <atomic>
#include <set>
#include <thread>

#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

class FileMgrThreadsTest : public FilesTest {};

TEST_F(FileMgrThreadsTest, LookupsRunWhileArchivesAreMounted) {
  constexpr int kArchives = 24;
  std::set<std::string> contents = {"<null>"};
  for (int i = 0; i < kArchives; ++i) {
    const std::string name = (i % 3 == 0 ? "dlc" : "pack") + std::to_string(i) + ".arch04";
    const std::string text = "contents of " + name;
    MakeArchive(name, {{"shared\\x.txt", text}, {"own\\" + name + ".txt", text}});
    contents.insert(text);
  }
  folder.WriteFile("loose/shared/y.txt", "loose");
  ASSERT_NE(MountHere("loose"), nullptr);

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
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
    EXPECT_NE(MountHere(name), nullptr);
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
  // The greatest DLC name wins.
  EXPECT_EQ(ReadAndRelease(files.OpenFile("shared\\x.txt")), "contents of dlc9.arch04");
}

}  // namespace
}  // namespace qv::test
