// The player's profile, kept through the engine's storage requests: "Profile\sample.profile"
// holds the number of runs so far (a little-endian 32-bit count; the storage adds four zero bytes).
// At start the game reads it and lists the profile folder; once both answers are in it prints one
// line, "Game: profile: run N (stored by the previous run), M file(s) listed" (or "no profile stored
// yet" on the first run); at exit it writes the new count and waits for the write to finish.
//
// Threads: main thread (the client shell's).
#pragma once

#include <cstdint>

namespace qv {
class IFileStorageRequestMgr;
}

namespace game {

class CGameProfile {
 public:
  // Null: no storage; the profile does nothing.
  void Start(qv::IFileStorageRequestMgr* storage);
  // Collects the answers of the start; prints the report line once.
  void Frame();
  // Writes the count of this run; reports first when the answers came late.
  void Stop();

 private:
  // Updates the manager until the request has its result (bounded); its result code.
  int32_t Settle(uint32_t id);
  void TakeAnswers();

  qv::IFileStorageRequestMgr* storage_ = nullptr;
  uint32_t readId_ = 0;
  uint32_t listId_ = 0;
  bool readDone_ = false;
  bool listDone_ = false;
  bool reported_ = false;
  uint32_t storedRuns_ = 0;  // 0: nothing stored
  uint32_t filesListed_ = 0;
};

}  // namespace game
