/*
 * Runs an external validator over the vertex and fragment shader of each program in a compiled
 * effect and turns a failed run into one EffectBuildError. ValidateEffectPrograms makes a
 * temporary folder, writes a program's two shaders there, has Run start the validator and wait for
 * it, and hands a nonzero exit to DescribeFaults. It stops at the first program that fails, so an
 * error never mixes programs. Shader files are named by program index, while the log file is
 * overwritten by each run.
 */
#include "tools/fxbuild/check/GlslValidator.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <tuple>
#include <vector>

#include "kits/device/gl/GlShaderSource.h"

extern char** environ;

namespace qv::tools {

namespace {

namespace fs = std::filesystem;

// A folder of our own under the temporary folder, removed with everything in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "qv-fxbuild-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer. `path_` is set only
    // on success, which makes an empty path mean that there is no folder.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  std::string File(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Buffered text may reach the disk only on close, so the stream is tested afterwards; a full
  // disk would otherwise go unnoticed.
  out.close();
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
  int spawnError = 0;  // errno of the spawn, 0 when it ran
  int exitCode = -1;   // -1 when it did not exit normally
  std::string log;
};

RunResult Run(const std::string& program, std::vector<std::string> args, const std::string& logPath) {
  RunResult result;
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // `argv` points into the strings of `args`, so `args` must not change from here until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added: descriptor 1 must already be the log when 2 is
  // duplicated from it, so that both streams end up in one file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // posix_spawnp searches PATH for a name without a slash, and returns its error number instead of
  // setting errno.
  result.spawnError = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result.spawnError != 0) return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait, which is then repeated. After another error the result
    // keeps exit code -1 and an empty log.
    if (errno != EINTR) return result;
  }
  // A validator killed by a signal leaves -1, which the caller treats as a failure like other
  // nonzero codes.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.log = ReadText(logPath);
  return result;
}

// The faults of a failed run, as source lines: "ERROR: <stage file>:<line>: <message>" lines name
// a stage; other ERROR lines (linking) name the program. Summary lines are left out.
void DescribeFaults(const RunResult& run, const std::string& vertexPath, const std::string& fragmentPath,
                    const CompiledProgramOrigin& origin, const std::string& fileName, EffectBuildError& error) {
  error = {fileName, 0, ""};
  // A stage that does not compile also fails to link: its link faults only repeat it.
  std::vector<EffectBuildError> stageFaults;
  std::vector<EffectBuildError> linkFaults;
  std::istringstream lines(run.log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 7, "ERROR: ") != 0) continue;
    std::string text = line.substr(7);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    if (text.find("compilation terminated") != std::string::npos) continue;
    if (text.find("compilation errors") != std::string::npos) continue;
    uint32_t number = 0;
    std::string where;
    // Tries the line against each stage's path followed by a colon. For the vertex file,
    // "<path>:12: message" gives number 12, text "message" and a `where` naming the vertex block.
    for (const auto& [path, name, fragment] :
         {std::tuple<const std::string&, const std::string&, bool>{vertexPath, origin.vertexName, false},
          std::tuple<const std::string&, const std::string&, bool>{fragmentPath, origin.fragmentName, true}}) {
      if (text.compare(0, path.size() + 1, path + ":") != 0) continue;
      const char* digits = text.c_str() + path.size() + 1;
      char* end = nullptr;
      const unsigned long parsed = std::strtoul(digits, &end, 10);
      // Without digits and a colon after them the line is not a located fault; `where` stays empty
      // and it is filed with the link faults.
      if (end == digits || *end != ':') continue;
      number = static_cast<uint32_t>(parsed);
      text = std::string(end + 1);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      where = std::string(fragment ? "fragment" : "vertex") + " block " + name;
      // The log names qv_AuthorMain, which means little to the effect's author, so the message is
      // replaced and the line becomes that of the block itself.
      if (text.find("qv_AuthorMain") != std::string::npos) {
        text = "the block has no `void main()`";
        number = fragment ? origin.fragmentLine : origin.vertexLine;
      }
    }
    if (where.empty()) {
      linkFaults.push_back({fileName, origin.vertexLine,
                            text + " (linking " + origin.vertexName + " with " + origin.fragmentName + ")"});
    } else {
      stageFaults.push_back({fileName, number, text + " (" + where + ")"});
    }
  }
  const std::vector<EffectBuildError>& faults = stageFaults.empty() ? linkFaults : stageFaults;
  for (const EffectBuildError& fault : faults) {
    // The first fault supplies the line and message of `error`; later ones are appended in full,
    // each on its own line with its own position.
    if (error.message.empty()) {
      error.line = fault.line;
      error.message = fault.message;
    } else {
      error.message += "\n" + fault.Format();
    }
  }
  // No usable ERROR line was found, as when the validator was killed, so the exit status and raw
  // log are reported instead.
  if (error.message.empty()) {
    error.line = origin.vertexLine;
    error.message = "glslangValidator refused " + origin.vertexName + " with " + origin.fragmentName + " (exit status " +
                    std::to_string(run.exitCode) + "): " + run.log;
  }
}

}  // namespace

bool ValidateEffectPrograms(const CompiledEffect& effect, const std::string& fileName, EffectBuildError& error,
                            const std::string& validator) {
  // Lives until the function returns, so the folder is removed on success and on each failure
  // path.
  PrivateFolder folder;
  if (!folder.Made()) {
    error = {fileName, 0, std::string("cannot make a temporary folder for glslangValidator: ") + std::strerror(errno)};
    return false;
  }
  const std::vector<PayloadProgram>& programs = effect.payload.programs;
  for (size_t i = 0; i < programs.size(); ++i) {
    // A program without a matching origin gets a default one instead of an out-of-range read.
    const CompiledProgramOrigin origin = i < effect.origins.size() ? effect.origins[i] : CompiledProgramOrigin{};
    // glslangValidator tells the stage from the file extension, so .vert and .frag have to stay.
    const std::string vertexPath = folder.File(std::to_string(i) + ".vert");
    const std::string fragmentPath = folder.File(std::to_string(i) + ".frag");
    const std::vector<devicekit::gl::FragmentOutput> outputs =
        devicekit::gl::FindFragmentOutputs(programs[i].fragmentSource);
    // May be null, in which case an empty output name is passed on below.
    const devicekit::gl::FragmentOutput* alpha = devicekit::gl::AlphaTestedOutput(outputs);
    if (!WriteText(vertexPath, devicekit::gl::BuildVertexSource(programs[i].vertexSource)) ||
        !WriteText(fragmentPath,
                   devicekit::gl::BuildFragmentSource(programs[i].fragmentSource, alpha ? alpha->name : ""))) {
      error = {fileName, 0, "cannot write the shaders for glslangValidator into the temporary folder"};
      return false;
    }
    // The -l option links both stages together, so mismatches between them are found as well as
    // faults within each.
    const RunResult run = Run(validator, {"-l", vertexPath, fragmentPath}, folder.File("glslang.log"));
    if (run.spawnError == ENOENT) {
      error = {fileName, 0,
               validator + " was not found on PATH: install glslang-tools (scripts/setup.sh does) to build effects"};
      return false;
    }
    if (run.spawnError != 0) {
      error = {fileName, 0, "cannot run " + validator + ": " + std::strerror(run.spawnError)};
      return false;
    }
    if (run.exitCode != 0) {
      DescribeFaults(run, vertexPath, fragmentPath, origin, fileName, error);
      return false;
    }
  }
  return true;
}

}  // namespace qv::tools
