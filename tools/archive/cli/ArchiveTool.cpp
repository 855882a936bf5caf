// qv-archive's command line.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/archive/cli/ArchiveCommands.h"

namespace {

int Usage() {
  std::fputs(
      "usage: qv-archive create OUT.Arch04 DIR [--store]\n"
      "       qv-archive list ARCHIVE\n"
      "       qv-archive extract ARCHIVE DIR\n",
      stderr);
  return qv::tools::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped, so args starts at the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "create") {
    bool store = false;
    std::vector<std::string> positional;
    // --store may stand before, between or after the two paths. Any other word that begins with
    // "--" is taken for an unknown option, so a folder of such a name has to be given as
    // "./--name".
    for (const std::string& arg : args) {
      if (arg == "--store") {
        store = true;
      } else if (arg.starts_with("--")) {
        return Usage();
      } else {
        positional.push_back(arg);
      }
    }
    if (positional.size() != 2) return Usage();
    return qv::tools::RunCreate(positional[0], positional[1], store);
  }
  // A known command with the wrong number of words falls through to the usage text.
  if (command == "list" && args.size() == 1) return qv::tools::RunList(args[0]);
  if (command == "extract" && args.size() == 2) return qv::tools::RunExtract(args[0], args[1]);
  return Usage();
}
