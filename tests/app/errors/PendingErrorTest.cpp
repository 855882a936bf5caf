/*
 * Checks the last stretch of a fatal error: a text is posted, a quit is requested if the
 * application is running, and at shutdown the text is shown and decides the exit code. The pending
 * text, the running flag, the quit hook and the message sink are shared by the process, so the
 * fixture resets the first three around each test and the sink is replaced only within a scope.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/app/errors/EngineErrors.h"

namespace qv {
namespace {

// The hook receives nothing but the exit code, so what it records has to live outside the fixture.
std::vector<int> gQuitRequests;

void RecordQuit(int exitCode) { gQuitRequests.push_back(exitCode); }

// Leaves the process-wide error state as the program entry finds it.
class PendingErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPendingError();
    SetAppRunning(false);
    // The hook that was installed before is kept so that TearDown can put it back.
    previousHook_ = SetQuitRequestHook(&RecordQuit);
    gQuitRequests.clear();
  }
  void TearDown() override {
    SetQuitRequestHook(previousHook_);
    SetAppRunning(false);
    ClearPendingError();
  }

  QuitRequestHook previousHook_ = nullptr;
};

TEST_F(PendingErrorTest, QuitIsRequestedOnlyWhileRunning) {
  PostQuitWithError("before start");
  EXPECT_TRUE(gQuitRequests.empty());
  EXPECT_EQ(GetPendingError(), "before start");

  SetAppRunning(true);
  PostQuitWithError("Memory Allocation Failure");
  PostQuitWithError(nullptr);  // the window going away clears the text but still quits
  // Both requests carry 0, even the one posted with a text; the failure code comes from
  // ExitCodeForShutdown instead.
  EXPECT_EQ(gQuitRequests, (std::vector<int>{0, 0}));
  EXPECT_FALSE(HasPendingError());

  SetAppRunning(false);
  PostQuitWithError("after shutdown");
  EXPECT_EQ(gQuitRequests.size(), 2u);
  EXPECT_EQ(GetPendingError(), "after shutdown");

  SetQuitRequestHook(nullptr);  // no hook installed: only the text is kept
  SetAppRunning(true);
  PostQuitWithError("no hook");
  EXPECT_EQ(GetPendingError(), "no hook");
}

TEST_F(PendingErrorTest, LastTextWinsAndEmptyClears) {
  PostQuitWithError("first");
  PostQuitWithError("second");
  EXPECT_EQ(GetPendingError(), "second");
  PostQuitWithError("");
  EXPECT_FALSE(HasPendingError());
  EXPECT_EQ(GetPendingError(), "");
  PostQuitWithError("third");
  PostQuitWithError(nullptr);
  EXPECT_FALSE(HasPendingError());
}

// The 500 units include the terminator, which leaves 499 for text. With 498 letters and a pair the
// total would be 500, so the pair goes and 498 remain.
TEST_F(PendingErrorTest, TextIsKeptInFiveHundredUnits) {
  const std::string longText(600, 'a');
  PostQuitWithError(longText.c_str());
  EXPECT_EQ(GetPendingError(), std::string(499, 'a'));

  // A surrogate pair that would end past unit 499 is left out whole.
  const std::string pairs = std::string(498, 'b') + "\xF0\x9F\x98\x80";
  PostQuitWithError(pairs.c_str());
  EXPECT_EQ(GetPendingError(), std::string(498, 'b'));

  std::string threeByte;
  for (int i = 0; i < 600; ++i) threeByte += "\xE2\x82\xAC";
  PostQuitWithError(threeByte.c_str());
  // Each of these characters is three bytes but one unit, so 499 of them, 1497 bytes, are kept.
  EXPECT_EQ(GetPendingError(), threeByte.substr(0, 499 * 3));

  // \xC3 opens a two-byte sequence that the space does not continue; only that byte is replaced,
  // and the space stays.
  PostQuitWithError("bad \xC3 byte");
  EXPECT_EQ(GetPendingError(), "bad \xEF\xBF\xBD byte");
}

TEST_F(PendingErrorTest, ExitCodeIsNonZeroWithAPendingError) {
  EXPECT_EQ(ExitCodeForShutdown(), 0);
  EXPECT_EQ(ExitCodeForShutdown(3), 3);
  PostQuitWithError("fatal");
  EXPECT_EQ(ExitCodeForShutdown(), kFatalErrorExitCode);
  EXPECT_NE(kFatalErrorExitCode, 0);
  // A nonzero code from the caller wins over the fatal one; a pending error replaces only the
  // default 0.
  EXPECT_EQ(ExitCodeForShutdown(3), 3);
  PostQuitWithError(nullptr);
  EXPECT_EQ(ExitCodeForShutdown(), 0);
}

TEST_F(PendingErrorTest, FormattedStartUpErrorBecomesThePendingText) {
  std::string text;
  EXPECT_EQ(FormatEngineErrorFromText("[ErrorMsg]\nMISSINGSHELLDLL=No %1\n", 29, {"Game.so"}, text), 0);
  PostQuitWithError(text.c_str());
  // The sink's callback writes to this list by reference, so the list is declared first and
  // outlives the sink. Its entries are strings, which copy the views they are built from.
  std::vector<std::pair<std::string, std::string>> shown;
  ScopedErrorMessageSink sink(
      [&shown](std::string_view caption, std::string_view message) { shown.emplace_back(caption, message); });
  EXPECT_TRUE(ShowFinalError("Quorvane"));
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"Quorvane", "No Game.so"}}));
  EXPECT_EQ(ExitCodeForShutdown(), kFatalErrorExitCode);
}

TEST_F(PendingErrorTest, ShowFinalErrorOnlyWithAPendingError) {
  std::vector<std::pair<std::string, std::string>> shown;
  {
    ScopedErrorMessageSink sink([&shown](std::string_view caption, std::string_view message) {
      shown.emplace_back(caption, message);
    });
    EXPECT_FALSE(ShowFinalError("Quorvane"));
    EXPECT_TRUE(shown.empty());
    ShowErrorMessage("Error", "Error processing command line.");
    // Null arguments reach the sink as empty strings, and messages shown this way need no pending
    // error.
    ShowErrorMessage(nullptr, nullptr);
  }
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                       {"Error", "Error processing command line."}, {"", ""}}));

  // The sink is back to the default: it writes to stderr and, headless, opens no message box.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  PostQuitWithError(MissingExportErrorText("CreateClientShell").c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(ShowFinalError("Quorvane"));
  // The default sink writes the caption, a colon and a space, the text and a line end.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Quorvane: Game module does not support the function 'CreateClientShell'\n");
}

}  // namespace
}  // namespace qv
