/*
 * Counts the game's runs across restarts with storage requests that are polled during play and
 * waited for only at exit. Start queues a read and a listing; TakeAnswers collects each once it is
 * no longer pending and prints when both are in. Stop first waits for missing answers through
 * Settle, because the count it writes is built on the one read. Frame only polls: in this class
 * the storage manager is updated by Settle alone.
 */
#include "game/GameProfile.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/resource/storage/FileStorageRequestMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kColour = 0xffffffffu;
// Long enough for a slow disk, short enough that a stuck worker cannot hold the exit.
constexpr int kSettleTries = 5000;

qv::StorageDescriptor ProfileFile() {
  qv::StorageDescriptor d{};
  std::strcpy(d.folder, "Profile");
  std::strcpy(d.fileName, "sample.profile");
  return d;
}

qv::StorageDescriptor ProfileFolder() {
  qv::StorageDescriptor d{};
  std::strcpy(d.folder, "Profile\\");
  return d;
}

}  // namespace

void CGameProfile::Start(qv::IFileStorageRequestMgr* storage) {
  storage_ = storage;
  if (storage_ == nullptr) return;
  readId_ = storage_->SubmitRead("profile", ProfileFile(), 0);
  listId_ = storage_->SubmitEnumerate("", ProfileFolder());
}

void CGameProfile::TakeAnswers() {
  qv::StorageRequestResult result;
  if (!readDone_) {
    storage_->GetResult(readId_, result);
    if (result.result != qv::kStoragePending) {
      readDone_ = true;
      // A failed or short read leaves storedRuns_ at 0, which is reported as run 1 with no profile
      // stored. Bytes after the fourth are ignored, so the zeros the storage adds do not matter.
      if (result.result == qv::kStorageSucceeded && result.data != nullptr && result.length >= 4) {
        // Lowest byte first: 2C 01 00 00 gives 44 + 256 = 300, reported as run 301.
        storedRuns_ = static_cast<uint32_t>(result.data[0]) | static_cast<uint32_t>(result.data[1]) << 8 |
                      static_cast<uint32_t>(result.data[2]) << 16 | static_cast<uint32_t>(result.data[3]) << 24;
      }
      storage_->FreeRequest(readId_);
    }
  }
  if (!listDone_) {
    storage_->GetResult(listId_, result);
    if (result.result != qv::kStoragePending) {
      listDone_ = true;
      filesListed_ = static_cast<uint32_t>(result.entries.size());
      storage_->FreeRequest(listId_);
    }
  }
  if (reported_ || !readDone_ || !listDone_) return;
  reported_ = true;
  qv::GetConsoleRepository().Print(kColour, 0, "Game: profile: run %u (%s), %u file%s listed\n",
                                   storedRuns_ == UINT32_MAX ? storedRuns_ : storedRuns_ + 1,
                                   storedRuns_ > 0 ? "stored by the previous run" : "no profile stored yet",
                                   filesListed_, filesListed_ == 1 ? "" : "s");
}

void CGameProfile::Frame() {
  if (storage_ != nullptr && !reported_) TakeAnswers();
}

// Blocks the calling thread, unlike Frame: up to 5000 rounds that each sleep at least a
// millisecond, so five seconds or more pass before it gives up and answers pending. Freeing the
// request is left to the caller.
int32_t CGameProfile::Settle(uint32_t id) {
  qv::StorageRequestResult result;
  for (int i = 0; i < kSettleTries; ++i) {
    storage_->Update();
    storage_->GetResult(id, result);
    if (result.result != qv::kStoragePending) return result.result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return qv::kStoragePending;
}

void CGameProfile::Stop() {
  if (storage_ == nullptr) return;
  if (!reported_) {
    Settle(readId_);
    Settle(listId_);
    TakeAnswers();
  }
  // A profile whose read never settled is left as it is rather than overwritten with a guess.
  if (!readDone_) {
    qv::GetConsoleRepository().Print(kColour, 0, "Game: profile: not stored, its read did not finish\n");
    storage_ = nullptr;
    return;
  }
  // An unfinished listing does not prevent the write; only the read matters. At the 32-bit maximum
  // the count stays put, since a wrap to 0 would read as no profile stored.
  const uint32_t runs = storedRuns_ == UINT32_MAX ? storedRuns_ : storedRuns_ + 1;
  const uint8_t bytes[4] = {static_cast<uint8_t>(runs), static_cast<uint8_t>(runs >> 8),
                            static_cast<uint8_t>(runs >> 16), static_cast<uint8_t>(runs >> 24)};
  const uint32_t writeId = storage_->SubmitWrite(bytes, sizeof(bytes), "profile", ProfileFile());
  const int32_t written = Settle(writeId);
  storage_->FreeRequest(writeId);
  if (written != qv::kStorageSucceeded) {
    qv::GetConsoleRepository().Print(kColour, 0, "Game: profile: run %u could not be stored\n", runs);
  }
  storage_ = nullptr;
}

}  // namespace game
