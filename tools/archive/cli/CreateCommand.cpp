/*
 * Runs the create command through one ArchiveWriter: Write is reached only after the whole tree
 * was added, and either failure prints the writer's error.
 */
#include <cstdio>

#include "tools/archive/ArchiveWriter.h"
#include "tools/archive/cli/ArchiveCommands.h"

namespace qv::tools {

int RunCreate(const std::string& archive, const std::string& folder, bool store) {
  ArchiveWriter writer;
  writer.SetStore(store);
  if (!writer.AddFolderTree(folder) || !writer.Write(archive)) {
    std::fprintf(stderr, "qv-archive: %s\n", writer.Error().c_str());
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace qv::tools
