// Lookups and listings on mutated archives: finding members by paths taken from the archive's own
// tables and from the input's tail, listing every directory (and what the listings name, to a fixed
// depth), and reading the start of the plain members found. Every answer must be consistent: a
// member found has the name asked for, a listing holds each file once, and every walk ends.

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/string/Strings.h"
#include "engine/resource/filelist/FileListNode.h"
#include "fuzz/common/FuzzCheck.h"
#include "fuzz/resource/archive/ArchiveFuzzFile.h"

namespace {

using qv::fuzz::Check;

constexpr int kMaxDepth = 4;
constexpr uint32_t kMaxDirectoriesVisited = 64;

void Look(qv::CResourceArchive& archive, const std::string& path) {
  const qv::ArchiveFileEntry* found = archive.FindFile(path.c_str());
  Check(archive.HasFile(path.c_str()) == (found != nullptr));
  if (found == nullptr) return;
  const size_t split = path.find_last_of("\\/");
  const std::string name = split == std::string::npos ? path : path.substr(split + 1);
  Check(qv::StrICompare(found->name, name.c_str()) == 0);
  uint64_t offset = 0;
  Check(archive.GetFileOffset(path.c_str(), offset) && offset == found->dataOffset);
  if (found->compressed != 0) return;  // inflation has fuzz targets of its own
  qv::IStreamIn* stream = archive.OpenMember(path.c_str());
  Check(stream != nullptr);
  Check(stream->Size() == found->storedSize);
  uint8_t head[64];
  const size_t length =
      found->storedSize < sizeof(head) ? static_cast<size_t>(found->storedSize) : sizeof(head);
  Check(stream->Read(head, length) == 0);
  stream->Release();
}

void List(qv::CResourceArchive& archive, const std::string& directory, int depth, uint32_t& visited) {
  if (++visited > kMaxDirectoriesVisited) return;
  qv::FileListNode* list = nullptr;
  Check(archive.ListDirectory(directory.c_str(), &list));
  uint32_t folders = 0;
  for (const qv::FileListNode* node = list; node != nullptr; node = node->next) {
    if (node->kind == qv::kFileListFile) {
      Check(!qv::FileListContains(node->next, node->name));
      Look(archive, node->path);
    } else {
      ++folders;
      if (depth > 0) List(archive, node->path, depth - 1, visited);
    }
  }
  Check(folders <= archive.GetDirectoryCount());
  qv::FreeFileList(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::CResourceArchive archive;
  if (!qv::fuzz::OpenArchiveOnBytes(archive, data, size)) return 0;

  const qv::ArchiveDirEntry* directories = archive.GetDirectories();
  for (uint32_t d = 0; d < archive.GetDirectoryCount() && d < kMaxDirectoriesVisited; ++d) {
    const std::string prefix = directories[d].name[0] == '\0' ? "" : std::string(directories[d].name) + '\\';
    for (uint32_t f = 0; f < directories[d].fileCount && f < 16; ++f)
      Look(archive, prefix + directories[d].firstFile[f].name);
    Look(archive, prefix);
  }
  // The input's tail as a path, whatever separators and case it holds.
  const size_t tail = size < 48 ? size : 48;
  Look(archive, std::string(reinterpret_cast<const char*>(data + size - tail), tail).c_str());

  uint32_t visited = 0;
  List(archive, "", kMaxDepth, visited);
  return 0;
}
