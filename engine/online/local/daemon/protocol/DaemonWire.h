// Writing and reading the daemon's frames (DaemonProtocol.h): a writer that builds one frame, a
// reader that takes fields off a frame's body and never reads past it, and the assembler that cuts
// a byte stream into frames.
//
// Contract
// - DaemonWriter::Begin starts a frame of a type; the Put* calls append fields; Finish answers the
//   whole frame (length prefix filled in).
// - DaemonReader reads fields in order. A read past the end, a text or byte string longer than its
//   cap, or a bool other than 0/1 marks the reader failed (Failed, Error) and answers zero values;
//   later reads answer zero values too. AtEnd: the body was read exactly.
// - DaemonFrameAssembler takes bytes in any pieces (Append) and hands out complete frames
//   (NextFrame). A length below 2 or above kMaxFrameBytes is an error (Error; the stream is
//   unusable after it). It holds at most one frame's bytes beyond what was handed out.
//
// Threads: objects are used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/online/OnlineRecords.h"
#include "engine/online/local/context/UniverseContext.h"
#include "engine/online/local/daemon/protocol/DaemonProtocol.h"
#include "engine/online/platform/PlatformServerBrowser.h"

namespace qv {

class DaemonWriter {
 public:
  explicit DaemonWriter(DaemonMessage type);
  void PutU8(uint8_t value);
  void PutU16(uint16_t value);
  void PutU32(uint32_t value);
  void PutU64(uint64_t value);
  void PutI32(int32_t value) { PutU32(static_cast<uint32_t>(value)); }
  void PutBool(bool value) { PutU8(value ? 1 : 0); }
  void PutId(OnlineId id) { PutU64(id.ToU64()); }
  void PutBytes(const void* data, size_t size);
  void PutText(std::string_view text) { PutBytes(text.data(), text.size()); }
  // The frame, its length prefix filled in.
  std::vector<uint8_t>& Finish();

 private:
  std::vector<uint8_t> bytes_;
};

class DaemonReader {
 public:
  // `body` is a frame after its length prefix (type first). Borrowed.
  DaemonReader(const uint8_t* body, size_t size) : data_(body), size_(size) {}

  DaemonMessage ReadType() { return static_cast<DaemonMessage>(GetU16()); }
  uint8_t GetU8();
  uint16_t GetU16();
  uint32_t GetU32();
  uint64_t GetU64();
  int32_t GetI32() { return static_cast<int32_t>(GetU32()); }
  bool GetBool();
  OnlineId GetId() { return OnlineId::FromU64(GetU64()); }
  // A byte string of at most `cap` bytes.
  std::vector<uint8_t> GetBytes(uint32_t cap);
  // A text of at most `cap` bytes; a text holding a zero byte is refused (it would be cut unseen).
  std::string GetText(uint32_t cap = kMaxTextBytes);

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  bool AtEnd() const { return !Failed() && offset_ == size_; }
  void Fail(std::string why);

 private:
  bool Take(size_t count, const char* what);

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  std::string error_;
};

class DaemonFrameAssembler {
 public:
  void Append(const uint8_t* data, size_t size);
  // The next complete frame's body (after the length); false when none is complete or on error.
  bool NextFrame(std::vector<uint8_t>& body);
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  // Bytes held that are not handed out yet.
  size_t Pending() const { return buffer_.size() - start_; }

 private:
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  std::string error_;
};

// A universe item as a kItem frame, and back (false with an error in `reader` on bad input).
std::vector<uint8_t> EncodeItem(const UniverseItem& item);
bool DecodeItem(DaemonReader& reader, UniverseItem& item);

// A server's details as fields (kGetServerDetails' answer); texts are cut to their arrays.
void PutServerDetails(DaemonWriter& writer, const ServerDetails& details);
void GetServerDetails(DaemonReader& reader, ServerDetails& details);

}  // namespace qv
