// The daemon's frame writer, field reader and stream assembler.
#include "engine/online/local/daemon/protocol/DaemonWire.h"

#include <algorithm>
#include <cstring>

namespace qv {

// Builds and takes apart the daemon's byte stream. A writer collects fields behind a length
// placeholder that Finish fills in; on the other side the assembler gathers received bytes and
// cuts out frame bodies, which a reader decodes field by field. Reader errors are sticky: after
// the first one, further reads give zero or empty values, so a decoder can read a run of fields
// and check Failed once at the end. The encode and decode pairs for items and server details must
// keep the same field order.
DaemonWriter::DaemonWriter(DaemonMessage type) {
  bytes_.reserve(64);
  PutU32(0);  // the length, filled in by Finish
  PutU16(static_cast<uint16_t>(type));
}

void DaemonWriter::PutU8(uint8_t value) { bytes_.push_back(value); }

// The low byte goes first whatever the machine's own order: 258 (0x0102) becomes 2, 1.
void DaemonWriter::PutU16(uint16_t value) {
  for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void DaemonWriter::PutU32(uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void DaemonWriter::PutU64(uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void DaemonWriter::PutBytes(const void* data, size_t size) {
  PutU32(static_cast<uint32_t>(size));
  const auto* bytes = static_cast<const uint8_t*>(data);
  // With size 0 the pointer is not used, so null is allowed for an empty byte string, which is
  // then just four zero bytes of length.
  if (size > 0) bytes_.insert(bytes_.end(), bytes, bytes + size);
}

// The length leaves out its own 4 bytes but counts the 2 of the type, so a message without fields
// has length 2. The result refers to the writer's own buffer: move or copy it before the writer
// goes away.
std::vector<uint8_t>& DaemonWriter::Finish() {
  const auto length = static_cast<uint32_t>(bytes_.size() - 4);
  for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<uint8_t>(length >> (8 * i));
  return bytes_;
}

void DaemonReader::Fail(std::string why) {
  // The first error is kept, as later ones would usually only be its consequences.
  if (error_.empty()) error_ = std::move(why);
}

// Only checks; the getters advance offset_ themselves.
bool DaemonReader::Take(size_t count, const char* what) {
  if (Failed()) return false;
  // Comparing with the bytes left avoids offset_ + count, which could wrap for a huge count.
  if (count > size_ - offset_) {
    Fail(std::string("message ends inside ") + what);
    return false;
  }
  return true;
}

uint8_t DaemonReader::GetU8() {
  if (!Take(1, "a byte")) return 0;
  return data_[offset_++];
}

uint16_t DaemonReader::GetU16() {
  if (!Take(2, "a 16-bit field")) return 0;
  uint16_t value = static_cast<uint16_t>(data_[offset_] | (data_[offset_ + 1] << 8));
  offset_ += 2;
  return value;
}

uint32_t DaemonReader::GetU32() {
  if (!Take(4, "a 32-bit field")) return 0;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{data_[offset_ + i]} << (8 * i);
  offset_ += 4;
  return value;
}

uint64_t DaemonReader::GetU64() {
  if (!Take(8, "a 64-bit field")) return 0;
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= uint64_t{data_[offset_ + i]} << (8 * i);
  offset_ += 8;
  return value;
}

bool DaemonReader::GetBool() {
  const uint8_t value = GetU8();
  // A GetU8 that failed gives 0 and so ends as false; a byte such as 2 is an error of its own.
  if (value > 1) {
    Fail("a flag is neither 0 nor 1");
    return false;
  }
  return value == 1;
}

std::vector<uint8_t> DaemonReader::GetBytes(uint32_t cap) {
  const uint32_t length = GetU32();
  // Without this check, the 0 from a failed length read would pass for an empty string.
  if (Failed()) return {};
  if (length > cap) {
    Fail("a byte string of " + std::to_string(length) + " bytes is over its cap of " + std::to_string(cap));
    return {};
  }
  // The length is checked against the bytes present before memory is allocated for it.
  if (!Take(length, "a byte string")) return {};
  std::vector<uint8_t> bytes(data_ + offset_, data_ + offset_ + length);
  offset_ += length;
  return bytes;
}

std::string DaemonReader::GetText(uint32_t cap) {
  const uint32_t length = GetU32();
  if (Failed()) return {};
  if (length > cap) {
    Fail("a text of " + std::to_string(length) + " bytes is over its cap of " + std::to_string(cap));
    return {};
  }
  if (!Take(length, "a text")) return {};
  std::string text(reinterpret_cast<const char*>(data_ + offset_), length);
  offset_ += length;
  if (text.find('\0') != std::string::npos) {
    Fail("a text holds a zero byte");
    return {};
  }
  return text;
}

void DaemonFrameAssembler::Append(const uint8_t* data, size_t size) {
  if (Failed() || size == 0) return;
  // Consumed bytes are dropped at once when nothing else is left. Otherwise they stay until more
  // than 64 KiB have gathered, so that small frames don't each shift the whole buffer.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 64 * 1024) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

// False means either that more bytes are needed or that the stream is bad, so the caller must look
// at Failed to tell them apart.
bool DaemonFrameAssembler::NextFrame(std::vector<uint8_t>& body) {
  if (Failed() || Pending() < 4) return false;
  const uint8_t* at = buffer_.data() + start_;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= uint32_t{at[i]} << (8 * i);
  // Checked before the body has arrived, so a bad length fails at once instead of making the
  // buffer grow while waiting for it.
  if (length < 2 || length > kMaxFrameBytes) {
    error_ = "a frame of " + std::to_string(length) + " bytes (allowed 2 to " + std::to_string(kMaxFrameBytes) + ")";
    return false;
  }
  if (Pending() - 4 < length) return false;
  body.assign(at + 4, at + 4 + length);
  // A frame of length 6 needs 10 pending bytes and moves start_ by 10. The body is a copy, so a
  // later Append cannot invalidate it.
  start_ += 4 + size_t{length};
  return true;
}

std::vector<uint8_t> EncodeItem(const UniverseItem& item) {
  DaemonWriter writer(DaemonMessage::kItem);
  writer.PutU8(static_cast<uint8_t>(item.kind));
  writer.PutU32(item.id);
  writer.PutU64(item.handle);
  writer.PutU32(item.index);
  writer.PutBool(item.ioFailure);
  // Cut to the cap that DecodeItem applies, since a longer payload would make the receiver refuse
  // the whole item.
  writer.PutBytes(item.payload.data(), std::min<size_t>(item.payload.size(), kMaxItemPayload));
  // Finish returns a reference, so without the move the buffer would be copied.
  return std::move(writer.Finish());
}

// The reader must already be past the message type. On false, item may be partly filled and must
// not be used.
bool DecodeItem(DaemonReader& reader, UniverseItem& item) {
  const uint8_t kind = reader.GetU8();
  // kPingFailed is the highest kind accepted; one added after it needs this bound moved.
  if (kind > static_cast<uint8_t>(UniverseItem::Kind::kPingFailed)) reader.Fail("an item of unknown kind");
  item.kind = static_cast<UniverseItem::Kind>(kind);
  item.id = reader.GetU32();
  item.handle = reader.GetU64();
  item.index = reader.GetU32();
  item.ioFailure = reader.GetBool();
  item.payload = reader.GetBytes(kMaxItemPayload);
  if (!reader.Failed() && !reader.AtEnd()) reader.Fail("an item with bytes after its payload");
  return !reader.Failed();
}

namespace {

void PutFixedText(DaemonWriter& writer, const char* text, size_t capacity) {
  // strnlen stops at the end of the array, so a text that fills it without a terminator is still
  // read within bounds.
  writer.PutText(std::string_view(text, strnlen(text, capacity)));
}

void GetFixedText(DaemonReader& reader, char* text, size_t capacity) {
  const std::string value = reader.GetText(static_cast<uint32_t>(capacity));
  // One byte is kept for the terminator: with a capacity of 64, a text of 64 bytes is accepted but
  // 63 are stored. Capacity must be at least 1, or the subtraction wraps.
  const size_t count = std::min(value.size(), capacity - 1);
  std::memcpy(text, value.data(), count);
  text[count] = '\0';
}

}  // namespace

void PutServerDetails(DaemonWriter& writer, const ServerDetails& d) {
  writer.PutU32(d.ip);
  writer.PutU16(d.queryPort);
  writer.PutU16(d.gamePort);
  writer.PutU32(d.ping);
  writer.PutU32(d.appId);
  PutFixedText(writer, d.name, sizeof(d.name));
  PutFixedText(writer, d.gameDescription, sizeof(d.gameDescription));
  PutFixedText(writer, d.gameDir, sizeof(d.gameDir));
  PutFixedText(writer, d.map, sizeof(d.map));
  PutFixedText(writer, d.tags, sizeof(d.tags));
  writer.PutU32(d.players);
  writer.PutU32(d.maxPlayers);
  writer.PutU32(d.botPlayers);
  writer.PutBool(d.password);
  writer.PutBool(d.secure);
  writer.PutId(d.server);
}

// Reports no result itself: the caller checks the reader afterwards. Once a read fails, the
// remaining numbers become 0 and the remaining texts empty.
void GetServerDetails(DaemonReader& reader, ServerDetails& d) {
  d.ip = reader.GetU32();
  d.queryPort = reader.GetU16();
  d.gamePort = reader.GetU16();
  d.ping = reader.GetU32();
  d.appId = reader.GetU32();
  GetFixedText(reader, d.name, sizeof(d.name));
  GetFixedText(reader, d.gameDescription, sizeof(d.gameDescription));
  GetFixedText(reader, d.gameDir, sizeof(d.gameDir));
  GetFixedText(reader, d.map, sizeof(d.map));
  GetFixedText(reader, d.tags, sizeof(d.tags));
  d.players = reader.GetU32();
  d.maxPlayers = reader.GetU32();
  d.botPlayers = reader.GetU32();
  d.password = reader.GetBool();
  d.secure = reader.GetBool();
  d.server = reader.GetId();
}

}  // namespace qv
