/*
 * Checks how a command line is read from a text file: the text is split into arguments, and a path
 * that yields no text leaves an empty list and still returns true. The fixture gives each test a
 * temporary folder and one argument object. SetUp has to create the folder before WriteFile can
 * put args.txt into it, and the tests then pass that path to ParseFile.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/core/cmdline/CommandLineArgs.h"

namespace qv {
namespace {

class CommandLineFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_cmdline_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the file has to go first.
    std::remove(FilePath().c_str());
    rmdir(folder_.c_str());
  }

  std::string FilePath() const { return folder_ + "/args.txt"; }

  void WriteFile(const std::string& contents) {
    std::ofstream out(FilePath(), std::ios::binary);
    out << contents;
  }

  std::string folder_;
  ICommandLineArgsCommonImp args_;
};

TEST_F(CommandLineFileTest, ParsesTheWholeFile) {
  // Tab and CR LF separate arguments just as a space does. The six are -arch, my content.arch04,
  // -caption, Title, +exec and autoexec.cfg, so the last has index 5.
  WriteFile("-arch \"my content.arch04\"\n-caption\tTitle\r\n+exec autoexec.cfg");
  ASSERT_TRUE(args_.ParseFile(FilePath().c_str()));
  ASSERT_EQ(args_.GetCount(), 6);
  EXPECT_STREQ(args_.GetValue("arch"), "my content.arch04");
  EXPECT_STREQ(args_.GetValue("caption"), "Title");
  EXPECT_STREQ(args_.GetArg(5), "autoexec.cfg");
}

TEST_F(CommandLineFileTest, TextEndsAtTheFirstNul) {
  // The explicit length 9 keeps the NUL and the four characters after it; without it the string
  // would end at "-a b".
  WriteFile(std::string("-a b\0-c d", 9));
  ASSERT_TRUE(args_.ParseFile(FilePath().c_str()));
  EXPECT_EQ(args_.GetCount(), 2);
  EXPECT_EQ(args_.GetValue("c"), nullptr);
}

TEST_F(CommandLineFileTest, UnreadableFilesLeaveNoArgumentsAndStillSucceed) {
  WriteFile("");
  for (const std::string& path : {folder_ + "/missing.txt", folder_, std::string(), FilePath()}) {
    SCOPED_TRACE(path);
    // Puts two arguments in the list each round, so a count of 0 proves that ParseFile cleared
    // them.
    ASSERT_TRUE(args_.Parse("left over"));
    EXPECT_TRUE(args_.ParseFile(path.c_str()));
    EXPECT_EQ(args_.GetCount(), 0);
  }
  ASSERT_TRUE(args_.Parse("left over"));
  EXPECT_TRUE(args_.ParseFile(nullptr));
  EXPECT_EQ(args_.GetCount(), 0);
}

}  // namespace
}  // namespace qv
