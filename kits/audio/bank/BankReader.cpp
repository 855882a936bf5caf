// Bank::Read: every check of the format in Bank.h, in the order the bytes come, so the first
// fault found is the one reported.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kits/audio/bank/Bank.h"

namespace audiokit {

namespace {

// Builds the value from single bytes, low byte first, so neither the host's byte order nor the
// alignment of p matters: bytes 34 12 give 0x1234. The caller must have checked that two bytes are
// there.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to uint32_t before its shift, so the top byte never passes through a signed
// int.
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// Reinterprets the bits without a numeric conversion, so NaN and infinity can come out; callers
// test the result before they keep it.
float F32(const uint8_t* p) { return std::bit_cast<float>(U32(p)); }

// The longest text is "0x", eight digits and the terminator, 11 bytes, so the buffer of 16 is
// never cut short.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

}  // namespace

// Single-use parser: Header works out where each table starts, and the later steps append checked
// entries to the bank. Entries refer to their children by spans into the bank's own vectors, so
// each vector that spans point into is reserved to its full count before the first push_back; a
// reallocation would leave those spans dangling.
class BankParser {
 public:
  BankParser(std::span<const uint8_t> bytes, std::string& error) : bytes_(bytes), error_(error) {}

  // Returns null on the first failed check, with the reason in error_; on success error_ is not
  // touched. bank_ only borrows the object, and the local unique_ptr owns it until the return, so
  // an early exit also frees a partly filled bank.
  std::unique_ptr<const Bank> Parse() {
    std::unique_ptr<Bank> bank(new Bank);
    bank_ = bank.get();
    // The order is a dependency as well as the byte order's concern: containers look up media, and
    // actions look up media, events and containers, so actions come last although their table lies
    // before the container table.
    if (!Header() || !MediaAndMarkers() || !Events() || !Containers() || !Actions()) return nullptr;
    return bank;
  }

 private:
  // Returns false so that a check can report and leave in one return statement.
  bool Fail(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool Header() {
    // Must come first: the reads below use fixed offsets up to byte 39 without further tests.
    if (bytes_.size() < kBankHeaderSize) {
      return Fail("bank of " + std::to_string(bytes_.size()) + " bytes is shorter than its 40-byte header");
    }
    const uint8_t* p = bytes_.data();
    if (std::memcmp(p, kBankMagic, 4) != 0) return Fail("not a bank: the magic is not \"QVBK\"");
    if (U16(p + 4) != kBankVersion) return Fail("bank version " + std::to_string(U16(p + 4)) + " is not 1");
    if (U16(p + 6) != 0) return Fail("header: reserved field is not 0");
    bank_->id_ = U32(p + 8);
    if (bank_->id_ == 0) return Fail("header: bank id is 0");
    // Holds a reference to the parser's member, so the loop below can fill the members through a
    // const array.
    struct Count {
      const char* what;
      uint32_t& value;
      uint32_t max;
    };
    // The rows must stay in the order of the header's fields, since the row index alone decides
    // which four bytes are read.
    const Count counts[] = {{"media", mediaCount_, kMaxMedia},      {"marker", markerCount_, kMaxMarkers},
                            {"event", eventCount_, kMaxEvents},     {"action", actionCount_, kMaxActions},
                            {"switch container", containerCount_, kMaxContainers},
                            {"switch case", caseCount_, kMaxCases}};
    for (size_t i = 0; i < std::size(counts); ++i) {
      // Row 0 (media) is read at byte 12, row 1 (marker) at 16, and so on to row 5 (switch case)
      // at 32; the data size follows at 36.
      counts[i].value = U32(p + 12 + 4 * i);
      if (counts[i].value > counts[i].max) {
        return Fail(std::string("header: ") + counts[i].what + " count " + std::to_string(counts[i].value) +
                    " is above the limit of " + std::to_string(counts[i].max));
      }
    }
    dataSize_ = U32(p + 36);
    // 64-bit sums: no count or size can wrap the total.
    uint64_t offset = kBankHeaderSize;
    // The tables lie back to back in this fixed order, with the data area last. With 2 media, for
    // example, the marker table starts at kBankHeaderSize + 2 * kMediaEntrySize.
    mediaTable_ = offset;
    offset += uint64_t{mediaCount_} * kMediaEntrySize;
    markerTable_ = offset;
    offset += uint64_t{markerCount_} * kMarkerEntrySize;
    eventTable_ = offset;
    offset += uint64_t{eventCount_} * kEventEntrySize;
    actionTable_ = offset;
    offset += uint64_t{actionCount_} * kActionEntrySize;
    containerTable_ = offset;
    offset += uint64_t{containerCount_} * kContainerEntrySize;
    caseTable_ = offset;
    offset += uint64_t{caseCount_} * kCaseEntrySize;
    dataStart_ = offset;
    const uint64_t whole = offset + dataSize_;
    // Equality refuses trailing bytes as well as a truncated bank. It also proves that every table
    // lies inside bytes_, which is why the entry readers index by table offset and entry number
    // without a bounds test of their own.
    if (whole != bytes_.size()) {
      return Fail("bank is " + std::to_string(bytes_.size()) + " bytes but its header describes " +
                  std::to_string(whole));
    }
    // A view of the caller's buffer, not a copy; offsets stored in media and marker entries count
    // from its start.
    data_ = bytes_.subspan(dataStart_, dataSize_);
    return true;
  }

  // Markers have no owner field: each media takes the next run of the marker table, as long as its
  // own marker count. markersSoFar is where the next run starts.
  bool MediaAndMarkers() {
    bank_->media_.reserve(mediaCount_);
    // Needed for correctness, not only speed: media.markers spans point into this vector while
    // later markers are still being added.
    bank_->markers_.reserve(markerCount_);
    uint64_t markersSoFar = 0;
    for (uint32_t i = 0; i < mediaCount_; ++i) {
      const uint8_t* p = bytes_.data() + mediaTable_ + uint64_t{i} * kMediaEntrySize;
      const std::string where = "media " + std::to_string(i) + ": ";
      Media media;
      media.id = U32(p);
      const uint32_t offset = U32(p + 4);
      const uint32_t size = U32(p + 8);
      const uint16_t markers = U16(p + 12);
      const uint8_t storage = p[14];
      if (media.id == 0) return Fail(where + "id is 0");
      // Strict order also rules out duplicates: ids 3, 7, 7 fail at the third entry.
      if (i > 0 && media.id <= bank_->media_.back().id) return Fail(where + "ids are not strictly ascending");
      if (p[15] != 0) return Fail(where + "reserved field is not 0");
      if (storage == kMediaStreamed) {
        if (offset != 0 || size != 0) return Fail(where + "streamed media has a data offset or size");
        media.streamed = true;
      } else if (storage == kMediaEmbedded) {
        // Summed in 64 bits because offset 0xfffffff0 with size 0x20 would wrap to 0x10 in 32 bits
        // and pass.
        if (uint64_t{offset} + size > dataSize_) return Fail(where + "embedded bytes run past the data area");
        // The size test must stand before memcmp, which reads four bytes whatever the size is.
        if (size < 4 || std::memcmp(data_.data() + offset, "OggS", 4) != 0) {
          return Fail(where + "embedded bytes are not an Ogg stream");
        }
        media.bytes = data_.subspan(offset, size);
      } else {
        return Fail(where + "storage " + std::to_string(storage) + " is neither embedded (0) nor streamed (1)");
      }
      if (markers > kMaxMarkersPerMedia) return Fail(where + "more than 1024 markers");
      // Tested before any marker of this media is read, so ReadMarker never gets an index past the
      // table and markers_ never outgrows its reserve.
      if (markersSoFar + markers > markerCount_) return Fail(where + "marker counts exceed the marker table");
      // Start of this media's run; ReadMarker compares the vector's size with it to tell whether a
      // marker of the same media came before.
      const size_t first = bank_->markers_.size();
      for (uint32_t m = 0; m < markers; ++m) {
        if (!ReadMarker(static_cast<uint32_t>(markersSoFar + m), first)) return false;
      }
      markersSoFar += markers;
      // Taken once the whole run is stored. A media without markers gets an empty span.
      media.markers = std::span<const Marker>(bank_->markers_).subspan(first, markers);
      bank_->media_.push_back(media);
    }
    // Catches markers that belong to no media: counts of 2 and 3 against a table of 6 leave one
    // over. Too large a sum has already failed inside the loop.
    if (markersSoFar != markerCount_) return Fail("media marker counts do not add up to the marker count");
    return true;
  }

  // Reads one table entry and appends it to markers_. firstOfMedia is the size markers_ had before
  // the first marker of the current media.
  bool ReadMarker(uint32_t index, size_t firstOfMedia) {
    const uint8_t* p = bytes_.data() + markerTable_ + uint64_t{index} * kMarkerEntrySize;
    const std::string where = "marker " + std::to_string(index) + ": ";
    Marker marker;
    marker.frame = U32(p);
    const uint32_t label = U32(p + 4);
    // Also guarantees that room below is at least 1; with an empty data area every label fails
    // here.
    if (label >= dataSize_) return Fail(where + "label offset is past the data area");
    // The search stops at the end of the data area or one byte past the longest label, whichever
    // is nearer; the extra byte is for the terminator. With 100 data bytes and a label at 90, at
    // most 10 bytes are searched.
    const size_t room = std::min<size_t>(dataSize_ - label, kMaxLabelLength + 1);
    const auto* text = reinterpret_cast<const char*>(data_.data() + label);
    const void* end = std::memchr(text, 0, room);
    if (end == nullptr) return Fail(where + "label is not ended within 255 bytes and the data area");
    marker.label = std::string_view(text, static_cast<const char*>(end) - text);
    if (marker.label.empty()) return Fail(where + "label is empty");
    // The size test keeps the first marker of a media from being compared with the last marker of
    // the media before it. Equal frames are allowed.
    if (bank_->markers_.size() > firstOfMedia && marker.frame < bank_->markers_.back().frame) {
      return Fail(where + "positions of one media go backwards");
    }
    bank_->markers_.push_back(marker);
    return true;
  }

  // Only records which run of the action table each event owns. The actions are read later by
  // Actions, because a stop, pause or resume may name an event further down this table.
  bool Events() {
    bank_->events_.reserve(eventCount_);
    uint64_t actionsSoFar = 0;
    for (uint32_t i = 0; i < eventCount_; ++i) {
      const uint8_t* p = bytes_.data() + eventTable_ + uint64_t{i} * kEventEntrySize;
      const std::string where = "event " + std::to_string(i) + ": ";
      Event event;
      event.id = U32(p);
      event.radius = F32(p + 4);
      const uint16_t actions = U16(p + 8);
      if (event.id == 0) return Fail(where + "id is 0");
      if (i > 0 && event.id <= bank_->events_.back().id) return Fail(where + "ids are not strictly ascending");
      if (!std::isfinite(event.radius)) return Fail(where + "radius is not finite");
      // Zero is refused here, unlike the radius of a play action, which may be 0.
      if (!(event.radius > 0.0f && event.radius <= kMaxRadius)) return Fail(where + "radius is not in (0, 1e6]");
      if (U16(p + 10) != 0) return Fail(where + "reserved field is not 0");
      if (actions > kMaxActionsPerEvent) return Fail(where + "more than 64 actions");
      if (actionsSoFar + actions > actionCount_) return Fail(where + "action counts exceed the action table");
      // One range per event, pushed in step with events_, so both vectors share the same index.
      actionRanges_.push_back({actionsSoFar, actions});
      actionsSoFar += actions;
      bank_->events_.push_back(event);
    }
    if (actionsSoFar != actionCount_) return Fail("event action counts do not add up to the action count");
    return true;
  }

  // Works like MediaAndMarkers: each container takes the next run of the case table. Needs the
  // media table complete, since default and case media are looked up in it.
  bool Containers() {
    bank_->containers_.reserve(containerCount_);
    // Keeps the vector from moving while container.cases spans point into it.
    bank_->cases_.reserve(caseCount_);
    uint64_t casesSoFar = 0;
    for (uint32_t i = 0; i < containerCount_; ++i) {
      const uint8_t* p = bytes_.data() + containerTable_ + uint64_t{i} * kContainerEntrySize;
      const std::string where = "switch container " + std::to_string(i) + ": ";
      SwitchContainer container;
      container.id = U32(p);
      container.groupId = U32(p + 4);
      container.defaultMediaId = U32(p + 8);
      const uint16_t cases = U16(p + 12);
      if (container.id == 0) return Fail(where + "id is 0");
      if (i > 0 && container.id <= bank_->containers_.back().id) {
        return Fail(where + "ids are not strictly ascending");
      }
      if (container.groupId == 0) return Fail(where + "switch group id is 0");
      if (bank_->FindMedia(container.defaultMediaId) == nullptr) {
        return Fail(where + "default media " + Hex(container.defaultMediaId) + " is not in the bank");
      }
      if (U16(p + 14) != 0) return Fail(where + "reserved field is not 0");
      // At least one case is required, so a container's span is never empty.
      if (cases == 0 || cases > kMaxCasesPerContainer) return Fail(where + "case count is not 1 to 256");
      if (casesSoFar + cases > caseCount_) return Fail(where + "case counts exceed the case table");
      const size_t first = bank_->cases_.size();
      for (uint32_t c = 0; c < cases; ++c) {
        // Index in the whole case table, while c counts within the container: after a container
        // with 3 cases, the next one starts at index 3.
        const uint64_t index = casesSoFar + c;
        const uint8_t* q = bytes_.data() + caseTable_ + index * kCaseEntrySize;
        const std::string caseWhere = "switch case " + std::to_string(index) + ": ";
        const SwitchCase entry{U32(q), U32(q + 4)};
        if (entry.switchId == 0) return Fail(caseWhere + "switch id is 0");
        // Order restarts with each container; for c == 0 the last stored case would belong to the
        // previous container, or not exist.
        if (c > 0 && entry.switchId <= bank_->cases_.back().switchId) {
          return Fail(caseWhere + "switch ids of one container are not strictly ascending");
        }
        if (bank_->FindMedia(entry.mediaId) == nullptr) {
          return Fail(caseWhere + "media " + Hex(entry.mediaId) + " is not in the bank");
        }
        bank_->cases_.push_back(entry);
      }
      casesSoFar += cases;
      container.cases = std::span<const SwitchCase>(bank_->cases_).subspan(first, cases);
      bank_->containers_.push_back(container);
    }
    if (casesSoFar != caseCount_) return Fail("container case counts do not add up to the case count");
    return true;
  }

  // Fills in the actions of events already stored in the bank. The ranges follow each other
  // without gaps, so the position in the action table and in actions_ is the same number, and
  // first serves for both.
  bool Actions() {
    bank_->actions_.reserve(actionCount_);
    for (uint32_t e = 0; e < eventCount_; ++e) {
      const auto [first, count] = actionRanges_[e];
      for (uint32_t a = 0; a < count; ++a) {
        // The cast loses nothing: Events kept every range inside actionCount_, a 32-bit value.
        if (!ReadAction(static_cast<uint32_t>(first + a))) return false;
      }
      bank_->events_[e].actions = std::span<const Action>(bank_->actions_).subspan(first, count);
    }
    return true;
  }

  // All actions share one layout, but the meaning of target, a and b depends on the type, so each
  // case checks its own use of them. The action is stored only after every check has passed.
  bool ReadAction(uint32_t index) {
    const uint8_t* p = bytes_.data() + actionTable_ + uint64_t{index} * kActionEntrySize;
    const std::string where = "action " + std::to_string(index) + ": ";
    const uint8_t type = p[0];
    const uint8_t flags = p[1];
    const uint32_t target = U32(p + 4);
    const uint32_t a = U32(p + 8);
    const uint32_t b = U32(p + 12);
    if (U16(p + 2) != 0) return Fail(where + "reserved field is not 0");
    Action action;
    action.target = target;
    // Switches on the raw byte; the cast to ActionType waits until the value is known to be a
    // listed one.
    switch (type) {
      case static_cast<uint8_t>(ActionType::Play): {
        if ((flags & ~(kActionLoop | kActionOnContainer)) != 0) return Fail(where + "unknown flags for play");
        action.loop = (flags & kActionLoop) != 0;
        action.onContainer = (flags & kActionOnContainer) != 0;
        // The flag picks the table the target id is looked up in, so an id that exists only as
        // media fails when the container flag is set.
        if (action.onContainer ? bank_->FindContainer(target) == nullptr : bank_->FindMedia(target) == nullptr) {
          return Fail(where + "play target " + Hex(target) + " is no " +
                      (action.onContainer ? "switch container" : "media") + " of the bank");
        }
        // For play, a and b carry float bits: 0x3f800000 is a gain of 1.0.
        action.gain = std::bit_cast<float>(a);
        action.radius = std::bit_cast<float>(b);
        if (!std::isfinite(action.gain) || !(action.gain >= 0.0f && action.gain <= kMaxGain)) {
          return Fail(where + "gain is not a finite value from 0 to 16");
        }
        if (!std::isfinite(action.radius) || !(action.radius >= 0.0f && action.radius <= kMaxRadius)) {
          return Fail(where + "radius is not a finite value from 0 to 1e6");
        }
        break;
      }
      case static_cast<uint8_t>(ActionType::Stop):
      case static_cast<uint8_t>(ActionType::Pause):
      case static_cast<uint8_t>(ActionType::Resume): {
        if ((flags & ~kActionOnMedia) != 0) return Fail(where + "unknown flags for stop, pause or resume");
        action.onMedia = (flags & kActionOnMedia) != 0;
        // Events are complete by now, so an action may target its own event or a later one.
        if (action.onMedia ? bank_->FindMedia(target) == nullptr : bank_->FindEvent(target) == nullptr) {
          return Fail(where + "target " + Hex(target) + " is no " + (action.onMedia ? "media" : "event") +
                      " of the bank");
        }
        if (a > kMaxFadeMs) return Fail(where + "fade of " + std::to_string(a) + " ms is above 60000");
        if (b != 0) return Fail(where + "unused field is not 0");
        action.fadeMs = a;
        break;
      }
      // target is the group id and a the state or switch id. Neither is looked up in the bank;
      // they only have to be nonzero.
      case static_cast<uint8_t>(ActionType::SetState):
      case static_cast<uint8_t>(ActionType::SetSwitch): {
        if (flags != 0) return Fail(where + "flags on a state or switch action");
        if (target == 0) return Fail(where + "group id is 0");
        if (a == 0) return Fail(where + "state or switch id is 0");
        if (b != 0) return Fail(where + "unused field is not 0");
        action.value = a;
        break;
      }
      default:
        return Fail(where + "unknown type " + std::to_string(type));
    }
    action.type = static_cast<ActionType>(type);
    bank_->actions_.push_back(action);
    return true;
  }

  // Run of the action table owned by one event; Actions unpacks it by position, so the field order
  // matters.
  struct Range {
    uint64_t first;
    uint32_t count;
  };

  std::span<const uint8_t> bytes_;
  // Refers to the caller's string, which must outlive the parser.
  std::string& error_;
  Bank* bank_ = nullptr;
  uint32_t mediaCount_ = 0, markerCount_ = 0, eventCount_ = 0, actionCount_ = 0, containerCount_ = 0,
           caseCount_ = 0, dataSize_ = 0;
  uint64_t mediaTable_ = 0, markerTable_ = 0, eventTable_ = 0, actionTable_ = 0, containerTable_ = 0,
           caseTable_ = 0, dataStart_ = 0;
  std::span<const uint8_t> data_;
  std::vector<Range> actionRanges_;
};

std::unique_ptr<const Bank> Bank::Read(std::span<const uint8_t> bytes, std::string& error) {
  return BankParser(bytes, error).Parse();
}

}  // namespace audiokit
