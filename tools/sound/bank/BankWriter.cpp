/*
 * Writes a SoundBankSource as the bytes of a bank, and turns a read bank back into such a source.
 * WriteSoundBank sorts a copy, checks the counts, gathers labels and embedded media into one data
 * area, then writes the header, the tables and that area in turn. Records in one table hold counts
 * rather than positions into the next, so each pair of loops has to walk the same order. The
 * finished bytes go through Bank::Read before success is reported.
 */
#include "tools/sound/bank/BankWriter.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace qv::tools {

namespace {

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// Sorting puts equal ids side by side, so comparing neighbours finds them: 5, 2, 5 becomes 2, 5, 5
// and fails. Each table is tested alone, so ids shared between kinds are not noticed here.
template <typename T>
bool SortUnique(std::vector<T>& entries, const char* what, std::string& error) {
  std::stable_sort(entries.begin(), entries.end(), [](const T& x, const T& y) { return x.id < y.id; });
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].id == entries[i - 1].id) {
      error = std::string("two ") + what + " have the id " + Hex(entries[i].id);
      return false;
    }
  }
  return true;
}

// Each action takes 16 bytes: type, flags, two zero bytes, target and two words whose meaning
// depends on the type. A play stores the bit patterns of gain and radius (1.0 is 0x3f800000), a
// stop, pause or resume its fade time, a state or switch its value; a word not used stays 0.
void PutAction(std::vector<uint8_t>& out, const audiokit::Action& action) {
  using audiokit::ActionType;
  uint8_t flags = 0;
  uint32_t a = 0;
  uint32_t b = 0;
  switch (action.type) {
    case ActionType::Play:
      flags = static_cast<uint8_t>((action.loop ? audiokit::kActionLoop : 0) |
                                   (action.onContainer ? audiokit::kActionOnContainer : 0));
      a = std::bit_cast<uint32_t>(action.gain);
      b = std::bit_cast<uint32_t>(action.radius);
      break;
    case ActionType::Stop:
    case ActionType::Pause:
    case ActionType::Resume:
      flags = action.onMedia ? audiokit::kActionOnMedia : 0;
      a = action.fadeMs;
      break;
    case ActionType::SetState:
    case ActionType::SetSwitch:
      a = action.value;
      break;
  }
  out.push_back(static_cast<uint8_t>(action.type));
  out.push_back(flags);
  Put16(out, 0);
  Put32(out, action.target);
  Put32(out, a);
  Put32(out, b);
}

}  // namespace

// `out` is left alone until the checks on the source have passed, and is emptied if the read-back
// fails.
bool WriteSoundBank(const SoundBankSource& given, std::vector<uint8_t>& out, std::string& error) {
  // The sorting below works on this copy, so the caller's source keeps its order.
  SoundBankSource source = given;
  if (!SortUnique(source.media, "media", error) || !SortUnique(source.events, "events", error) ||
      !SortUnique(source.containers, "switch containers", error)) {
    return false;
  }
  uint64_t markerCount = 0, actionCount = 0, caseCount = 0;
  for (const SoundBankMedia& media : source.media) {
    if (media.markers.size() > audiokit::kMaxMarkersPerMedia) {
      error = "media " + Hex(media.id) + " has more than 1024 markers";
      return false;
    }
    markerCount += media.markers.size();
  }
  for (const SoundBankEvent& event : source.events) {
    if (event.actions.size() > audiokit::kMaxActionsPerEvent) {
      error = "event " + Hex(event.id) + " has more than 64 actions";
      return false;
    }
    actionCount += event.actions.size();
  }
  for (SoundBankContainer& container : source.containers) {
    if (container.cases.size() > audiokit::kMaxCasesPerContainer) {
      error = "switch container " + Hex(container.id) + " has more than 256 cases";
      return false;
    }
    std::stable_sort(container.cases.begin(), container.cases.end(),
                     [](const audiokit::SwitchCase& x, const audiokit::SwitchCase& y) { return x.switchId < y.switchId; });
    caseCount += container.cases.size();
  }
  // Counts past the caps are left to the reader's check below; they only must not wrap here.
  if (source.media.size() > UINT32_MAX || source.events.size() > UINT32_MAX ||
      source.containers.size() > UINT32_MAX || markerCount > UINT32_MAX || actionCount > UINT32_MAX ||
      caseCount > UINT32_MAX) {
    error = "the bank has too many entries";
    return false;
  }

  // The data area: every marker label, then the embedded media.
  std::vector<uint8_t> data;
  // One flat list over all media; the marker loop below reads it back with a running index, so
  // both have to visit media and markers in the same order.
  std::vector<uint32_t> labelOffsets;
  std::vector<uint32_t> mediaOffsets;
  for (const SoundBankMedia& media : source.media) {
    for (const SoundBankMarker& marker : media.markers) {
      labelOffsets.push_back(static_cast<uint32_t>(data.size()));
      data.insert(data.end(), marker.label.begin(), marker.label.end());
      // Labels end in a zero byte: "hit" at offset 0 takes four bytes, so the next label starts at
      // 4.
      data.push_back(0);
    }
  }
  for (const SoundBankMedia& media : source.media) {
    mediaOffsets.push_back(static_cast<uint32_t>(data.size()));
    if (!media.streamed) data.insert(data.end(), media.bytes.begin(), media.bytes.end());
    // The area only grows, so this test also catches labels that outgrew 32 bits, before any of
    // the narrowed offsets is written out.
    if (data.size() > UINT32_MAX) {
      error = "the bank's data is larger than 4 GiB";
      return false;
    }
  }

  out.clear();
  out.insert(out.end(), std::begin(audiokit::kBankMagic), std::end(audiokit::kBankMagic));
  Put16(out, audiokit::kBankVersion);
  Put16(out, 0);
  Put32(out, source.id);
  Put32(out, static_cast<uint32_t>(source.media.size()));
  Put32(out, static_cast<uint32_t>(markerCount));
  Put32(out, static_cast<uint32_t>(source.events.size()));
  Put32(out, static_cast<uint32_t>(actionCount));
  Put32(out, static_cast<uint32_t>(source.containers.size()));
  Put32(out, static_cast<uint32_t>(caseCount));
  Put32(out, static_cast<uint32_t>(data.size()));
  for (size_t i = 0; i < source.media.size(); ++i) {
    const SoundBankMedia& media = source.media[i];
    Put32(out, media.id);
    // Offsets count from the start of the data area, not of the file; streamed media carry neither
    // an offset nor a size.
    Put32(out, media.streamed ? 0 : mediaOffsets[i]);
    Put32(out, media.streamed ? 0 : static_cast<uint32_t>(media.bytes.size()));
    // The caps checked earlier keep this and the other 16-bit counts from being cut off.
    Put16(out, static_cast<uint16_t>(media.markers.size()));
    out.push_back(media.streamed ? audiokit::kMediaStreamed : audiokit::kMediaEmbedded);
    out.push_back(0);
  }
  size_t label = 0;
  for (const SoundBankMedia& media : source.media) {
    for (const SoundBankMarker& marker : media.markers) {
      Put32(out, marker.frame);
      Put32(out, labelOffsets[label++]);
    }
  }
  for (const SoundBankEvent& event : source.events) {
    Put32(out, event.id);
    Put32(out, std::bit_cast<uint32_t>(event.radius));
    Put16(out, static_cast<uint16_t>(event.actions.size()));
    Put16(out, 0);
  }
  // Actions carry no event id, so they follow in event order and the counts above divide them:
  // counts of 2 and 3 give the first event actions 0 and 1, the second 2 to 4.
  for (const SoundBankEvent& event : source.events) {
    for (const audiokit::Action& action : event.actions) PutAction(out, action);
  }
  for (const SoundBankContainer& container : source.containers) {
    Put32(out, container.id);
    Put32(out, container.groupId);
    Put32(out, container.defaultMediaId);
    Put16(out, static_cast<uint16_t>(container.cases.size()));
    Put16(out, 0);
  }
  for (const SoundBankContainer& container : source.containers) {
    for (const audiokit::SwitchCase& entry : container.cases) {
      Put32(out, entry.switchId);
      Put32(out, entry.mediaId);
    }
  }
  out.insert(out.end(), data.begin(), data.end());

  std::string readError;
  if (audiokit::Bank::Read(out, readError) == nullptr) {
    out.clear();
    error = "the bank would not read back: " + readError;
    return false;
  }
  return true;
}

// The reverse direction: bytes and labels are copied, so the source can be edited and passed to
// WriteSoundBank again without touching the bank.
SoundBankSource SoundBankSourceOf(const audiokit::Bank& bank) {
  SoundBankSource source;
  source.id = bank.Id();
  for (const audiokit::Media& media : bank.AllMedia()) {
    SoundBankMedia& out = source.media.emplace_back();
    out.id = media.id;
    out.streamed = media.streamed;
    out.bytes.assign(media.bytes.begin(), media.bytes.end());
    for (const audiokit::Marker& marker : media.markers) out.markers.push_back({marker.frame, std::string(marker.label)});
  }
  for (const audiokit::Event& event : bank.Events()) {
    source.events.push_back({event.id, event.radius, {event.actions.begin(), event.actions.end()}});
  }
  for (const audiokit::SwitchContainer& container : bank.Containers()) {
    source.containers.push_back(
        {container.id, container.groupId, container.defaultMediaId, {container.cases.begin(), container.cases.end()}});
  }
  return source;
}

}  // namespace qv::tools
