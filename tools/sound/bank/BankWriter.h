// The audio kit's bank writer: a bank's contents as plain values, written in the byte format of
// kits/audio/bank/Bank.h (the format's definition), and read back into the same values.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kits/audio/bank/Bank.h"

namespace qv::tools {

struct SoundBankMarker {
  uint32_t frame = 0;
  std::string label;

  bool operator==(const SoundBankMarker&) const = default;
};

struct SoundBankMedia {
  uint32_t id = 0;
  bool streamed = false;
  std::vector<uint8_t> bytes;  // Ogg Vorbis bytes when embedded
  std::vector<SoundBankMarker> markers;

  bool operator==(const SoundBankMedia&) const = default;
};

struct SoundBankEvent {
  uint32_t id = 0;
  float radius = 1.0f;
  std::vector<audiokit::Action> actions;  // in the order they run

  bool operator==(const SoundBankEvent&) const = default;
};

struct SoundBankContainer {
  uint32_t id = 0;
  uint32_t groupId = 0;
  uint32_t defaultMediaId = 0;
  std::vector<audiokit::SwitchCase> cases;

  bool operator==(const SoundBankContainer&) const = default;
};

// Media, events, containers and cases may come in any order: the writer sorts them by id. Markers
// keep their order (sort them by position).
struct SoundBankSource {
  uint32_t id = 0;
  std::vector<SoundBankMedia> media;
  std::vector<SoundBankEvent> events;
  std::vector<SoundBankContainer> containers;

  bool operator==(const SoundBankSource&) const = default;
};

// The bank's bytes, or false with the reason in error. The writer reads what it wrote with the
// kit's reader, so it never hands out a bank the kit would refuse.
bool WriteSoundBank(const SoundBankSource& source, std::vector<uint8_t>& out, std::string& error);

// What a read bank holds, in the bank's (sorted) order.
SoundBankSource SoundBankSourceOf(const audiokit::Bank& bank);

}  // namespace qv::tools
