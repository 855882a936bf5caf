// Shared state of the platform layer used from several threads at once: the listing cache (read
// by every lookup, refreshed by writes) and the read-buffer pool of the file objects.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

TEST(PlatformThreadsTest, LookupsReadsAndWritesRunTogether) {
  test::TempTestFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string contents(6000, 'q');
  folder.WriteFile("Shared/Data.BIN", contents);
  const std::string shared = folder.Engine("shared\\data.bin");

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        CArchiveFile file;
        char bytes[100] = {};
        if (!file.Open(shared.c_str()) || !file.Read(bytes, sizeof(bytes)) || bytes[99] != 'q') ++failures;
        // Each thread creates and deletes its own files in the shared folder.
        const std::string own = folder.Engine("Shared\\T" + std::to_string(t) + "_" + std::to_string(i));
        CArchiveFile out;
        if (!out.OpenMode(own.c_str(), 0, CArchiveFile::kModeWriteCreateAlways)) ++failures;
        out.Close();
        if (!IsPlainFile(own.c_str()) || !PlatformDeleteFile(own.c_str())) ++failures;
        if (i % 50 == 0) InvalidatePathCache();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace qv
