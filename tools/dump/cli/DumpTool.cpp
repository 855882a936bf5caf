// qv-dump's command line (see tools/dump/DumpFormats.h).

#include <cstdio>
#include <cstring>

#include "tools/dump/DumpFormats.h"

// `--format NAME FILE` makes four arguments with the program's name, so the file is argv[3] and
// the format argv[2].
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--format") == 0) return qv::tools::RunDump(argv[3], argv[2]);
  if (argc != 2) {
    std::fputs("usage: qv-dump [--format NAME] FILE\n", stderr);
    return qv::tools::kDumpUsage;
  }
  return qv::tools::RunDump(argv[1]);
}
