// The environment for an engine process a test starts: headless (SDL's dummy video and audio
// drivers, no display), with HOME and XDG_RUNTIME_DIR in the test's own folder so its user files,
// single-instance lock and settings stay apart from the machine's and from other tests. Every
// other XDG_ variable is left out too, so the user's folders follow HOME.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace qv::test {

inline std::vector<std::string> HeadlessEnvironment(const std::filesystem::path& folder) {
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder.string(), "HOME=" + folder.string(),
                                  "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 || entry.rfind("XDG_", 0) == 0 ||
        entry.rfind("HOME=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  return env;
}

// Console values for a game run whose test is about something other than its picture: the
// smallest screen mode and small shadow slots keep each frame of the deferred scene cheap on the
// software rasteriser, so frame-counted runs end in good time on a loaded machine.
inline std::vector<std::string> CheapPictureValues() {
  return {"+ScreenWidth", "640", "+ScreenHeight", "480", "+ShadowMapSize", "256"};
}

// Starts a program (args[0] is its path) in the background in the environment `env`, its
// standard output and error both going to `log`; answers its process id (-1 when it could not
// start).
inline pid_t StartProcess(std::vector<std::string> args, std::vector<std::string> env,
                          const std::filesystem::path& log) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// StartProcess in the headless environment of `folder`.
inline pid_t StartHeadless(const std::filesystem::path& folder, std::vector<std::string> args,
                           const std::filesystem::path& log) {
  return StartProcess(std::move(args), HeadlessEnvironment(folder), log);
}

// Runs a program (args[0] is its path) to its end in that environment, its standard output and
// error both going to `folder`/run.log; answers its exit code (-1 when it could not start or did
// not exit) and the log's text.
inline int RunHeadlessToEnd(const std::filesystem::path& folder, std::vector<std::string> args,
                            std::string& output) {
  const std::filesystem::path log = folder / "run.log";
  const pid_t pid = StartHeadless(folder, std::move(args), log);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  output = text.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qv::test
