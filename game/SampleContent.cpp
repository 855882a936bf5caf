#include "game/SampleContent.h"

#include <cstdint>

#include "engine/core/blockchain/Crc32.h"
#include "engine/core/stream/Stream.h"
#include "engine/resource/files/FileMgrInterface.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kContentColour = 0xffffffffu;
constexpr size_t kReadPiece = 4096;

qv::TInterfaceHolder<qv::IFileMgr> g_files(qv::kFileMgrInterfaceName);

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
    const size_t length = size - done < kReadPiece ? static_cast<size_t>(size - done) : kReadPiece;
    failed = stream->Read(piece, length) != 0;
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

}  // namespace game
