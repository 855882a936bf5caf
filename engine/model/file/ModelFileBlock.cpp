/*
 * Bounds a model file's header counts before its block is allocated. Load first asks
 * ModelCountsFitStream whether the stream could hold the records, then allocates what
 * ComputeBlockSize returns. BlockCursor later rounds each part the same way, so a part taken there
 * without an entry in the size sum could run out of room.
 */
#include "engine/model/file/ModelFileBlock.h"

#include "engine/core/string/Strings.h"

namespace qv {

namespace {

// The least stored bytes of one record of each counted kind.
constexpr uint64_t kStoredStringOffsetBytes = 4;
constexpr uint64_t kStoredBoneTableBytes = 2;
constexpr uint64_t kStoredPieceBytes = 4;
constexpr uint64_t kStoredPairBytes = 12;
// Only the name reference; a state's per-body entries are bounded separately, by the product of
// states and bodies.
constexpr uint64_t kStoredStateBytes = 4;
constexpr uint64_t kStoredStateEntryBytes = 9;
// bone, offset (7 floats), friction, mass, group slot, the shape's type id
constexpr uint64_t kStoredBodyBytes = 1 + 28 + 4 + 4 + 4 + 4;
// type, bones A and B, two pivots
constexpr uint64_t kStoredConstraintBytes = 12 + 24;

// A product that overflows counts as not fitting. With 100 bytes left, two 45-byte bodies pass
// (90) and three fail (135).
bool Fits(uint64_t count, uint64_t recordBytes, uint64_t bytesLeft) {
  uint64_t bytes = 0;
  return !__builtin_mul_overflow(count, recordBytes, &bytes) && bytes <= bytesLeft;
}

}  // namespace

uint64_t ModelConstraintTotal(const ModelFileHeader& header) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < kModelConstraintTypeCount; ++i) total += header[kModelFirstConstraintCount + i];
  return total;
}

bool ModelCountsFitStream(const ModelFileHeader& header, uint64_t bytesLeft) {
  // Each count is held against all the bytes left, not against a running sum, so passing does not
  // prove the file complete; Load still checks the stream for errors.
  return Fits(header[kModelStringBlockSize], 1, bytesLeft) &&
         Fits(header[kModelStringCount], kStoredStringOffsetBytes, bytesLeft) &&
         Fits(header[kModelBoneCount], kStoredBoneTableBytes, bytesLeft) &&
         Fits(header[kModelPieceCount], kStoredPieceBytes, bytesLeft) &&
         Fits(header[kModelPairCount], kStoredPairBytes, bytesLeft) &&
         Fits(header[kModelStateCount], kStoredStateBytes, bytesLeft) &&
         Fits(header[kModelBodyCount], kStoredBodyBytes, bytesLeft) &&
         Fits(uint64_t{header[kModelStateCount]} * header[kModelBodyCount], kStoredStateEntryBytes, bytesLeft) &&
         Fits(ModelConstraintTotal(header), kStoredConstraintBytes, bytesLeft);
}

uint64_t CModelFile::ComputeBlockSize(const ModelFileHeader& header, const char* name) {
  const uint64_t parts[][2] = {
      {StrLen(name) + 1, 1},
      {header[kModelStringBlockSize], 1},
      {header[kModelStringCount], sizeof(const char*)},
      {header[kModelBodyCount], sizeof(ModelPhysicsBody)},
      {ModelConstraintTotal(header), sizeof(ModelPhysicsConstraint)},
      {header[kModelStateCount], sizeof(ModelPhysicsState)},
      {uint64_t{header[kModelStateCount]} * header[kModelBodyCount], sizeof(ModelPhysicsStateEntry)},
      {header[kModelPieceCount], sizeof(const char*)},
      {header[kModelPairCount], sizeof(ModelStringPairRecord)},
      {header[kModelBoneCount], sizeof(uint16_t)},
  };
  uint64_t total = 0;
  for (const auto& part : parts) {
    uint64_t bytes = 0;
    // Checking before rounding keeps both the rounding and the sum far from 64-bit overflow.
    if (__builtin_mul_overflow(part[0], part[1], &bytes) || bytes > kMaxBlockSize) return 0;
    total += RoundModelBlockPart(bytes);
    if (total > kMaxBlockSize) return 0;
  }
  // Never 0 here: even an empty name takes one byte, rounded up to 8, so 0 can only mean refusal.
  return total;
}

}  // namespace qv
