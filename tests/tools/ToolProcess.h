// Runs one of the qv-* tools as a user would, with stdout and stderr captured apart.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/core/platform/PlatformTestSupport.h"

extern char** environ;

namespace qv::test {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The outputs go to files in folder, read back after the tool has exited.
inline ToolRun RunTool(const char* tool, std::vector<std::string> args, TempTestFolder& folder) {
  args.insert(args.begin(), tool);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string outPath = folder.Native("tool.out");
  const std::string errPath = folder.Native("tool.err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ToolRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, tool, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << tool;
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = folder.ReadFile("tool.out");
  run.err = folder.ReadFile("tool.err");
  return run;
}

}  // namespace qv::test
