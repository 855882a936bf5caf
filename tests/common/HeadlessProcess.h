// The environment for an engine process a test starts: headless (SDL's dummy video and audio
// drivers, no display), with HOME and XDG_RUNTIME_DIR in the test's own folder so its user files,
// single-instance lock and settings stay apart from the machine's and from other tests. Every
// other XDG_ variable is left out too, so the user's folders follow HOME.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace qv::test
