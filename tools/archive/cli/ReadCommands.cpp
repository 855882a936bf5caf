// list and extract: every member, directory by directory in table order, read through the engine's
// reader (compressed members through the decompressor).

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "engine/core/blockchain/Crc32.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "tools/archive/cli/ArchiveCommands.h"

namespace qv::tools {
namespace {

// Members are read through a buffer of this size, so memory use does not grow with the member.
constexpr size_t kPiece = 65536;

// A directory with an empty name is the root, whose files go by their bare name; "maps" and
// "a.bin" give "maps\a.bin". The result is used both to open the member and to show it.
std::string MemberPath(const ArchiveDirEntry& directory, const ArchiveFileEntry& file) {
  return directory.name[0] == '\0' ? std::string(file.name) : std::string(directory.name) + '\\' + file.name;
}

bool OpenArchive(CResourceArchive& archive, const std::string& path) {
  if (archive.Open(path.c_str())) return true;
  std::fprintf(stderr, "qv-archive: cannot open archive \"%s\": %s\n", path.c_str(), archive.GetOpenError());
  return false;
}

// Reads the member in pieces, handing each to sink. False (with a message) when it cannot be opened
// or read.
bool ReadMember(CResourceArchive& archive, const std::string& path, uint64_t& size,
                const std::function<bool(const uint8_t*, size_t)>& sink) {
  // The stream has to be released once opened, so failures below clear ok and fall out of the loop
  // instead of returning.
  IStreamIn* stream = archive.OpenMember(path.c_str());
  if (stream == nullptr) {
    std::fprintf(stderr, "qv-archive: member \"%s\" cannot be opened\n", path.c_str());
    return false;
  }
  size = stream->Size();
  std::vector<uint8_t> piece(kPiece);
  bool ok = true;
  for (uint64_t done = 0; ok && done < size;) {
    // A 70000-byte member is read as 65536 and then 4464 bytes. An empty member never reaches sink
    // and still succeeds.
    const size_t length = size - done < kPiece ? static_cast<size_t>(size - done) : kPiece;
    if (stream->Read(piece.data(), length) != 0) {
      std::fprintf(stderr, "qv-archive: member \"%s\" cannot be read past byte %" PRIu64 "\n", path.c_str(),
                   done);
      ok = false;
    } else if (!sink(piece.data(), length)) {
      // No message here: a sink that refuses data leaves the reporting to its caller.
      ok = false;
    }
    done += length;
  }
  stream->Release();
  return ok;
}

}  // namespace

// Every member is read in full to get its CRC, so a listing also shows which members cannot be
// read. Such a member gets no line on stdout, the rest are still listed, and the exit code becomes
// 1.
int RunList(const std::string& archivePath) {
  CResourceArchive archive;
  if (!OpenArchive(archive, archivePath)) return kExitFailed;
  bool failed = false;
  const ArchiveDirEntry* directories = archive.GetDirectories();
  for (uint32_t d = 0; d < archive.GetDirectoryCount(); ++d) {
    for (uint32_t f = 0; f < directories[d].fileCount; ++f) {
      const std::string path = MemberPath(directories[d], directories[d].firstFile[f]);
      uint32_t crc = 0;
      uint64_t size = 0;
      if (!ReadMember(archive, path, size, [&](const uint8_t* data, size_t length) {
            // The checksum is carried from piece to piece, starting at 0, so the member is never
            // held whole.
            crc = Crc32Update(crc, data, length);
            return true;
          })) {
        failed = true;
        continue;
      }
      std::printf("%s %" PRIu64 " %08" PRIx32 "\n", path.c_str(), size, crc);
    }
  }
  return failed ? kExitFailed : kExitDone;
}

// A folder or file that fails is passed over and the rest is still extracted; failed only decides
// the exit code at the end.
int RunExtract(const std::string& archivePath, const std::string& folder) {
  namespace fs = std::filesystem;
  CResourceArchive archive;
  if (!OpenArchive(archive, archivePath)) return kExitFailed;
  // The native form of a member path below the folder; empty when the path would leave it.
  auto target = [&](const std::string& path) -> fs::path {
    // The check has to come before the join below: joining an absolute path with operator/ would
    // discard the folder on its left.
    if (!IsSafeMemberPath(path)) {
      std::fprintf(stderr, "qv-archive: member path \"%s\" would leave the target folder; skipped\n",
                   path.c_str());
      return {};
    }
    std::string native = path;
    for (char& c : native) {
      // Outside Windows '\' is an ordinary name character, so without this "maps\a.bin" would
      // become one oddly named file.
      if (c == '\\') c = '/';
    }
    return fs::path(folder) / native;
  };

  bool failed = false;
  std::error_code ec;
  const ArchiveDirEntry* directories = archive.GetDirectories();
  for (uint32_t d = 0; d < archive.GetDirectoryCount(); ++d) {
    const ArchiveDirEntry& directory = directories[d];
    // The root maps to the folder itself, since target would refuse its empty name. When a
    // directory is refused, its files are skipped with it.
    const fs::path directoryPath = directory.name[0] == '\0' ? fs::path(folder) : target(directory.name);
    if (directoryPath.empty()) {
      failed = true;
      continue;
    }
    // create_directories also returns false when the directory already exists, so only ec tells a
    // real failure.
    if (!fs::create_directories(directoryPath, ec) && ec) {
      std::fprintf(stderr, "qv-archive: cannot make \"%s\": %s\n", directoryPath.c_str(),
                   ec.message().c_str());
      ec.clear();
      failed = true;
      continue;
    }
    for (uint32_t f = 0; f < directory.fileCount; ++f) {
      const std::string path = MemberPath(directory, directory.firstFile[f]);
      const fs::path file = target(path);
      if (file.empty()) {
        failed = true;
        continue;
      }
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      uint64_t size = 0;
      // When the file could not be opened for writing, the member is not read at all.
      const bool read =
          out && ReadMember(archive, path, size, [&](const uint8_t* data, size_t length) {
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
            return static_cast<bool>(out);
          });
      // Closing flushes what is still buffered, so it has to come before the test of out;
      // otherwise a full disk could go unnoticed. Closing a file that never opened also leaves out
      // in a failed state, so one message covers both cases.
      out.close();
      if (!out) std::fprintf(stderr, "qv-archive: cannot write \"%s\"\n", file.c_str());
      if (!read || !out) failed = true;
    }
  }
  return failed ? kExitFailed : kExitDone;
}

}  // namespace qv::tools
