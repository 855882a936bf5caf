/*
 * A sample bank is written by WriteSoundBank and read by Bank::Read, which must agree on the
 * format. The first test compares the bank read back with its source, sorted the way the writer
 * does it. The second changes the source so that writing has to fail. The third alters a finished
 * bank: CorruptBank works out where a field lies, a table row patches it, and the reader must
 * return null with a fitting error. Rows in both tables rely on the sample's exact counts and
 * entry order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>

#include "kits/audio/bank/Bank.h"
#include "tools/sound/bank/BankWriter.h"

namespace {

using audiokit::Action;
using audiokit::ActionType;
using audiokit::Bank;
using audiokit::NameToId;
using qv::tools::SoundBankSource;

// container decides which table the target is looked up in, so it has to match what the name
// stands for in the sample. Fields with no parameter keep their defaults.
Action Play(const char* target, bool container, bool loop, float gain, float radius) {
  Action a;
  a.type = ActionType::Play;
  a.target = NameToId(target);
  a.onContainer = container;
  a.loop = loop;
  a.gain = gain;
  a.radius = radius;
  return a;
}

// Despite the name, the target is a media id when media is true. Stop, Pause and Resume share this
// shape, each with a fade in milliseconds.
Action OnEvent(ActionType type, const char* target, bool media, uint32_t fadeMs) {
  Action a;
  a.type = type;
  a.target = NameToId(target);
  a.onMedia = media;
  a.fadeMs = fadeMs;
  return a;
}

Action Set(ActionType type, const char* group, const char* value) {
  Action a;
  a.type = type;
  a.target = NameToId(group);
  a.value = NameToId(value);
  return a;
}

// Every kind of entry the format has, in an order the writer must sort.
SoundBankSource SampleSource() {
  SoundBankSource s;
  s.id = NameToId("Level1");
  // The embedded bytes start with OggS because the reader checks for it. Two markers share frame
  // 100: equal positions are legal, only going backwards is refused.
  s.media.push_back({NameToId("amb_wind"), false, {'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6, 7, 8},
                     {{100, "gust"}, {100, "gust2"}, {4800, "calm"}}});
  s.media.push_back({NameToId("music_theme"), true, {}, {{0, "intro"}}});
  s.media.push_back({NameToId("step_grass"), false, {'O', 'g', 'g', 'S', 9}, {}});
  s.containers.push_back({NameToId("steps"), NameToId("surface"), NameToId("step_grass"),
                          {{NameToId("stone"), NameToId("amb_wind")}, {NameToId("grass"), NameToId("step_grass")}}});
  // Tests address these events by position in the source, 0 for play_ambience, 1 for stop_ambience
  // and 2 for silence, so new ones belong at the end.
  s.events.push_back({NameToId("play_ambience"), 40.0f,
                      {Play("amb_wind", false, true, 0.5f, 0.0f), Play("steps", true, false, 1.0f, 12.5f),
                       Set(ActionType::SetSwitch, "surface", "grass")}});
  s.events.push_back({NameToId("stop_ambience"), 1.0f,
                      {OnEvent(ActionType::Stop, "play_ambience", false, 250),
                       OnEvent(ActionType::Pause, "music_theme", true, 0),
                       OnEvent(ActionType::Resume, "play_ambience", false, 60000),
                       Set(ActionType::SetState, "music", "calm")}});
  // An event without actions is valid. In total the sample holds 3 media, 4 markers, 3 events, 7
  // actions, 1 container and 2 cases, which the corrupting rows count on.
  s.events.push_back({NameToId("silence"), 3.0f, {}});
  return s;
}

std::vector<uint8_t> Write(const SoundBankSource& source) {
  std::vector<uint8_t> bytes;
  std::string error;
  // ASSERT_TRUE needs a function returning void, so a failed write is recorded here and the caller
  // still gets the bytes as they are.
  EXPECT_TRUE(qv::tools::WriteSoundBank(source, bytes, error)) << error;
  return bytes;
}

TEST(BankRead, WrittenBankReadsBackEqual) {
  const SoundBankSource source = SampleSource();
  const std::vector<uint8_t> bytes = Write(source);
  std::string error;
  const auto bank = Bank::Read(bytes, error);
  ASSERT_NE(bank, nullptr) << error;

  SoundBankSource expected = source;
  // The bank stores media, events and cases in strictly ascending id order, so the source is
  // sorted likewise before comparing. Actions and markers keep their order.
  auto byId = [](const auto& x, const auto& y) { return x.id < y.id; };
  std::sort(expected.media.begin(), expected.media.end(), byId);
  std::sort(expected.events.begin(), expected.events.end(), byId);
  std::sort(expected.containers[0].cases.begin(), expected.containers[0].cases.end(),
            [](const auto& x, const auto& y) { return x.switchId < y.switchId; });
  EXPECT_EQ(qv::tools::SoundBankSourceOf(*bank), expected);

  // Lookups, and the borrowed bytes: media and labels point into the caller's buffer.
  const audiokit::Media* wind = bank->FindMedia(NameToId("AMB_WIND"));
  ASSERT_NE(wind, nullptr);
  EXPECT_GE(wind->bytes.data(), bytes.data());
  EXPECT_LE(wind->bytes.data() + wind->bytes.size(), bytes.data() + bytes.size());
  // Labels are char data and the buffer is bytes, so both pointers are cast to void to be
  // compared.
  EXPECT_GE(static_cast<const void*>(wind->markers[0].label.data()), static_cast<const void*>(bytes.data()));
  EXPECT_EQ(bank->FindMedia(NameToId("nothing")), nullptr);
  ASSERT_NE(bank->FindEvent(NameToId("stop_ambience")), nullptr);
  EXPECT_EQ(bank->FindEvent(NameToId("stop_ambience"))->actions.size(), 4u);
  EXPECT_EQ(bank->FindEvent(NameToId("amb_wind")), nullptr);
  const audiokit::SwitchContainer* steps = bank->FindContainer(NameToId("steps"));
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps->MediaFor(NameToId("stone")), NameToId("amb_wind"));
  EXPECT_EQ(steps->MediaFor(NameToId("grass")), NameToId("step_grass"));
  // Neither 0 nor sand has a case, so both fall back to the default media.
  EXPECT_EQ(steps->MediaFor(0), NameToId("step_grass"));
  EXPECT_EQ(steps->MediaFor(NameToId("sand")), NameToId("step_grass"));
}

TEST(BankRead, WriterRefusesWhatTheReaderWould) {
  struct Case {
    const char* name;
    std::function<void(SoundBankSource&)> change;
    const char* error;
  };
  // Target 7 is an id the sample lacks. The 65 actions are one above the limit and are copies of
  // one valid action, so only their number is wrong.
  const Case cases[] = {
      {"duplicate media", [](SoundBankSource& s) { s.media.push_back(s.media[1]); }, "two media"},
      {"duplicate event", [](SoundBankSource& s) { s.events.push_back(s.events[2]); }, "two events"},
      {"65 actions", [](SoundBankSource& s) { s.events[2].actions.assign(65, s.events[1].actions[3]); }, "more than 64"},
      {"missing target", [](SoundBankSource& s) { s.events[0].actions[0].target = 7; }, "would not read back"},
      {"bank id 0", [](SoundBankSource& s) { s.id = 0; }, "bank id is 0"},
  };
  for (const Case& c : cases) {
    SoundBankSource source = SampleSource();
    c.change(source);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(qv::tools::WriteSoundBank(source, bytes, error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

// Byte positions in the sample bank, from the layout in Bank.h.
class CorruptBank {
 public:
  // The counts are read while the header is still intact and then kept. A row may overwrite a
  // count in bytes, yet the offsets below go on pointing at the real tables.
  CorruptBank() : bytes(Write(SampleSource())) {
    std::string error;
    bank_ = Bank::Read(bytes, error);
    media_ = U32(12), markers_ = U32(16), events_ = U32(20), actions_ = U32(24), containers_ = U32(28),
    cases_ = U32(32);
  }

  // Reads four bytes, low one first: 39 30 00 00 gives 0x3039, or 12345. The top byte is widened
  // before the shift, because as an int a value of 0x80 or more would run into the sign bit.
  uint32_t U32(size_t at) const {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
  }
  // Overwrites in place and never grows the vector, so all four bytes from at must exist.
  void Put32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void Put16(size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  // The bit pattern is stored, not a converted number, so NaN and infinity reach the reader as
  // they are.
  void PutF(size_t at, float value) { Put32(at, std::bit_cast<uint32_t>(value)); }

  // Each table starts where the one before ends, which is that table's offset at index count. With
  // the sample's counts, media start at 40, markers at 40 + 3 * 16 = 88, events at 88 + 4 * 8 =
  // 120, actions at 156, the container at 268, cases at 284 and data at 300. A new record size or
  // table order must be followed here.
  size_t Media(size_t i) const { return 40 + 16 * i; }
  size_t Marker(size_t i) const { return Media(media_) + 8 * i; }
  size_t Event(size_t i) const { return Marker(markers_) + 12 * i; }
  size_t ActionAt(size_t i) const { return Event(events_) + 16 * i; }
  size_t Container(size_t i) const { return ActionAt(actions_) + 16 * i; }
  size_t Case(size_t i) const { return Container(containers_) + 8 * i; }
  size_t Data() const { return Case(cases_); }

  // The index counts in table order, sorted by id, and not in the order of SampleSource. The
  // sample has both kinds, so the final 0 is not reached.
  size_t MediaIndex(bool streamed) const {
    for (size_t i = 0; i < bank_->AllMedia().size(); ++i) {
      if (bank_->AllMedia()[i].streamed == streamed) return i;
    }
    return 0;
  }
  // The k-th marker of a media, as an index of the marker table.
  size_t MarkerIndex(const char* media, size_t k) const {
    // A media stores only how many markers it has, so its first one is found by adding up the
    // counts of the media before it.
    size_t index = 0;
    for (const audiokit::Media& m : bank_->AllMedia()) {
      if (m.id == NameToId(media)) break;
      index += m.markers.size();
    }
    return index + k;
  }
  // The difference of two pointers into the same array is the index. The name must exist in the
  // sample, since an unknown one gives null.
  size_t EventIndex(const char* name) const { return bank_->FindEvent(NameToId(name)) - bank_->Events().data(); }
  // The first action of the type in the action table.
  size_t Action(ActionType type) const {
    // Unlike the index helpers, this returns a byte offset. Actions of successive events lie back
    // to back, so index runs on across events without a reset.
    size_t index = 0;
    for (const audiokit::Event& e : bank_->Events()) {
      // Inside this class plain Action means the method, so the type needs its namespace.
      for (const audiokit::Action& a : e.actions) {
        if (a.type == type) return ActionAt(index);
        ++index;
      }
    }
    return 0;
  }

  // Declared before bank_, which points into it, so that bank_ is destroyed first. Resizing can
  // move the buffer, so a row that resizes must not use the bank_ lookups afterwards.
  std::vector<uint8_t> bytes;

 private:
  std::unique_ptr<const Bank> bank_;
  uint32_t media_, markers_, events_, actions_, containers_, cases_;
};

TEST(BankRead, EachCorruptedFieldIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void(CorruptBank&)> corrupt;
    const char* error;
  };
  // Many values sit one step past a limit, such as 5 markers for the sample's 4 or 8 actions for
  // its 7. Others fall short: stop_ambience claiming 3 of its 4 actions leaves one of the 7
  // unclaimed. A count of 0xffffffff must be stopped by the cap and not by the size comparison. An
  // embedded size of 0xffffffff must be refused even if adding its offset in 32 bits would wrap
  // round to a small number. Id 12345 is printed as 0x00003039.
  const Case cases[] = {
      {"shorter than the header", [](CorruptBank& b) { b.bytes.resize(39); }, "shorter than its 40-byte header"},
      {"magic", [](CorruptBank& b) { b.bytes[3] = 'X'; }, "magic"},
      {"version", [](CorruptBank& b) { b.Put16(4, 2); }, "version 2"},
      {"header reserved", [](CorruptBank& b) { b.Put16(6, 1); }, "header: reserved"},
      {"bank id", [](CorruptBank& b) { b.Put32(8, 0); }, "bank id is 0"},
      {"media count cap", [](CorruptBank& b) { b.Put32(12, audiokit::kMaxMedia + 1); }, "media count 16385 is above"},
      {"marker count cap", [](CorruptBank& b) { b.Put32(16, 0xffffffff); }, "marker count"},
      {"case count cap", [](CorruptBank& b) { b.Put32(32, 0x80000000); }, "switch case count"},
      {"event count past the size", [](CorruptBank& b) { b.Put32(20, b.U32(20) + 1); }, "header describes"},
      {"data size", [](CorruptBank& b) { b.Put32(36, b.U32(36) - 1); }, "header describes"},
      {"trailing byte", [](CorruptBank& b) { b.bytes.push_back(0); }, "header describes"},
      {"truncated", [](CorruptBank& b) { b.bytes.pop_back(); }, "header describes"},
      {"media id 0", [](CorruptBank& b) { b.Put32(b.Media(0), 0); }, "media 0: id is 0"},
      {"media order", [](CorruptBank& b) { b.Put32(b.Media(1), b.U32(b.Media(0))); }, "media 1: ids are not strictly"},
      {"media reserved", [](CorruptBank& b) { b.bytes[b.Media(0) + 15] = 1; }, "media 0: reserved"},
      {"storage", [](CorruptBank& b) { b.bytes[b.Media(0) + 14] = 2; }, "storage 2"},
      {"streamed with data", [](CorruptBank& b) { b.Put32(b.Media(b.MediaIndex(true)) + 8, 1); },
       "streamed media has a data"},
      {"embedded past the data", [](CorruptBank& b) { b.Put32(b.Media(b.MediaIndex(false)) + 4, 0xfffffff0); },
       "run past the data area"},
      {"embedded size wraps", [](CorruptBank& b) { b.Put32(b.Media(b.MediaIndex(false)) + 8, 0xffffffff); },
       "run past the data area"},
      {"not Ogg",
       [](CorruptBank& b) { b.bytes[b.Data() + b.U32(b.Media(b.MediaIndex(false)) + 4)] = 'X'; },
       "not an Ogg stream"},
      {"embedded too short", [](CorruptBank& b) { b.Put32(b.Media(b.MediaIndex(false)) + 8, 3); }, "not an Ogg stream"},
      {"markers per media", [](CorruptBank& b) { b.Put16(b.Media(0) + 12, 1025); }, "more than 1024 markers"},
      {"marker counts past the table", [](CorruptBank& b) { b.Put16(b.Media(0) + 12, 5); }, "exceed the marker table"},
      {"marker counts short", [](CorruptBank& b) { b.Put16(b.Media(b.MediaIndex(true)) + 12, 0); },
       "do not add up to the marker count"},
      {"label offset", [](CorruptBank& b) { b.Put32(b.Marker(0) + 4, b.U32(36)); }, "label offset is past"},
      {"label unterminated", [](CorruptBank& b) { b.Put32(b.Marker(0) + 4, b.U32(36) - 1); }, "label is not ended"},
      {"label empty", [](CorruptBank& b) { b.Put32(b.Marker(0) + 4, b.U32(b.Marker(1) + 4) - 1); }, "label is empty"},
      {"marker order", [](CorruptBank& b) { b.Put32(b.Marker(b.MarkerIndex("amb_wind", 2)), 99); },
       "positions of one media go backwards"},
      {"event id 0", [](CorruptBank& b) { b.Put32(b.Event(0), 0); }, "event 0: id is 0"},
      {"event order", [](CorruptBank& b) { b.Put32(b.Event(2), b.U32(b.Event(1))); }, "event 2: ids are not"},
      {"event radius NaN", [nan](CorruptBank& b) { b.PutF(b.Event(1) + 4, nan); }, "radius is not finite"},
      {"event radius inf", [inf](CorruptBank& b) { b.PutF(b.Event(1) + 4, inf); }, "radius is not finite"},
      {"event radius 0", [](CorruptBank& b) { b.PutF(b.Event(1) + 4, 0.0f); }, "radius is not in"},
      {"event radius negative", [](CorruptBank& b) { b.PutF(b.Event(1) + 4, -5.0f); }, "radius is not in"},
      {"event radius too far", [](CorruptBank& b) { b.PutF(b.Event(1) + 4, 2e6f); }, "radius is not in"},
      {"event reserved", [](CorruptBank& b) { b.Put16(b.Event(0) + 10, 1); }, "event 0: reserved"},
      {"actions per event", [](CorruptBank& b) { b.Put16(b.Event(0) + 8, 65); }, "more than 64 actions"},
      {"action counts past the table", [](CorruptBank& b) { b.Put16(b.Event(0) + 8, 8); }, "exceed the action table"},
      {"action counts short", [](CorruptBank& b) { b.Put16(b.Event(b.EventIndex("stop_ambience")) + 8, 3); },
       "do not add up to the action count"},
      {"action reserved", [](CorruptBank& b) { b.Put16(b.ActionAt(0) + 2, 1); }, "action 0: reserved"},
      {"action type 0", [](CorruptBank& b) { b.bytes[b.ActionAt(0)] = 0; }, "unknown type 0"},
      {"action type 7", [](CorruptBank& b) { b.bytes[b.ActionAt(0)] = 7; }, "unknown type 7"},
      {"play flags", [](CorruptBank& b) { b.bytes[b.Action(ActionType::Play) + 1] |= 0x04; }, "unknown flags for play"},
      {"play missing media", [](CorruptBank& b) { b.Put32(b.Action(ActionType::Play) + 4, 12345); },
       "is no media of the bank"},
      {"play media as container", [](CorruptBank& b) { b.bytes[b.Action(ActionType::Play) + 1] ^= 0x02; },
       "is no "},
      {"play gain NaN", [nan](CorruptBank& b) { b.PutF(b.Action(ActionType::Play) + 8, nan); }, "gain"},
      {"play gain negative", [](CorruptBank& b) { b.PutF(b.Action(ActionType::Play) + 8, -0.5f); }, "gain"},
      {"play gain too loud", [](CorruptBank& b) { b.PutF(b.Action(ActionType::Play) + 8, 17.0f); }, "gain"},
      {"play radius inf", [inf](CorruptBank& b) { b.PutF(b.Action(ActionType::Play) + 12, inf); }, "radius"},
      {"play radius negative", [](CorruptBank& b) { b.PutF(b.Action(ActionType::Play) + 12, -1.0f); }, "radius"},
      {"stop flags", [](CorruptBank& b) { b.bytes[b.Action(ActionType::Stop) + 1] = 0x01; }, "unknown flags for stop"},
      {"stop missing event", [](CorruptBank& b) { b.Put32(b.Action(ActionType::Stop) + 4, 12345); },
       "is no event of the bank"},
      {"stop event as media", [](CorruptBank& b) { b.bytes[b.Action(ActionType::Stop) + 1] = 0x04; },
       "is no media of the bank"},
      {"pause missing media", [](CorruptBank& b) { b.Put32(b.Action(ActionType::Pause) + 4, 12345); },
       "is no media of the bank"},
      {"fade", [](CorruptBank& b) { b.Put32(b.Action(ActionType::Resume) + 8, 60001); }, "fade of 60001 ms"},
      {"stop unused", [](CorruptBank& b) { b.Put32(b.Action(ActionType::Stop) + 12, 1); }, "unused field"},
      {"state group 0", [](CorruptBank& b) { b.Put32(b.Action(ActionType::SetState) + 4, 0); }, "group id is 0"},
      {"switch value 0", [](CorruptBank& b) { b.Put32(b.Action(ActionType::SetSwitch) + 8, 0); }, "switch id is 0"},
      {"state flags", [](CorruptBank& b) { b.bytes[b.Action(ActionType::SetState) + 1] = 1; }, "flags on a state"},
      {"switch unused", [](CorruptBank& b) { b.Put32(b.Action(ActionType::SetSwitch) + 12, 1); }, "unused field"},
      {"container id 0", [](CorruptBank& b) { b.Put32(b.Container(0), 0); }, "switch container 0: id is 0"},
      {"container group 0", [](CorruptBank& b) { b.Put32(b.Container(0) + 4, 0); }, "switch group id is 0"},
      {"container default", [](CorruptBank& b) { b.Put32(b.Container(0) + 8, 12345); }, "default media 0x00003039"},
      {"container reserved", [](CorruptBank& b) { b.Put16(b.Container(0) + 14, 1); }, "container 0: reserved"},
      {"container no cases", [](CorruptBank& b) { b.Put16(b.Container(0) + 12, 0); }, "case count is not 1 to 256"},
      {"container cases past the table", [](CorruptBank& b) { b.Put16(b.Container(0) + 12, 3); },
       "exceed the case table"},
      {"container cases short",
       [](CorruptBank& b) {
         // Claiming one of the two cases leaves the other without an owner.
         b.Put16(b.Container(0) + 12, 1);
       },
       "do not add up to the case count"},
      {"case switch 0", [](CorruptBank& b) { b.Put32(b.Case(1), 0); }, "switch case 1: switch id is 0"},
      {"case order", [](CorruptBank& b) { b.Put32(b.Case(1), b.U32(b.Case(0))); }, "not strictly ascending"},
      {"case media", [](CorruptBank& b) { b.Put32(b.Case(0) + 4, 12345); }, "media 0x00003039 is not in the bank"},
  };
  {
    // The untouched sample must read first, or every refusal below could have the same unrelated
    // cause.
    CorruptBank clean;
    std::string error;
    ASSERT_NE(Bank::Read(clean.bytes, error), nullptr) << error;
  }
  for (const Case& c : cases) {
    CorruptBank bank;
    c.corrupt(bank);
    std::string error;
    EXPECT_EQ(Bank::Read(bank.bytes, error), nullptr) << c.name;
    // A null result alone would not prove that the intended check fired, so the text is matched
    // too.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
