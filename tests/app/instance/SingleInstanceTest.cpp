/*
 * Tests the guard that makes one process per runtime folder the first instance, and lets a later
 * start ask that one to raise itself. Guards inside the test process play both roles, raw sockets
 * play strangers, and spawned probe processes play real program starts. A request leaves during
 * the second guard's Acquire but takes effect only when the first guard is polled with a handler
 * set, so the tests set the handler first and poll afterwards. Each test works in its own
 * temporary folder, which keeps locks and sockets of different tests apart.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/instance/SingleInstance.h"
#include "gtest/gtest.h"

extern char** environ;

namespace qv {
namespace {

using Guard = CSingleInstanceGuard;
using Result = SingleInstanceResult;

// A fresh private runtime folder per test.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array. It creates the folder
    // with mode 0700, which matters because Acquire refuses a folder open to others.
    char pattern[] = "/tmp/qv-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // Gives the owner full access again, whatever mode a test left behind, because remove_all
    // needs it to delete the entries.
    chmod(folder_.c_str(), 0700);
    std::filesystem::remove_all(folder_);
  }

  std::string InFolder(const char* name) const { return folder_ + "/" + name; }

  static void CountRaise(void* context) { ++*static_cast<int*>(context); }

  // Polls until a raise arrives or about two seconds pass; the number of raises seen.
  static int PollForRaise(Guard& guard, int& raises) {
    // Stops after the first Poll that raises, so a later duplicate goes uncounted unless the
    // caller polls again. If raises is already above zero, nothing is polled.
    for (int i = 0; i < 400 && raises == 0; ++i) {
      guard.Poll();
      if (raises == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return raises;
  }

  // A raw client of the guard's socket, as any local program could be. Non-blocking, so a full
  // backlog fails at once (-1) instead of hanging the test.
  int ConnectRaw() const {
    // The type has to match the guard's socket or connect fails. SOCK_SEQPACKET keeps message
    // boundaries, so each send arrives as one whole message.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = InFolder(Guard::kSocketFileName);
    // The address is zeroed and one byte is held back, so the path stays terminated even if it had
    // to be cut.
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  std::string folder_;
};

// Only a null value counts as absent; an empty or unreadable one is present with zeros. Numbers
// beyond 32 bits are clamped: 99999999999 gives INT32_MAX.
TEST(ToolControlTest, ReadsTheTwoNumbersOfTheSwitchValue) {
  struct Case {
    const char* value;
    bool present;
    int32_t first, second;
  } cases[] = {
      {nullptr, false, 0, 0},  // switch absent
      {"", true, 0, 0},        // switch without a value
      {"1 0", true, 1, 0},       {"1", true, 1, 0},
      {"  2\t7", true, 2, 7},    {"-3 +4", true, -3, 4},
      {"-windowed", true, 0, 0},  // the next switch taken as the value
      {"5x 6", true, 5, 0},       // "%d %d" stops at the first mismatch
      {"x 6", true, 0, 0},       {"99999999999 -99999999999", true, INT32_MAX, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    ToolControl tool = ParseToolControl(c.value);
    EXPECT_EQ(tool.present, c.present);
    EXPECT_EQ(tool.first, c.first);
    EXPECT_EQ(tool.second, c.second);
  }
}

TEST_F(SingleInstanceTest, SecondGuardIsRefusedAndRaisesTheFirst) {
  int raises = 0;
  {
    Guard first;
    ASSERT_EQ(first.Acquire(folder_.c_str()), Result::kFirstInstance) << first.GetError();
    EXPECT_EQ(first.Poll(), 0);
    first.SetRaiseHandler(&CountRaise, &raises);

    Guard second;
    EXPECT_EQ(second.Acquire(folder_.c_str()), Result::kAnotherInstance);
    EXPECT_TRUE(second.RaiseSent());
    EXPECT_EQ(PollForRaise(first, raises), 1);
    // One request must raise once, so a further Poll finds nothing.
    EXPECT_EQ(first.Poll(), 0);
  }
  // The first one is gone: the lock is free and its socket removed.
  EXPECT_FALSE(std::filesystem::exists(InFolder(Guard::kSocketFileName)));
  Guard next;
  EXPECT_EQ(next.Acquire(folder_.c_str()), Result::kFirstInstance);
}

TEST_F(SingleInstanceTest, RequestsBeforeTheHandlerExistAreDropped) {
  Guard first;
  ASSERT_EQ(first.Acquire(folder_.c_str()), Result::kFirstInstance);
  Guard second;
  EXPECT_EQ(second.Acquire(folder_.c_str()), Result::kAnotherInstance);
  // These polls use up the request while no handler is set. The polls after SetRaiseHandler then
  // show that it was dropped and not kept for later.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(first.Poll(), 0);
  int raises = 0;
  first.SetRaiseHandler(&CountRaise, &raises);
  for (int i = 0; i < 20; ++i) first.Poll();
  EXPECT_EQ(raises, 0);
}

TEST_F(SingleInstanceTest, IgnoresAnythingButRaiseAndNeverBlocks) {
  Guard first;
  ASSERT_EQ(first.Acquire(folder_.c_str()), Result::kFirstInstance);
  int raises = 0;
  first.SetRaiseHandler(&CountRaise, &raises);

  // 4005 bytes that begin with the valid word, so a reader that cut the message and compared only
  // its start would be fooled.
  const std::string oversized = "raise" + std::string(4000, 'x');
  // The explicit length 6 keeps the trailing zero byte; without it the string would end there and
  // be a valid "raise". The empty message arrives as a read of 0 bytes, just as a closed
  // connection does.
  const std::vector<std::string> junk = {"rais",    "RAISE", "raise\n", "raisex", std::string("raise\0", 6),
                                         oversized, ""};
  std::vector<int> peers;
  for (const std::string& message : junk) {
    int fd = ConnectRaw();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    peers.push_back(fd);
    first.Poll();  // keeps the backlog short
  }
  // Silent peers, more than the guard keeps waiting: Poll must come back at once anyway.
  for (int i = 0; i < Guard::kMaxPendingPeers + 2; ++i) {
    // A failed connect is expected here once the backlog is full, so it is skipped and not
    // asserted.
    int fd = ConnectRaw();
    if (fd >= 0) peers.push_back(fd);
  }
  for (int i = 0; i < 50; ++i) {
    auto start = std::chrono::steady_clock::now();
    first.Poll();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  }
  EXPECT_EQ(raises, 0);
  for (int fd : peers) close(fd);

  // After the junk a real request still gets through.
  Guard second;
  EXPECT_EQ(second.Acquire(folder_.c_str()), Result::kAnotherInstance);
  EXPECT_EQ(PollForRaise(first, raises), 1);
}

TEST_F(SingleInstanceTest, ASilentPeerIsDroppedAfterTheTimeout) {
  Guard first;
  ASSERT_EQ(first.Acquire(folder_.c_str()), Result::kFirstInstance);
  int fd = ConnectRaw();
  ASSERT_GE(fd, 0);
  char byte;
  // recv gives -1 while the connection is open and silent, and 0 once the guard has closed it.
  // Starting at -1 lets the loop run.
  ssize_t got = -1;
  for (int i = 0; i < 1000 && got != 0; ++i) {  // up to ~5 s, twice the timeout
    first.Poll();
    got = recv(fd, &byte, 1, MSG_DONTWAIT);
    if (got != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(got, 0) << "the guard still holds the silent connection";
  close(fd);
}

TEST_F(SingleInstanceTest, RequestsFromAnotherUserAreIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Guard first;
  ASSERT_EQ(first.Acquire(folder_.c_str()), Result::kFirstInstance);
  int raises = 0;
  first.SetRaiseHandler(&CountRaise, &raises);
  // Open the way for the other user, as a careless setup might.
  chmod(folder_.c_str(), 0755);
  // On Linux, connecting needs write permission on the socket file. Without both chmod calls the
  // child would fail at connect and the guard's own check of the sender would go untested. They
  // come after Acquire, which would refuse an open folder.
  chmod(InFolder(Guard::kSocketFileName).c_str(), 0777);

  std::string path = InFolder(Guard::kSocketFileName);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. The child
    // leaves through _exit so that it never runs the fixture's TearDown, and each failing step has
    // its own code.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(11);
    if (send(fd, "raise", 5, MSG_NOSIGNAL) != 5) _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not send";
  // The child has already ended, so its message is waiting in the socket before the first of these
  // polls.
  for (int i = 0; i < 50; ++i) first.Poll();
  EXPECT_EQ(raises, 0);
}

TEST_F(SingleInstanceTest, RefusesUnsafeRuntimeFoldersAndLockFiles) {
  struct Case {
    const char* name;
    // An ASSERT that fails in here leaves only the lambda; the case itself still runs on.
    void (*prepare)(const std::string& folder, const std::string& lockPath);
    bool useSubfolder;
  } cases[] = {
      {"lock file is a symlink",
       [](const std::string& folder, const std::string& lockPath) {
         // The link's target does not exist. Opening the lock file through the link with creation
         // would make "elsewhere" appear, which the loop checks for.
         ASSERT_EQ(symlink((folder + "/elsewhere").c_str(), lockPath.c_str()), 0);
       },
       false},
      {"lock file is a fifo",
       [](const std::string&, const std::string& lockPath) { ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0); },
       false},
      {"lock file is a folder",
       [](const std::string&, const std::string& lockPath) { ASSERT_EQ(mkdir(lockPath.c_str(), 0700), 0); },
       false},
      {"folder open to others",
       [](const std::string& folder, const std::string&) { ASSERT_EQ(mkdir(folder.c_str(), 0755), 0); },
       true},
      {"folder missing", [](const std::string&, const std::string&) {}, true},
      {"folder is a file",
       [](const std::string& folder, const std::string&) {
         int fd = open(folder.c_str(), O_CREAT | O_WRONLY, 0600);
         ASSERT_GE(fd, 0);
         close(fd);
       },
       true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index keeps the subfolders apart: the last three cases get sub3, sub4 and sub5, and sub4
    // is never created.
    std::string folder = c.useSubfolder ? folder_ + "/sub" + std::to_string(index) : folder_;
    std::string lockPath = InFolder(Guard::kLockFileName);
    // Clears what the previous case put there; for a symlink this removes the link itself.
    std::filesystem::remove(lockPath);
    c.prepare(folder, lockPath);
    ++index;
    Guard guard;
    EXPECT_EQ(guard.Acquire(folder.c_str()), Result::kUnguarded);
    EXPECT_STRNE(guard.GetError(), "");
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/elsewhere"));
    EXPECT_EQ(guard.Poll(), 0);
  }
}

TEST_F(SingleInstanceTest, DefaultFolderIsTheRuntimeDirectory) {
  const char* saved = getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer only
  // tells whether the variable was set, so an unset one is not restored as empty.
  std::string savedValue = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  {
    Guard guard;
    EXPECT_EQ(guard.Acquire(), Result::kFirstInstance) << guard.GetError();
    EXPECT_TRUE(std::filesystem::is_regular_file(InFolder(Guard::kLockFileName)));
    EXPECT_TRUE(std::filesystem::is_socket(InFolder(Guard::kSocketFileName)));
  }
  if (saved) {
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

// Real processes: the probe stands in for the program entry.
class SingleInstanceProcessTest : public SingleInstanceTest {
 protected:
  // Holds the process and the read end of its standard output. WaitExit reaps the one and closes
  // the other, so call it once per child.
  struct Child {
    pid_t pid = -1;
    int out = -1;
  };

  Child Start(int runMs, const char* toolControl = nullptr) {
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made on descriptor
    // 1 does not carry the flag and stays open.
    EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::string ms = std::to_string(runMs);
    std::vector<char*> argv = {const_cast<char*>(QV_INSTANCE_PROBE), folder_.data(), ms.data()};
    if (toolControl) argv.push_back(const_cast<char*>(toolControl));
    argv.push_back(nullptr);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, QV_INSTANCE_PROBE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a probe that exits without printing ends the stream, so
    // WaitRunning returns false at once instead of waiting out its limit.
    close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
  }

  // True once the child printed "running" (within five seconds).
  static bool WaitRunning(const Child& child) {
    pollfd p{child.out, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return false;
    char text[16] = {};
    return read(child.out, text, sizeof(text) - 1) > 0 && strncmp(text, "running", 7) == 0;
  }

  // The exit code, or -1 when the child did not end by itself within ten seconds.
  static int WaitExit(Child& child) {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
      if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
        close(child.out);
        // A death by signal maps above the probe's own exit codes: SIGKILL gives 128 + 9 = 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child.pid, SIGKILL);
    // Blocks until the killed child is reaped, so no zombie remains.
    waitpid(child.pid, &status, 0);
    close(child.out);
    return -1;
  }
};

TEST_F(SingleInstanceProcessTest, SecondProcessRaisesTheFirstAndExitsZero) {
  Guard first;
  ASSERT_EQ(first.Acquire(folder_.c_str()), Result::kFirstInstance);
  int raises = 0;
  first.SetRaiseHandler(&CountRaise, &raises);
  Child second = Start(5000);
  // The first guard is polled only after the probe has exited, so the request must outlive its
  // sender.
  EXPECT_EQ(WaitExit(second), 0);
  EXPECT_EQ(PollForRaise(first, raises), 1);
}

TEST_F(SingleInstanceProcessTest, FirstProcessIsRaisedByASecondStart) {
  Child first = Start(8000);
  // The probe prints only after it holds the lock and has set its handler. A request sent earlier
  // could find no first instance or be dropped.
  ASSERT_TRUE(WaitRunning(first));
  Guard second;
  EXPECT_EQ(second.Acquire(folder_.c_str()), Result::kAnotherInstance);
  EXPECT_TRUE(second.RaiseSent());
  EXPECT_EQ(WaitExit(first), 42);
}

TEST_F(SingleInstanceProcessTest, UnderToolControlBothRun) {
  Guard first;
  ASSERT_EQ(first.Acquire(folder_.c_str()), Result::kFirstInstance);
  int raises = 0;
  first.SetRaiseHandler(&CountRaise, &raises);
  // With a tool-control value the probe skips Acquire, sends no request and polls an idle guard
  // for 100 / 5 = 20 rounds, then exits with 4.
  Child tool = Start(100, "1 0");
  EXPECT_TRUE(WaitRunning(tool));
  EXPECT_EQ(WaitExit(tool), 4);
  for (int i = 0; i < 20; ++i) first.Poll();
  EXPECT_EQ(raises, 0);
}

TEST_F(SingleInstanceProcessTest, ACrashedFirstLeavesNoStaleLock) {
  Child first = Start(8000);
  ASSERT_TRUE(WaitRunning(first));
  // SIGKILL runs no destructor, so the socket file stays while the lock goes with the process.
  kill(first.pid, SIGKILL);
  EXPECT_EQ(WaitExit(first), 128 + SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(InFolder(Guard::kSocketFileName)));  // left behind

  Guard next;
  ASSERT_EQ(next.Acquire(folder_.c_str()), Result::kFirstInstance);
  int raises = 0;
  next.SetRaiseHandler(&CountRaise, &raises);
  Guard another;
  EXPECT_EQ(another.Acquire(folder_.c_str()), Result::kAnotherInstance);
  // Shows that the new first instance listens on a working socket of its own in place of the
  // leftover file.
  EXPECT_EQ(PollForRaise(next, raises), 1);
}

}  // namespace
}  // namespace qv
