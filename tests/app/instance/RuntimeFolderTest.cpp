// Where the single-instance lock lives when the program names no folder: the session's runtime
// folder, else a folder of our own under the user's state folder (which no other user can make
// first), and a shared temporary folder only for a user without a usable home.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/app/instance/RuntimeFolder.h"
#include "engine/app/instance/SingleInstance.h"
#include "gtest/gtest.h"

namespace qv {
namespace {

// Sets the three variables the default folder depends on, and puts them back afterwards.
class ScopedFolderEnvironment {
 public:
  ScopedFolderEnvironment(const char* runtime, const char* state, const char* home) {
    Set("XDG_RUNTIME_DIR", runtime);
    Set("XDG_STATE_HOME", state);
    Set("HOME", home);
  }
  ~ScopedFolderEnvironment() {
    for (const Saved& saved : saved_) {
      if (saved.present) {
        setenv(saved.name, saved.value.c_str(), 1);
      } else {
        unsetenv(saved.name);
      }
    }
  }

 private:
  struct Saved {
    const char* name = nullptr;
    bool present = false;
    std::string value;
  };

  void Set(const char* name, const char* value) {
    Saved& saved = saved_[count_++];
    saved.name = name;
    const char* old = getenv(name);
    saved.present = old != nullptr;
    saved.value = old != nullptr ? old : "";
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

  Saved saved_[3];
  int count_ = 0;
};

class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(mkdir((root_ + "/home").c_str(), 0700), 0);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // "@" at the start of a path stands for this test's folder.
  std::string Expand(const char* path) const {
    if (path == nullptr) return {};
    return path[0] == '@' ? root_ + (path + 1) : std::string(path);
  }

  std::string root_;
};

TEST_F(RuntimeFolderTest, WithoutARuntimeFolderTheLockGoesUnderTheUsersStateFolder) {
  struct Case {
    const char* what;
    const char* runtime;  // XDG_RUNTIME_DIR (null: unset)
    const char* state;    // XDG_STATE_HOME
    const char* home;     // HOME
    const char* expected;
  };
  const Case cases[] = {
      {"the state folder", nullptr, "@/state", "@/home", "@/state/quorvane"},
      {"the home's state folder", nullptr, nullptr, "@/home", "@/home/.local/state/quorvane"},
      {"a relative state folder is no state folder", nullptr, "state", "@/home",
       "@/home/.local/state/quorvane"},
      {"a relative runtime folder is no runtime folder", "run", "@/state", "@/home", "@/state/quorvane"},
      {"a runtime folder comes first", "@/home", "@/state", "@/home", "@/home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string runtime = Expand(c.runtime);
    const std::string state = Expand(c.state);
    const std::string home = Expand(c.home);
    ScopedFolderEnvironment environment(c.runtime ? runtime.c_str() : nullptr,
                                        c.state ? state.c_str() : nullptr, home.c_str());
    const std::string expected = Expand(c.expected);

    char folder[256] = {};
    char error[320] = {};
    ASSERT_TRUE(ResolveRuntimeFolder(nullptr, folder, sizeof folder, error, sizeof error)) << error;
    EXPECT_EQ(std::string(folder), expected);
    struct stat info {};
    ASSERT_EQ(lstat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());

    {
      CSingleInstanceGuard guard;
      EXPECT_EQ(guard.Acquire(), SingleInstanceResult::kFirstInstance) << guard.GetError();
      EXPECT_TRUE(std::filesystem::is_regular_file(expected + "/" + CSingleInstanceGuard::kLockFileName));
    }
    std::filesystem::remove_all(root_ + "/state");
    std::filesystem::remove_all(root_ + "/home/.local");
  }
}

TEST_F(RuntimeFolderTest, AStateFolderOpenToOthersIsRefusedRatherThanReplaced) {
  const std::string state = root_ + "/state";
  ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((state + "/quorvane").c_str(), 0700), 0);
  ASSERT_EQ(chmod((state + "/quorvane").c_str(), 0777), 0);
  const std::string home = root_ + "/home";
  ScopedFolderEnvironment environment(nullptr, state.c_str(), home.c_str());

  char folder[256] = {};
  char error[320] = {};
  EXPECT_FALSE(ResolveRuntimeFolder(nullptr, folder, sizeof folder, error, sizeof error));
  EXPECT_NE(std::string(error).find(state + "/quorvane"), std::string::npos) << error;
  CSingleInstanceGuard guard;
  EXPECT_EQ(guard.Acquire(), SingleInstanceResult::kUnguarded);
}

TEST_F(RuntimeFolderTest, AUserWithoutAUsableHomeFallsBackToTheTemporaryFolder) {
  // A home that is a file: nothing can be made under it.
  const std::string home = root_ + "/not-a-folder";
  const int fd = open(home.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  ScopedFolderEnvironment environment(nullptr, nullptr, home.c_str());

  char folder[256] = {};
  char error[320] = {};
  const std::string fallback = "/tmp/quorvane-" + std::to_string(geteuid());
  // The shared folder is this machine's: it may already exist, even unsafely, and then the
  // answer is a refusal that names it.
  if (ResolveRuntimeFolder(nullptr, folder, sizeof folder, error, sizeof error)) {
    EXPECT_EQ(std::string(folder), fallback);
  } else {
    EXPECT_NE(std::string(error).find(fallback), std::string::npos) << error;
  }
  EXPECT_FALSE(std::filesystem::exists(home + "/.local"));
}

}  // namespace
}  // namespace qv
