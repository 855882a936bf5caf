/*
 * Turns failed engine calls into one log line per operation, and writes and reads the 64-bit head,
 * mark then sequence, that the shells' messages begin with.
 */
#include "game/GameReach.h"

#include <set>
#include <string>

#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kGameColour = 0xffffffffu;

}  // namespace

bool Answered(const char* operation, int32_t result) {
  if (result == 0) return true;
  static std::set<std::string> reported;
  if (reported.insert(operation).second) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %s answered %d; going on without it\n", operation,
                                     result);
  }
  return false;
}

qv::CNetMessageWrite* MakeGameMessage(qv::IEngineCommon& engine, const char* side, uint32_t mark,
                                      uint32_t sequence) {
  qv::CNetMessageWrite* message = nullptr;
  // The side is part of the logged name, so a failure on the server does not silence the client's
  // first one.
  const std::string operation = std::string(side) + " CreateWriteMessage";
  if (!Answered(operation.c_str(), engine.CreateWriteMessage(&message, 0, 0, 0)) || message == nullptr) {
    return nullptr;
  }
  message->WriteBits(mark, 32);
  message->WriteBits(sequence, 32);
  return message;
}

uint32_t ReadGameMark(qv::CNetMessageRead* message) {
  // Room for the sequence number is checked too, but it stays unread, so the caller's next read
  // starts there.
  return message != nullptr && message->BitsLeft() >= 64 ? message->ReadBits(32) : 0;
}

}  // namespace game
