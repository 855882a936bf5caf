// Little-endian field writers and a bounded field reader for the world save (engine/server/WorldSave.h).
// Private to the world save and its reader. Main thread only.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/math/Math.h"

namespace qv::world_save {

class FieldWriter {
 public:
  explicit FieldWriter(IStreamOut& out) : out_(out) {}
  void Bytes(const void* data, size_t size) {
    if (size != 0) out_.Write(data, size);
  }
  void U8(uint8_t v) { Bytes(&v, 1); }
  void U16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    Bytes(b, 4);
  }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Vector(const Vec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Rotation(const Quaternion& q) {
    F32(q.x);
    F32(q.y);
    F32(q.z);
    F32(q.w);
  }
  // A u16 length and the characters; longer texts are cut to what the length can say.
  void String(const char* text) {
    const size_t length = text != nullptr ? std::min<size_t>(std::strlen(text), 0xFFFF) : 0;
    U16(static_cast<uint16_t>(length));
    Bytes(text, length);
  }
  IStreamOut& Stream() { return out_; }

 private:
  IStreamOut& out_;
};

// Reads fields and remembers the first failure (a short read or the stream's error): later reads
// give zeros. Remaining() bounds counts taken from the file.
class FieldReader {
 public:
  explicit FieldReader(IStreamIn& in) : in_(in) {}
  bool Ok() const { return ok_ && !in_.HasError(); }
  void Fail() { ok_ = false; }
  void Bytes(void* data, size_t size) {
    if (size == 0) return;
    if (!ok_ || size > Remaining() || in_.Read(data, size) != 0 || in_.HasError()) {
      ok_ = false;
      std::memset(data, 0, size);
    }
  }
  uint8_t U8() {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  uint16_t U16() {
    uint8_t b[2] = {};
    Bytes(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t U32() {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
  }
  float F32() { return std::bit_cast<float>(U32()); }
  Vec3 Vector() {
    Vec3 v;
    v.x = F32();
    v.y = F32();
    v.z = F32();
    return v;
  }
  Quaternion Rotation() {
    Quaternion q;
    q.x = F32();
    q.y = F32();
    q.z = F32();
    q.w = F32();
    return q;
  }
  // Reads the whole string and keeps at most capacity - 1 characters, terminated.
  void String(char* buffer, size_t capacity) {
    const uint16_t length = U16();
    if (length > Remaining()) {
      ok_ = false;
      if (capacity != 0) buffer[0] = '\0';
      return;
    }
    std::vector<char> text(length);
    Bytes(text.data(), length);
    const size_t kept = std::min<size_t>(length, capacity - 1);
    if (kept != 0) std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
  }
  // Bytes that can still be read (the stream's size less its position; 0 once failed).
  uint64_t Remaining() {
    if (!ok_) return 0;
    const uint64_t size = in_.Size();
    const uint64_t at = in_.Tell();
    return size > at ? size - at : 0;
  }
  uint64_t Tell() { return in_.Tell(); }
  bool SeekTo(uint64_t position) {
    if (!ok_ || position < in_.Tell() || position > in_.Size() || in_.Seek(position) != 0 || in_.HasError()) {
      ok_ = false;
    }
    return ok_;
  }
  IStreamIn& Stream() { return in_; }

 private:
  IStreamIn& in_;
  bool ok_ = true;
};

}  // namespace qv::world_save
