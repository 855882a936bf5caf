// The audio kit's banks: the byte format (written down here, and only here), and its reader.
//
// A bank holds the kit's events (what a posted event does, as an ordered list of actions), its
// media (Ogg Vorbis bytes embedded in the bank, or ids that the kit's file I/O resolves to a
// package entry or a loose file for streaming), the markers of each media and small switch
// containers (a switch group picks which media a play action plays on a game object). Names are
// not stored: events, media, states, switches and containers are known by their ids
// (kits/audio/bank/NameId.h). Only marker labels are text, since they reach the game as they are.
//
// Who calls it: the kit, when the sound back-end loads a bank from memory (the sound manager's
// "bnk" resources hold the bytes); tools/sound/bank writes the format, and nothing else does.
// Threads: Bank::Read on any thread; a Bank is immutable once read, so any number of threads may
// read it at once.
//
// Borrowed bytes: a Bank does not copy the bank's bytes. Its embedded media spans and marker
// labels point into the span given to Bank::Read, which must stay alive and unchanged as long as
// the Bank (the sound manager keeps each loaded bank's data block until the bank is unloaded).
//
// ---------------------------------------------------------------------------------------------
// The format (version 1). Little-endian, explicit widths, no padding; fields are read one by one.
//
// Header, 40 bytes:
//   offset  size  field
//        0     4  magic: the bytes "QVBK"
//        4     2  u16 version: 1
//        6     2  u16 reserved: 0
//        8     4  u32 bank id (NameToId of the bank's name; not 0)
//       12     4  u32 media count              (at most kMaxMedia)
//       16     4  u32 marker count             (at most kMaxMarkers)
//       20     4  u32 event count              (at most kMaxEvents)
//       24     4  u32 action count             (at most kMaxActions)
//       28     4  u32 switch container count   (at most kMaxContainers)
//       32     4  u32 switch case count        (at most kMaxCases)
//       36     4  u32 data size: bytes of the data area at the end
// Then six tables back to back, in this order, each entry of a fixed size:
//   media table      media count  x 16 bytes
//   marker table     marker count x  8 bytes
//   event table      event count  x 12 bytes
//   action table     action count x 16 bytes
//   container table  container count x 16 bytes
//   case table       case count   x  8 bytes
// and then the data area (data size bytes: marker labels and embedded media). The bank ends
// exactly there: 40 + the tables + data size is the bank's whole size.
//
// Media entry (16 bytes), sorted by strictly ascending id:
//   0 u32 media id (not 0)
//   4 u32 data offset, from the start of the data area
//   8 u32 data size
//  12 u16 marker count (at most kMaxMarkersPerMedia)
//  14 u8  storage: 0 embedded (offset and size give Ogg Vorbis bytes inside the data area, at
//         least 4 bytes, starting with "OggS"); 1 streamed (offset and size are 0; the kit asks
//         its file I/O for the media by id)
//  15 u8  reserved: 0
// Markers: the marker table holds the first media's markers, then the second's, and so on; the
// media's marker counts add up to the marker count. Within one media markers are in
// non-decreasing position order.
// Marker entry (8 bytes):
//   0 u32 position in frames from the media's start
//   4 u32 label offset in the data area: a text of 1 to kMaxLabelLength bytes ended by a 0 byte,
//         all inside the data area
//
// Event entry (12 bytes), sorted by strictly ascending id:
//   0 u32 event id (not 0)
//   4 f32 radius: how far the event's sounds carry, in world units; finite, above 0 and at most
//         kMaxRadius. The kit's maximum-radius query answers the largest radius of the sounds
//         playing on a game object.
//   8 u16 action count (at most kMaxActionsPerEvent)
//  10 u16 reserved: 0
// Actions: as markers, the first event's actions, then the second's; the counts add up to the
// action count. An event's actions run in table order when it is posted.
// Action entry (16 bytes):
//   0 u8  type (ActionType)
//   1 u8  flags (below); bits that do not belong to the type are 0
//   2 u16 reserved: 0
//   4 u32 target
//   8 u32 a
//  12 u32 b
//   type 1 play:    target = a media id of this bank, or with flag 0x02 a switch container id of
//                   this bank; flag 0x01 loops the media; a = f32 gain (finite, 0 to kMaxGain);
//                   b = f32 radius of this play (finite, 0 to kMaxRadius; 0 means the event's
//                   radius).
//   type 2 stop,
//   type 3 pause,
//   type 4 resume:  target = an event id of this bank (what that event plays on the object), or
//                   with flag 0x04 a media id of this bank (that media wherever it plays on the
//                   object); a = fade in ms (at most kMaxFadeMs, linear); b = 0.
//   type 5 set state:  target = state group id (not 0); a = state id (not 0); b = 0. Global.
//   type 6 set switch: target = switch group id (not 0); a = switch id (not 0); b = 0. On the
//                      game object the event is posted on.
//
// Switch container entry (16 bytes), sorted by strictly ascending id:
//   0 u32 container id (not 0)
//   4 u32 switch group id (not 0)
//   8 u32 default media id: a media of this bank, played while the object's switch of that group
//         matches no case (or was never set)
//  12 u16 case count (1 to kMaxCasesPerContainer)
//  14 u16 reserved: 0
// Cases: the first container's, then the second's; the counts add up to the case count.
// Case entry (8 bytes), within one container sorted by strictly ascending switch id:
//   0 u32 switch id (not 0)
//   4 u32 media id: a media of this bank
// ---------------------------------------------------------------------------------------------
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kits/audio/bank/NameId.h"

namespace audiokit {

inline constexpr uint8_t kBankMagic[4] = {'Q', 'V', 'B', 'K'};
inline constexpr uint16_t kBankVersion = 1;
inline constexpr uint32_t kBankHeaderSize = 40;
inline constexpr uint32_t kMediaEntrySize = 16;
inline constexpr uint32_t kMarkerEntrySize = 8;
inline constexpr uint32_t kEventEntrySize = 12;
inline constexpr uint32_t kActionEntrySize = 16;
inline constexpr uint32_t kContainerEntrySize = 16;
inline constexpr uint32_t kCaseEntrySize = 8;

inline constexpr uint32_t kMaxMedia = 16384;
inline constexpr uint32_t kMaxMarkers = 65536;
inline constexpr uint32_t kMaxMarkersPerMedia = 1024;
inline constexpr uint32_t kMaxEvents = 16384;
inline constexpr uint32_t kMaxActions = 65536;
inline constexpr uint32_t kMaxActionsPerEvent = 64;
inline constexpr uint32_t kMaxContainers = 4096;
inline constexpr uint32_t kMaxCases = 65536;
inline constexpr uint32_t kMaxCasesPerContainer = 256;
inline constexpr uint32_t kMaxLabelLength = 255;
inline constexpr uint32_t kMaxFadeMs = 60000;
inline constexpr float kMaxGain = 16.0f;
inline constexpr float kMaxRadius = 1.0e6f;

inline constexpr uint8_t kMediaEmbedded = 0;
inline constexpr uint8_t kMediaStreamed = 1;

inline constexpr uint8_t kActionLoop = 0x01;           // play
inline constexpr uint8_t kActionOnContainer = 0x02;    // play
inline constexpr uint8_t kActionOnMedia = 0x04;        // stop, pause, resume

enum class ActionType : uint8_t { Play = 1, Stop = 2, Pause = 3, Resume = 4, SetState = 5, SetSwitch = 6 };

struct Marker {
  uint32_t frame = 0;
  std::string_view label;  // borrowed from the bank's bytes
};

struct Media {
  uint32_t id = 0;
  bool streamed = false;
  std::span<const uint8_t> bytes;  // embedded Ogg Vorbis bytes, borrowed; empty when streamed
  std::span<const Marker> markers;
};

// One action, decoded. Fields that do not belong to the type keep their defaults.
struct Action {
  ActionType type = ActionType::Play;
  uint32_t target = 0;       // play: media or container; stop/pause/resume: event or media;
                             // state/switch: the group
  bool loop = false;         // play
  bool onContainer = false;  // play: target is a switch container
  bool onMedia = false;      // stop/pause/resume: target is a media, else an event
  float gain = 1.0f;         // play
  float radius = 0.0f;       // play; 0 = the event's radius
  uint32_t fadeMs = 0;       // stop/pause/resume
  uint32_t value = 0;        // state/switch: the state or switch id

  bool operator==(const Action&) const = default;
};

struct Event {
  uint32_t id = 0;
  float radius = 0.0f;
  std::span<const Action> actions;
};

struct SwitchCase {
  uint32_t switchId = 0;
  uint32_t mediaId = 0;

  bool operator==(const SwitchCase&) const = default;
};

struct SwitchContainer {
  uint32_t id = 0;
  uint32_t groupId = 0;
  uint32_t defaultMediaId = 0;
  std::span<const SwitchCase> cases;

  // The media to play while the object's switch of the group is switchId (0: never set).
  uint32_t MediaFor(uint32_t switchId) const;
};

class Bank {
 public:
  // The bank in bytes, or null with a one-line reason in error ("event 2: radius is not finite").
  // Every count, offset, size, float and reference is checked; nothing in the bytes can make the
  // reader crash, loop long or allocate more than a small multiple of the bytes' size. The bytes
  // are borrowed (see above).
  static std::unique_ptr<const Bank> Read(std::span<const uint8_t> bytes, std::string& error);

  Bank(const Bank&) = delete;
  Bank& operator=(const Bank&) = delete;

  uint32_t Id() const { return id_; }
  std::span<const Media> AllMedia() const { return media_; }
  std::span<const Event> Events() const { return events_; }
  std::span<const SwitchContainer> Containers() const { return containers_; }

  // Lookups by id (binary search); null when the bank has no such entry.
  const Media* FindMedia(uint32_t id) const;
  const Event* FindEvent(uint32_t id) const;
  const SwitchContainer* FindContainer(uint32_t id) const;

 private:
  Bank() = default;
  friend class BankParser;

  uint32_t id_ = 0;
  std::vector<Media> media_;
  std::vector<Marker> markers_;
  std::vector<Event> events_;
  std::vector<Action> actions_;
  std::vector<SwitchContainer> containers_;
  std::vector<SwitchCase> cases_;
};

}  // namespace audiokit
