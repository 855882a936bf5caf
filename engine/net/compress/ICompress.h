// ICompress: quantised vectors and rotations for network messages, and zlib compression of data
// blocks. See Compress.h for the contract.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

// A vector in 72 bits. On the wire, in this order: major (32-bit float), ratioA (16), ratioB (16),
// flags (8). The ratios are 18-bit values whose top two bits live in the flags.
struct CompressedVector {
  float major = 0.0f;
  uint16_t ratioA = 0;
  uint16_t ratioB = 0;
  uint8_t flags = 0;
};

// Flag bits of CompressedVector::flags.
constexpr uint8_t kVectorRatioBHighMask = 0x03;  // bits 16-17 of ratio B
constexpr uint8_t kVectorSignB = 0x04;           // B's sign differs from the major's
constexpr int kVectorRatioAHighShift = 3;        // bits 16-17 of ratio A at bits 3-4
constexpr uint8_t kVectorSignA = 0x20;           // A's sign differs from the major's
constexpr int kVectorAxisShift = 6;              // axis of the major: 0 x, 1 y, 2 z

// A rotation in 6 signed bytes; only the first 3 are sent in the short form.
using CompressedRotation = std::array<int8_t, 6>;
constexpr size_t kShortRotationBytes = 3;
constexpr size_t kLongRotationBytes = 6;

// The short form marks itself with the top bit of byte 0.
inline bool IsShortRotation(const CompressedRotation& bytes) { return bytes[0] < 0; }
inline size_t CompressedRotationSize(const CompressedRotation& bytes) {
  return IsShortRotation(bytes) ? kShortRotationBytes : kLongRotationBytes;
}

class ICompress : public IBaseInterface {
 public:
  // Non-finite components are sanitised first: NaN becomes 0, ±infinity ±FLT_MAX.
  virtual void CompressVector(CompressedVector& out, const Vec3& v) const = 0;
  // False, with out = (0, 0, 0), for a non-finite major or an axis value of 3; callers reading
  // outside input treat false as a malformed message.
  virtual bool DecompressVector(Vec3& out, const CompressedVector& in) const = 0;
  // Writes all 6 bytes; send CompressedRotationSize(bytes) of them. A non-finite or zero-length
  // quaternion is compressed as the identity.
  virtual void CompressRotation(const Quaternion& rotation, CompressedRotation& bytes) const = 0;
  // Reads bytes 0-2, and 3-5 only in the long form. Removes the short-form marks in place. Any
  // bytes give a finite unit quaternion (degenerate axes fall back to the derived y axis, then to
  // the identity).
  virtual void DecompressRotation(CompressedRotation& bytes, Quaternion& out) const = 0;
  // The largest compressed size of `size` source bytes.
  virtual size_t GetMaxCompressedSize(size_t size) const = 0;
  // True with the compressed size in outSize when the result fits the capacity; else false and 0.
  virtual bool CompressData(const void* source, size_t sourceSize, void* destination, size_t capacity,
                            size_t& outSize) const = 0;
  // True with the decompressed size in outSize when the source is one whole zlib stream whose
  // output fits the capacity; else false and 0.
  virtual bool DecompressData(const void* source, size_t sourceSize, void* destination, size_t capacity,
                              size_t& outSize) const = 0;
};

}  // namespace qv
