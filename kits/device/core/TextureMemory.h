// The CPU memory of a texture (its levels; six faces of each level for a cube; the slices of a
// volume level) or of a stand-alone surface (one plain level), with the lock bookkeeping both
// back-ends share: which level is locked and with which flags, and which levels changed since
// the back-end last uploaded them.
//
// Layout: rows top first, each row FormatRowPitch bytes (rows of 4x4 blocks for compressed
// formats), so a lock answers the bytes D3D code expects. Memory starts zeroed.
//
// Threads: the bookkeeping is guarded by the object's own lock, so one thread may lock a level
// while another uploads a different one; writing the bytes of a locked level is the locker's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kits/device/DeviceTypes.h"
#include "kits/device/core/SurfaceRegion.h"

namespace devicekit {

enum class TextureShape : uint8_t {
  Plain,   // a 2D texture or a stand-alone surface
  Cube,    // six square faces per level
  Volume,  // levels of slices
};

struct LevelLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t rowPitch = 0;    // bytes of one row of pixels (of blocks when compressed)
  uint32_t rowCount = 0;    // rows of pixels (of blocks) in one slice
  uint32_t slicePitch = 0;  // bytes of one slice
  size_t size = 0;          // bytes of the level of one face (every slice)
};

// The biggest memory one texture may take; bigger requests answer kErrOutOfVideoMemory.
inline constexpr uint64_t kMaxTextureMemory = uint64_t{1} << 31;

class TextureMemory {
 public:
  TextureMemory() = default;
  TextureMemory(const TextureMemory&) = delete;
  TextureMemory& operator=(const TextureMemory&) = delete;

  // `levels` 0 means the whole chain. kErrInvalidCall for an unknown format, a zero extent, a
  // cube whose width and height differ, more levels than the chain has or a depth other than 1
  // for plain and cube shapes; kErrOutOfVideoMemory when the memory would be too big.
  HResult Init(TextureShape shape, Format format, uint32_t width, uint32_t height, uint32_t depth,
               uint32_t levels);

  TextureShape Shape() const { return shape_; }
  Format GetFormat() const { return format_; }
  uint32_t LevelCount() const { return static_cast<uint32_t>(layouts_.size()); }
  uint32_t FaceCount() const { return shape_ == TextureShape::Cube ? 6 : 1; }
  const LevelLayout& Layout(uint32_t level) const { return layouts_[level]; }
  bool IsValid(uint32_t face, uint32_t level) const { return face < FaceCount() && level < LevelCount(); }

  // Direct access (face 0 unless a cube). The caller keeps face and level in range.
  uint8_t* Bits(uint32_t face, uint32_t level);
  // One slice of a level as a region.
  SurfaceRegion Region(uint32_t face, uint32_t level, uint32_t slice = 0);

  // Locks a level of a plain or cube texture; a null rect locks all of it. The pointer answered
  // is at the rectangle's top-left pixel (its block, when compressed). kErrInvalidCall for a
  // level or face out of range, a volume, a level already locked, a rect that is empty or leaves
  // the level, or a compressed rect not on block edges (the right and bottom edges may also be
  // the level's own).
  HResult LockRect(uint32_t face, uint32_t level, const Rect* rect, uint32_t flags, LockedRect* locked);
  // Locks a level of a volume (a null box: all of it), with the same rules.
  HResult LockBox(uint32_t level, const Box* box, uint32_t flags, LockedBox* locked);
  // kErrInvalidCall when the level is not locked. A lock without kReadOnly marks the level
  // changed when it ends.
  HResult Unlock(uint32_t face, uint32_t level);

  bool IsLocked(uint32_t face, uint32_t level) const;
  bool IsAnyLocked() const;
  // The flags of the level's last lock (0 before any).
  uint32_t LastLockFlags(uint32_t face, uint32_t level) const;

  // "Changed since the back-end last took it": set by unlocks that could write and by the CPU
  // operations (MarkChanged); TakeChanged answers it and clears it. A new texture is marked
  // changed (its zeroed memory has never been uploaded).
  void MarkChanged(uint32_t face, uint32_t level);
  void MarkAllChanged();
  bool IsChanged(uint32_t face, uint32_t level) const;
  bool TakeChanged(uint32_t face, uint32_t level);

 private:
  struct LevelState {
    size_t offset = 0;
    uint32_t lastFlags = 0;
    bool locked = false;
    bool changed = true;
  };

  LevelState& State(uint32_t face, uint32_t level) { return states_[face * layouts_.size() + level]; }
  const LevelState& State(uint32_t face, uint32_t level) const {
    return states_[face * layouts_.size() + level];
  }
  HResult BeginLock(uint32_t face, uint32_t level, uint32_t flags);

  TextureShape shape_ = TextureShape::Plain;
  Format format_ = Format::Unknown;
  uint32_t blockSize_ = 1;
  uint32_t bytesPerBlock_ = 0;
  std::vector<LevelLayout> layouts_;
  std::vector<LevelState> states_;  // face-major
  std::unique_ptr<uint8_t[]> bytes_;
  mutable std::mutex mutex_;
};

}  // namespace devicekit
