/*
 * Parses a container held in memory without copying its payload. A bounds-checked cursor walks the
 * bytes strictly in order: fixed header, annotations, payload. Each annotation's name is cut to a
 * terminated text and compared with the known names, and a match may set a field of the result.
 * The first length that does not fit stops the read with a reason. The payload pointer leads into
 * the caller's bytes, which must outlive its use.
 */
#include "engine/render/effect/EffectContainer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

constexpr uint8_t kMagic[4] = {'S', 'R', 'H', 'R'};
// The sum is 4 + 4 + 2 + 16 bytes. Checking it once up front is why the reads up to the header
// block ignore their results.
constexpr uint32_t kFixedSize = 26;  // magic, version, annotation count, header block

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const char* text, const char* expected) {
  // If expected ends first, its terminator differs from the text's character and the loop stops,
  // so neither string is read past its end.
  while (*text != '\0' && FoldAscii(*text) == FoldAscii(*expected)) {
    ++text;
    ++expected;
  }
  return *text == '\0' && *expected == '\0';
}

// Copies the kept part of length bytes into a terminated buffer of kept + 1 bytes.
void CopyKept(const uint8_t* bytes, uint32_t length, uint32_t kept, char* buffer) {
  const uint32_t count = std::min(length, kept);
  if (count != 0) std::memcpy(buffer, bytes, count);
  buffer[count] = '\0';
}

// Reads little-endian words from a bounded buffer; every read says whether the bytes were there.
class ByteReader {
 public:
  ByteReader(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}

  uint32_t Remaining() const { return size_ - position_; }
  const uint8_t* Here() const { return bytes_ + position_; }

  bool Skip(uint32_t count) {
    // Compared with what remains rather than as position_ + count, which could wrap. This keeps
    // position_ <= size_, so the subtraction in Remaining cannot wrap either.
    if (count > Remaining()) return false;
    position_ += count;
    return true;
  }
  bool U8(uint8_t* value) {
    if (Remaining() < 1) return false;
    *value = bytes_[position_++];
    return true;
  }
  bool U16(uint16_t* value) {
    if (Remaining() < 2) return false;
    *value = static_cast<uint16_t>(bytes_[position_] | bytes_[position_ + 1] << 8);
    position_ += 2;
    return true;
  }
  bool U32(uint32_t* value) {
    if (Remaining() < 4) return false;
    *value = static_cast<uint32_t>(bytes_[position_]) | static_cast<uint32_t>(bytes_[position_ + 1]) << 8 |
             static_cast<uint32_t>(bytes_[position_ + 2]) << 16 | static_cast<uint32_t>(bytes_[position_ + 3]) << 24;
    position_ += 4;
    return true;
  }

 private:
  const uint8_t* bytes_;
  uint32_t size_;
  uint32_t position_ = 0;
};

void ApplyAnnotation(const char* name, const uint8_t* value, uint32_t valueLength, EffectContainer* container) {
  if (EqualsIgnoringCase(name, "k_nSolidSortIndex")) {
    container->solidSortIndex = ParseSolidSortIndex(value, valueLength);
  } else if (EqualsIgnoringCase(name, "k_bUnsupportedShader")) {
    // The flag is only ever set, so a later annotation with another value does not clear it,
    // whereas a repeated sort index replaces the earlier one.
    if (IsUnsupportedShaderValue(value, valueLength)) container->unsupported = 1;
  }
  // "k_sEventTracker" names a profiling tracker this renderer does not have; others mean nothing.
}

}  // namespace

uint16_t ParseSolidSortIndex(const uint8_t* value, uint32_t length) {
  char text[kAnnotationValueKept + 1];
  CopyKept(value, length, kAnnotationValueKept, text);
  // 127 characters may hold more than a long: strtol saturates, and the clamp below gives the
  // same answer as a 32-bit long would.
  const long parsed = std::strtol(text, nullptr, 0);
  // For example, "-2" gives 0, "7" gives 7, and "0x1F", which is 31, gives 9.
  if (parsed < 0) return 0;
  if (parsed > kMaxSolidSortIndex) return kMaxSolidSortIndex;
  return static_cast<uint16_t>(parsed);
}

bool IsUnsupportedShaderValue(const uint8_t* value, uint32_t length) {
  char text[kAnnotationValueKept + 1];
  CopyKept(value, length, kAnnotationValueKept, text);
  return EqualsIgnoringCase(text, "true");
}

// On false the container may already hold the version, header and annotation values read so far,
// but its payload is still null, so use it only after true. error may be null, and is not written
// on success.
bool ReadEffectContainer(const uint8_t* bytes, uint32_t size, EffectContainer* container, const char** error) {
  *container = EffectContainer();
  const char* ignored = nullptr;
  if (error == nullptr) error = &ignored;
  if (bytes == nullptr || size < kFixedSize) {
    *error = "shorter than the container's header";
    return false;
  }
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    *error = "not an effect container (no \"SRHR\")";
    return false;
  }
  ByteReader reader(bytes, size);
  reader.Skip(sizeof kMagic);
  uint16_t annotationCount = 0;
  reader.U32(&container->version);
  if (container->version != 3 && container->version != 4) {
    *error = "an effect container version other than 3 or 4";
    return false;
  }
  reader.U16(&annotationCount);
  const uint8_t* header = reader.Here();
  // Interleaves the two halves: file byte 10 goes to position 0, byte 18 to 1, byte 11 to 2, and
  // so on to byte 25 at 15.
  for (uint32_t i = 0; i < 8; ++i) {
    container->header[2 * i] = header[i];
    container->header[2 * i + 1] = header[8 + i];
  }
  reader.Skip(16);

  for (uint32_t i = 0; i < annotationCount; ++i) {
    uint16_t nameLength = 0;
    uint8_t type = 0;
    uint16_t valueLength = 0;
    if (!reader.U16(&nameLength)) {
      *error = "an annotation past the end";
      return false;
    }
    const uint8_t* name = reader.Here();
    if (!reader.Skip(nameLength)) {
      *error = "an annotation name past the end";
      return false;
    }
    if (!reader.U8(&type) || !reader.U16(&valueLength)) {
      *error = "an annotation past the end";
      return false;
    }
    const uint8_t* value = reader.Here();
    if (!reader.Skip(valueLength)) {
      *error = "an annotation value past the end";
      return false;
    }
    char kept[kAnnotationNameKept + 1];
    CopyKept(name, nameLength, kAnnotationNameKept, kept);
    ApplyAnnotation(kept, value, valueLength, container);
  }

  uint32_t payloadSize = reader.Remaining();
  if (container->version == 4) {
    if (!reader.U32(&payloadSize)) {
      *error = "no payload size";
      return false;
    }
    // The size field is already consumed here, so its own four bytes do not count: with 10 bytes
    // left before it, a size of 6 passes and 7 is refused.
    if (payloadSize > reader.Remaining()) {
      *error = "a payload size larger than the bytes that follow";
      return false;
    }
  }
  container->payload = reader.Here();
  container->payloadSize = payloadSize;
  return true;
}

}  // namespace qv
