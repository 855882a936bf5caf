// Console variables and the repository with other threads reading values and printing while
// the main thread executes commands and changes registrations.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/console/ConsoleVars.h"
#include "modules/console/ConsoleOutputCapture.h"

namespace qv {
namespace {

constexpr int kRounds = 20000;

TEST(ConsoleThreads, StringSnapshotsStayIntactWhileTheMainThreadReassigns) {
  // Texts of different lengths, so a torn or freed read shows as a wrong length or content.
  const std::string values[] = {std::string(3, 'a'), std::string(200, 'b'), std::string(40, 'c')};
  CConsoleVarString var("Test.Threaded.Text", values[0].c_str(), "");
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};

  auto reader = [&] {
    while (!done.load(std::memory_order_acquire)) {
      // The snapshot is read twice, once into `first` and again after the comparisons, so a
      // reassignment in between shows up if it reaches text that is still held.
      CConsoleStringRef snapshot = var.Snapshot();
      std::string first = snapshot.Get();
      bool known = false;
      for (const std::string& value : values) known = known || first == value;
      // Held while the main thread moves on: the text must not change under the holder.
      if (!known || std::strcmp(snapshot.Get(), first.c_str()) != 0) bad.fetch_add(1);
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  };
  std::thread readers[] = {std::thread(reader), std::thread(reader)};

  for (int i = 0; i < kRounds; ++i) {
    const char* arg = values[i % 3].c_str();
    // The name is given in lower case although the variable was created as "Test.Threaded.Text",
    // so each round also relies on a lookup that ignores case.
    ASSERT_TRUE(GetConsoleRepository().Execute("test.threaded.text", 1, &arg));
  }
  done.store(true, std::memory_order_release);
  for (std::thread& thread : readers) thread.join();
  EXPECT_EQ(bad.load(), 0);
  // Without a single read the check on `bad` would pass with nothing tested.
  EXPECT_GT(reads.load(), 0);
  // The last round is i = 19999, and 19999 % 3 = 1, so the text of 200 'b' must remain.
  EXPECT_STREQ(var.Get(), values[(kRounds - 1) % 3].c_str());
}

TEST(ConsoleThreads, ScalarReadsWhileTheMainThreadExecutes) {
  CConsoleVarInt number("Test.Threaded.Number", 0, "");
  CConsoleVarFloat scale("Test.Threaded.Scale", 0.0f, "");
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done.load(std::memory_order_acquire)) {
      int32_t value = number.Get();
      float f = scale.Get();
      // Both variables start at 0 and are given only 0 to 999, so a value outside that range was
      // never written.
      if (value < 0 || value >= 1000 || f < 0.0f || f >= 1000.0f) bad.fetch_add(1);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    // `arg` points into this string, so it has to live until both Execute calls have returned.
    std::string text = std::to_string(i % 1000);
    const char* arg = text.c_str();
    GetConsoleRepository().Execute("Test.Threaded.Number", 1, &arg);
    GetConsoleRepository().Execute("Test.Threaded.Scale", 1, &arg);
  }
  done.store(true, std::memory_order_release);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(ConsoleThreads, PrintsFromOtherThreadsWhileRegistrationsChange) {
  constexpr int kPrintsPerThread = 200;
  CConsoleOutputCapture capture;
  std::atomic<bool> start{false};
  auto printer = [&](int id) {
    while (!start.load(std::memory_order_acquire)) std::this_thread::yield();
    for (int i = 0; i < kPrintsPerThread; ++i) {
      GetConsoleRepository().Print(0xff0000ffu, 0, "thread %d line %d", id, i);
    }
  };
  std::thread printers[] = {std::thread(printer, 1), std::thread(printer, 2)};
  start.store(true, std::memory_order_release);
  for (int i = 0; i < 2000; ++i) {
    // Each pass destroys its variable at the end of the body, and the next one creates the same
    // name again. The flag starts false, so a true Get shows that Execute reached this pass's
    // object and not an earlier one.
    auto var = std::make_unique<CConsoleVarBool>("Test.Threaded.Flag", false, "");
    const char* arg = "1";
    EXPECT_TRUE(GetConsoleRepository().Execute("Test.Threaded.Flag", 1, &arg));
    EXPECT_TRUE(var->Get());
  }
  for (std::thread& thread : printers) thread.join();

  int fromThreads = 0;
  for (const CConsoleOutputCapture::Line& line : capture.Take()) {
    // Colour and prefix together pick out the printers' lines, so other captured output does not
    // count. The total must be exactly 2 * 200 = 400: a lost line and a doubled one both fail.
    if (line.colour == 0xff0000ffu && line.text.rfind("thread ", 0) == 0) ++fromThreads;
  }
  EXPECT_EQ(fromThreads, 2 * kPrintsPerThread);
}

}  // namespace
}  // namespace qv
