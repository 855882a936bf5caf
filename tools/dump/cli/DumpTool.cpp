// qv-dump's command line (see tools/dump/DumpFormats.h).

#include <cstdio>

#include "tools/dump/DumpFormats.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: qv-dump FILE\n", stderr);
    return qv::tools::kDumpUsage;
  }
  return qv::tools::RunDump(argv[1]);
}
