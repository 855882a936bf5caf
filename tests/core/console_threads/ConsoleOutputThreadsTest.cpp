/*
 * Runs four threads that write numbered lines, the even ones through the repository's Print and
 * the odd ones straight into an attached CConsoleOutput. After the join and the detach, the text
 * left is split at newlines and checked piece by piece.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/console/ConsoleOutput.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

// Threads print through the console and into the buffer at once; every line arrives whole.
TEST(ConsoleOutput, ManyThreadsPrintAtOnce) {
  CConsoleOutput output;
  output.AttachToConsole();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&output, t] {
      for (int i = 0; i < 200; ++i) {
        if (t % 2 == 0) {
          GetConsoleRepository().Print(0xffffffffu, 0, "line-%d-%d", t, i);
        } else {
          output.Printf(1, "line-%d-%d", t, i);
        }
        if (i % 50 == 0) output.Text();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  output.DetachFromConsole();

  const std::string text = output.Text();
  ASSERT_FALSE(text.empty());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // rfind with position 0 can match only at index 0, so this tests the prefix; the numbers after
    // it are not compared.
    EXPECT_EQ(line.rfind("line-", 0), 0u) << line;
    start = end + 1;
  }
}

}  // namespace
}  // namespace qv
