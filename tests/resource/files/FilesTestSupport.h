// Helpers of the file-manager tests: a private folder with archives made by the writer, a manager
// of the test's own, and readers of what the manager answers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/resource/files/FileMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {

using Members = std::vector<std::pair<std::string, std::string>>;  // game path, contents

// The whole stream, released; "<null>" when there is none.
inline std::string ReadAndRelease(IStreamIn* stream) {
  if (stream == nullptr) return "<null>";
  std::string bytes(stream->Size(), '\0');
  const bool failed = stream->Read(bytes.data(), bytes.size()) != 0;
  stream->Release();
  return failed ? "<read failed>" : bytes;
}

// The listing as "name|path|kind" lines in list order, freed.
inline std::vector<std::string> Entries(CFileMgr& files, FileListNode* list) {
  std::vector<std::string> out;
  for (const FileListNode* node = list; node != nullptr; node = node->next) {
    out.push_back(std::string(node->name) + "|" + node->path + "|" + (node->kind == kFileListFolder ? "dir" : "file"));
  }
  files.FreeListing(list);
  return out;
}

class FilesTest : public testing::Test {
 protected:
  // An archive at folder/relative holding the members (stored plainly: these tests are about
  // finding members, not unpacking them); its engine path.
  std::string MakeArchive(const std::string& relative, const Members& members) {
    tools::ArchiveWriter writer;
    writer.SetStore(true);
    for (const auto& [path, contents] : members) EXPECT_TRUE(writer.AddMember(path, contents)) << writer.Error();
    folder.MakeFolder(relative.substr(0, relative.find_last_of('/') + 1));
    EXPECT_TRUE(writer.Write(folder.Native(relative))) << writer.Error();
    InvalidatePathCache();
    return folder.Engine(relative);
  }
  // Mounts folder/relative with the test folder as its base, so the random name of the test
  // folder plays no part in the mount order.
  FileMount* MountHere(const std::string& relative) {
    const std::string base = folder.Engine() + "\\";
    return files.Mount((base + relative).c_str(), base.size());
  }
  // The mounted paths in search order, below the test folder.
  std::vector<std::string> MountedNames() const {
    std::vector<std::string> out;
    const size_t base = folder.Engine().size() + 1;
    for (const MountInfo& mount : files.GetMounts()) out.push_back(mount.path.substr(base));
    return out;
  }

  TempTestFolder folder;
  CFileMgr files;
};

}  // namespace qv::test
