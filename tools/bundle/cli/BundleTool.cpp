// qv-bundle: writes a bundle file.
//
//   qv-bundle create OUT.bndl [--label L] [--folder F]... [--member M]... [--embed NAME=FILE]...
//
// Folders, members and embedded resources are written in the order given. Exit 0 when written,
// 1 when the writer refuses something (the reason on stderr), 2 for a bad command line.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/bundle/BundleWriter.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage() {
  std::fputs(
      "usage: qv-bundle create OUT.bndl [--label L] [--folder F]... [--member M]... [--embed NAME=FILE]...\n",
      stderr);
  return kExitUsage;
}

int Failed(const qv::tools::BundleWriter& writer) {
  std::fprintf(stderr, "qv-bundle: %s\n", writer.Error().c_str());
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || args[0] != "create" || args[1].starts_with("--")) return Usage();
  qv::tools::BundleWriter writer;
  for (size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage();
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    bool added = false;
    if (option == "--label") {
      added = writer.SetLabel(value);
    } else if (option == "--folder") {
      added = writer.AddFolder(value);
    } else if (option == "--member") {
      added = writer.AddMember(value);
    } else if (option == "--embed") {
      const size_t equals = value.find('=');
      if (equals == std::string::npos) return Usage();
      added = writer.AddEmbeddedFile(value.substr(0, equals), value.substr(equals + 1));
    } else {
      return Usage();
    }
    if (!added) return Failed(writer);
  }
  return writer.Write(args[1]) ? kExitDone : Failed(writer);
}
