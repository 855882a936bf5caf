/*
 * Reads game files through the engine's file manager and prints what it finds to the console. One
 * report streams a single file in pieces to get its size and checksum; the other lists a folder
 * and takes a name from each file in it. Both cope with an absent file manager, and each opened
 * stream or listing is given back before the result is printed.
 */
#include "game/SampleContent.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/blockchain/Crc32.h"
#include "engine/core/stream/Stream.h"
#include "engine/resource/filelist/FileListNode.h"
#include "engine/resource/files/FileMgrInterface.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kContentColour = 0xffffffffu;
constexpr size_t kReadPiece = 4096;
qv::TInterfaceHolder<qv::IFileMgr> g_files(qv::kFileMgrInterfaceName);

constexpr size_t kNameMax = 64;  // descriptor names are cut here

// The descriptor's first line, or its file name when it cannot be read.
std::string PackageName(const qv::FileListNode& node) {
  std::string name;
  // Uses g_files untested, so the caller must have checked it.
  qv::IStreamIn* stream = g_files->OpenFile(node.path);
  if (stream != nullptr) {
    const uint64_t size = stream->Size();
    char text[kNameMax] = {};
    const size_t length = size < kNameMax ? static_cast<size_t>(size) : kNameMax;
    // The length is passed along because the buffer has no terminator when all 64 bytes are
    // filled. A failed read leaves the name empty.
    if (stream->Read(text, length) == 0) name.assign(text, length);
    stream->Release();
  }
  // With no line break in the text read, the whole of it is kept; "arena\r\nmore" becomes "arena".
  name = name.substr(0, name.find_first_of("\r\n"));
  return name.empty() ? node.name : name;
}

}  // namespace

void ReportSampleContent() {
  qv::IStreamIn* stream = g_files ? g_files->OpenFile(kSampleContentFile) : nullptr;
  if (stream == nullptr) {
    qv::GetConsoleRepository().Print(kContentColour, 0, "Game: %s is not in the game files\n",
                                     kSampleContentFile);
    return;
  }
  const uint64_t size = stream->Size();
  uint32_t crc = 0;
  uint8_t piece[kReadPiece];
  bool failed = false;
  for (uint64_t done = 0; done < size && !failed;) {
    // A file of 10000 bytes is read as 4096, 4096 and 1808.
    const size_t length = size - done < kReadPiece ? static_cast<size_t>(size - done) : kReadPiece;
    failed = stream->Read(piece, length) != 0;
    // The running value is carried from piece to piece, so the result is that of the whole file.
    // After a failed read it is meaningless, but it is then not printed.
    crc = qv::Crc32Update(crc, piece, length);
    done += length;
  }
  stream->Release();
  if (failed) {
    qv::GetConsoleRepository().Print(kContentColour, 0, "Game: %s could not be read\n", kSampleContentFile);
    return;
  }
  qv::GetConsoleRepository().Print(kContentColour, 0,
                                   "Game: read %s from the game files: %llu bytes, CRC-32 %08x\n",
                                   kSampleContentFile, static_cast<unsigned long long>(size), crc);
}

void ReportContentPackages() {
  std::vector<std::string> names;
  if (g_files) {
    qv::FileListNode* list = g_files->ListDirectory(kContentPackageFolder);
    for (const qv::FileListNode* node = list; node != nullptr; node = node->next) {
      if (node->kind == qv::kFileListFile) names.push_back(PackageName(*node));
    }
    // The names are copies, so they outlive the listing.
    g_files->FreeListing(list);
  }
  // Sorted so that the printed line does not depend on the order of the listing.
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  // A missing file manager ends up here too and is reported as 0 packages.
  if (names.empty()) {
    qv::GetConsoleRepository().Print(kContentColour, 0, "Game: content packages mounted: 0\n");
    return;
  }
  qv::GetConsoleRepository().Print(kContentColour, 0, "Game: content packages mounted: %zu (%s)\n", names.size(),
                                   joined.c_str());
}

}  // namespace game
