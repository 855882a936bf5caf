// The token file: its text, the modes it is written with and the files a client refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include "engine/online/local/daemon/protocol/DaemonTokenFile.h"

namespace qv {
namespace {

// Exercises the file that hands the daemon's port and token to its clients, from both ends:
// WriteDaemonTokenFile as the daemon and ReadDaemonTokenFile as the client. The fixture gives each
// test its own temporary directory, and tests put unsuitable things at the token's path to see
// both ends refuse them. The last two tests need no file: they check the text form and the token
// comparison in memory.
class DaemonTokenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/qv-token-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/token";
  }
  // unlink may find nothing, which does no harm. rmdir removes only an empty directory, so a test
  // that makes further files has to delete them itself.
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  void WriteRaw(const std::string& text, mode_t mode) {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // mode changes. The mode is set by chmod because the umask would trim one given at creation.
    std::ofstream(path_) << text;
    chmod(path_.c_str(), mode);
  }
  std::string dir_;
  std::string path_;
};

DaemonToken SampleToken() {
  DaemonToken token;
  token.port = 40123;
  // A fixed pattern (1, 8, 15 and so on) so that two calls give equal tokens and tests can compare
  // against it.
  for (uint32_t i = 0; i < kTokenBytes; ++i) token.token[i] = static_cast<uint8_t>(i * 7 + 1);
  return token;
}

TEST_F(DaemonTokenFileTest, WrittenPrivateAndReadBack) {
  const DaemonToken token = SampleToken();
  std::string error;
  ASSERT_TRUE(WriteDaemonTokenFile(path_, token, error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  DaemonToken back;
  ASSERT_TRUE(ReadDaemonTokenFile(path_, back, error)) << error;
  EXPECT_EQ(back.port, 40123);
  EXPECT_EQ(back.token, token.token);
}

TEST_F(DaemonTokenFileTest, FilesOpenToOthersAreRefusedBothWays) {
  const std::string text = FormatDaemonToken(SampleToken());
  // 0640 opens the file to its group alone and 0606 to others alone, so a check of just one of the
  // two would fail here.
  for (mode_t mode : {0644, 0640, 0606, 0660}) {
    // The trace prints the mode in decimal: 0644 shows as 420.
    SCOPED_TRACE(mode);
    WriteRaw(text, mode);
    DaemonToken token;
    std::string error;
    EXPECT_FALSE(ReadDaemonTokenFile(path_, token, error));
    EXPECT_NE(error.find("needs 0600"), std::string::npos) << error;
    // The daemon does not take over such a file either, and leaves it as it was.
    EXPECT_FALSE(WriteDaemonTokenFile(path_, SampleToken(), error));
    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode);
    unlink(path_.c_str());
  }
}

TEST_F(DaemonTokenFileTest, StalePrivateFileIsTakenOverAndSymlinksAreNot) {
  // "old" is no valid token text, so the takeover does not depend on what the file holds, and the
  // read below succeeds only if the text was replaced.
  WriteRaw("old", 0600);
  std::string error;
  ASSERT_TRUE(WriteDaemonTokenFile(path_, SampleToken(), error)) << error;
  DaemonToken back;
  EXPECT_TRUE(ReadDaemonTokenFile(path_, back, error)) << error;
  unlink(path_.c_str());

  const std::string target = dir_ + "/target";
  std::ofstream(target) << "x";
  // The target is private, so its mode cannot be the reason for the refusal; the link is.
  chmod(target.c_str(), 0600);
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  EXPECT_FALSE(WriteDaemonTokenFile(path_, SampleToken(), error));
  EXPECT_FALSE(ReadDaemonTokenFile(path_, back, error));
  // TearDown removes the link but knows nothing of the target, which would keep the directory from
  // being removed.
  unlink(target.c_str());
}

// Whoever can make files beside the token file could put a pipe there: opening it for reading or
// writing would wait for the other end forever, so neither side may block on it.
TEST_F(DaemonTokenFileTest, APipeInItsPlaceIsRefusedWithoutWaiting) {
  // The pipe is private as well, which leaves its file type as the ground for refusing it.
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  // Runs the call on its own thread, so one that blocks turns into a failure after 20 seconds
  // instead of hanging the test.
  const auto refusesPromptly = [&](auto call) {
    auto answer = std::async(std::launch::async, call);
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Release the stuck call (a pipe opened for both ends never waits) before failing.
      const int both = open(path_.c_str(), O_RDWR | O_NONBLOCK);
      // The descriptor stays open until the stuck call has returned. The call has to finish in any
      // case, since the destructor of a future from std::async waits for it.
      answer.wait();
      close(both);
      ADD_FAILURE() << "the call waited on the pipe";
      return;
    }
    EXPECT_FALSE(answer.get());
  };
  {
    SCOPED_TRACE("daemon");
    refusesPromptly([&] {
      std::string error;
      return WriteDaemonTokenFile(path_, SampleToken(), error);
    });
  }
  {
    SCOPED_TRACE("client");
    refusesPromptly([&] {
      DaemonToken token;
      std::string error;
      return ReadDaemonTokenFile(path_, token, error);
    });
  }
}

TEST(DaemonTokenText, ParserTakesOnlyTheExactShape) {
  const std::string good = FormatDaemonToken(SampleToken());
  DaemonToken token;
  std::string error;
  ASSERT_TRUE(ParseDaemonToken(good, token, error));
  EXPECT_EQ(token.port, 40123);

  const std::string hex(64, 'a');
  // Covers port 0, a port beyond 16 bits, a leading zero, six digits, a token two digits short or
  // long, upper-case hex, a missing last newline and another format number.
  const std::string bad[] = {
      "",
      "qv-onlined 1\nport 0\ntoken " + hex + "\n",
      "qv-onlined 1\nport 65536\ntoken " + hex + "\n",
      "qv-onlined 1\nport 080\ntoken " + hex + "\n",
      "qv-onlined 1\nport 123456\ntoken " + hex + "\n",
      "qv-onlined 1\nport 80\ntoken " + hex.substr(2) + "\n",
      "qv-onlined 1\nport 80\ntoken " + hex + "00\n",
      "qv-onlined 1\nport 80\ntoken " + std::string(64, 'A') + "\n",
      "qv-onlined 1\nport 80\ntoken " + hex,
      "qv-onlined 2\nport 80\ntoken " + hex + "\n",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    // Filled beforehand, so the unchanged port shows that a refused text leaves the caller's token
    // alone.
    DaemonToken untouched = SampleToken();
    EXPECT_FALSE(ParseDaemonToken(text, untouched, error));
    EXPECT_EQ(untouched.port, 40123);
  }
}

TEST(DaemonTokenText, SameTokenComparesEveryByte) {
  DaemonToken a = SampleToken();
  DaemonToken b = a;
  EXPECT_TRUE(SameToken(a.token.data(), b.token.data(), kTokenBytes));
  for (uint32_t i : {0u, kTokenBytes / 2, kTokenBytes - 1}) {
    // Starts again from an equal copy, so exactly one byte differs in each round: the first, the
    // middle or the last.
    b = a;
    b.token[i] ^= 0x80;
    EXPECT_FALSE(SameToken(a.token.data(), b.token.data(), kTokenBytes)) << i;
  }
  DaemonToken fresh;
  std::string error;
  ASSERT_TRUE(MakeDaemonToken(fresh, error));
  EXPECT_FALSE(SameToken(fresh.token.data(), DaemonToken{}.token.data(), kTokenBytes));
}

}  // namespace
}  // namespace qv
