/*
 * Holds a texture's pixels, all faces and mip levels in one zeroed allocation, and tracks which
 * levels are locked and which have changed. Init works out a layout per level and an offset per
 * face and level, and must succeed before pixels are reached. LockRect and LockBox turn a checked
 * area into a pointer into that allocation; Unlock ends the lock and marks the level changed
 * unless the lock was read-only. TakeChanged reports such a mark and clears it. The mutex guards
 * the lock and change state, not the pixel bytes.
 */
#include "kits/device/core/TextureMemory.h"

#include <new>

#include "kits/device/core/FormatInfo.h"

namespace devicekit {

namespace {

// A rectangle edge on the block grid: a multiple of the block size, or (for the right and bottom
// edges) the level's own edge, which small mip levels end inside a block.
bool OnBlockEdge(uint32_t value, uint32_t blockSize, uint32_t levelEdge) {
  // With 4x4 blocks and a level 10 wide, 8 and 10 pass as right edge but 6 does not. Callers give
  // 0 as levelEdge for left and top, which leaves only the multiples.
  return value % blockSize == 0 || value == levelEdge;
}

}  // namespace

HResult TextureMemory::Init(TextureShape shape, Format format, uint32_t width, uint32_t height,
                            uint32_t depth, uint32_t levels) {
  const FormatInfo* info = FindFormatInfo(format);
  if (info == nullptr || width == 0 || height == 0 || depth == 0) return kErrInvalidCall;
  if (shape != TextureShape::Volume && depth != 1) return kErrInvalidCall;
  if (shape == TextureShape::Cube && width != height) return kErrInvalidCall;
  const uint32_t chain = FullMipCount(width, height, shape == TextureShape::Volume ? depth : 1);
  // Zero asks for the full mip chain; more levels than that are refused.
  if (levels == 0) levels = chain;
  if (levels > chain) return kErrInvalidCall;

  shape_ = shape;
  format_ = format;
  blockSize_ = info->blockSize;
  bytesPerBlock_ = info->bytesPerBlock;
  layouts_.assign(levels, LevelLayout{});
  uint64_t levelTotal = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    LevelLayout& layout = layouts_[level];
    layout.width = MipExtent(width, level);
    layout.height = MipExtent(height, level);
    layout.depth = shape == TextureShape::Volume ? MipExtent(depth, level) : 1;
    layout.rowPitch = FormatRowPitch(format, layout.width);
    layout.rowCount = FormatRowCount(format, layout.height);
    const uint64_t slice = FormatLevelSize(format, layout.width, layout.height);
    const uint64_t size = slice * layout.depth;
    if (slice == 0 || size > kMaxTextureMemory) return kErrOutOfVideoMemory;
    layout.slicePitch = static_cast<uint32_t>(slice);
    layout.size = static_cast<size_t>(size);
    levelTotal += size;
    // Checked after each level, so the sum cannot run far past the limit. A total that fits here
    // can still fail below, once multiplied by the face count.
    if (levelTotal > kMaxTextureMemory) return kErrOutOfVideoMemory;
  }
  const uint64_t total = levelTotal * FaceCount();
  if (total > kMaxTextureMemory) return kErrOutOfVideoMemory;

  states_.assign(static_cast<size_t>(FaceCount()) * levels, LevelState{});
  size_t offset = 0;
  for (uint32_t face = 0; face < FaceCount(); ++face) {
    for (uint32_t level = 0; level < levels; ++level) {
      // A face's levels lie together, one face after another: with level sizes 64, 16 and 4, level
      // 1 of face 1 starts at 84 + 64 = 148.
      State(face, level).offset = offset;
      offset += layouts_[level].size;
    }
  }
  // The trailing () zeroes the bytes; nothrow turns a failed allocation into the null tested below
  // instead of an exception.
  bytes_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(total)]());
  if (bytes_ == nullptr) return kErrOutOfMemory;
  return kOk;
}

// Checks no ranges, so face and level must be valid. The pointer lasts until Init replaces the
// allocation.
uint8_t* TextureMemory::Bits(uint32_t face, uint32_t level) {
  return bytes_.get() + State(face, level).offset;
}

SurfaceRegion TextureMemory::Region(uint32_t face, uint32_t level, uint32_t slice) {
  const LevelLayout& layout = layouts_[level];
  SurfaceRegion region;
  // Slices of a volume level follow each other at slicePitch; the other shapes have only slice 0.
  region.bits = Bits(face, level) + static_cast<size_t>(slice) * layout.slicePitch;
  region.pitch = layout.rowPitch;
  region.width = layout.width;
  region.height = layout.height;
  region.format = format_;
  return region;
}

// The caller must hold mutex_. A level takes one lock at a time, even for areas that do not
// overlap, and the flags are kept for Unlock.
HResult TextureMemory::BeginLock(uint32_t face, uint32_t level, uint32_t flags) {
  LevelState& state = State(face, level);
  if (state.locked) return kErrInvalidCall;
  state.locked = true;
  state.lastFlags = flags;
  return kOk;
}

HResult TextureMemory::LockRect(uint32_t face, uint32_t level, const Rect* rect, uint32_t flags,
                                LockedRect* locked) {
  if (locked == nullptr || shape_ == TextureShape::Volume || !IsValid(face, level)) return kErrInvalidCall;
  const LevelLayout& layout = layouts_[level];
  Rect area = rect != nullptr ? *rect : FullRect(layout.width, layout.height);
  // Also refuses negative edges, which the casts to unsigned below rely on.
  if (!IsRectInside(area, layout.width, layout.height)) return kErrInvalidCall;
  if (blockSize_ > 1 && !(OnBlockEdge(static_cast<uint32_t>(area.left), blockSize_, 0) &&
                          OnBlockEdge(static_cast<uint32_t>(area.top), blockSize_, 0) &&
                          OnBlockEdge(static_cast<uint32_t>(area.right), blockSize_, layout.width) &&
                          OnBlockEdge(static_cast<uint32_t>(area.bottom), blockSize_, layout.height))) {
    return kErrInvalidCall;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  const HResult result = BeginLock(face, level, flags);
  if (Failed(result)) return result;
  // Pixels become blocks: with 4x4 blocks of 8 bytes, left 8 and top 4 give column 2 and row 1, so
  // bits lies one rowPitch plus 16 bytes into the level.
  const size_t row = static_cast<uint32_t>(area.top) / blockSize_;
  const size_t column = static_cast<uint32_t>(area.left) / blockSize_;
  locked->pitch = static_cast<int32_t>(layout.rowPitch);
  locked->bits = Bits(face, level) + row * layout.rowPitch + column * bytesPerBlock_;
  return kOk;
}

HResult TextureMemory::LockBox(uint32_t level, const Box* box, uint32_t flags, LockedBox* locked) {
  if (locked == nullptr || shape_ != TextureShape::Volume || level >= LevelCount()) return kErrInvalidCall;
  const LevelLayout& layout = layouts_[level];
  const Box area = box != nullptr ? *box : Box{0, 0, layout.width, layout.height, 0, layout.depth};
  if (area.left >= area.right || area.top >= area.bottom || area.front >= area.back ||
      area.right > layout.width || area.bottom > layout.height || area.back > layout.depth) {
    return kErrInvalidCall;
  }
  // Blocks span width and height only, so front and back may fall on any slice.
  if (blockSize_ > 1 && !(OnBlockEdge(area.left, blockSize_, 0) && OnBlockEdge(area.top, blockSize_, 0) &&
                          OnBlockEdge(area.right, blockSize_, layout.width) &&
                          OnBlockEdge(area.bottom, blockSize_, layout.height))) {
    return kErrInvalidCall;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  // A volume keeps its lock state under face 0, so Unlock must be given face 0 too.
  const HResult result = BeginLock(0, level, flags);
  if (Failed(result)) return result;
  locked->rowPitch = static_cast<int32_t>(layout.rowPitch);
  locked->slicePitch = static_cast<int32_t>(layout.slicePitch);
  locked->bits = Bits(0, level) + static_cast<size_t>(area.front) * layout.slicePitch +
                 static_cast<size_t>(area.top / blockSize_) * layout.rowPitch +
                 static_cast<size_t>(area.left / blockSize_) * bytesPerBlock_;
  return kOk;
}

HResult TextureMemory::Unlock(uint32_t face, uint32_t level) {
  if (!IsValid(face, level)) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  LevelState& state = State(face, level);
  if (!state.locked) return kErrInvalidCall;
  state.locked = false;
  // Uses the flags stored when the lock began; they stay in place, so LastLockFlags still answers
  // after the unlock.
  if ((state.lastFlags & lock::kReadOnly) == 0) state.changed = true;
  return kOk;
}

bool TextureMemory::IsLocked(uint32_t face, uint32_t level) const {
  if (!IsValid(face, level)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  return State(face, level).locked;
}

bool TextureMemory::IsAnyLocked() const {
  std::lock_guard<std::mutex> guard(mutex_);
  for (const LevelState& state : states_) {
    if (state.locked) return true;
  }
  return false;
}

uint32_t TextureMemory::LastLockFlags(uint32_t face, uint32_t level) const {
  if (!IsValid(face, level)) return 0;
  std::lock_guard<std::mutex> guard(mutex_);
  return State(face, level).lastFlags;
}

// Sets the same mark as Unlock without needing a lock on the level; a face or level out of range
// is ignored.
void TextureMemory::MarkChanged(uint32_t face, uint32_t level) {
  if (!IsValid(face, level)) return;
  std::lock_guard<std::mutex> guard(mutex_);
  State(face, level).changed = true;
}

void TextureMemory::MarkAllChanged() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (LevelState& state : states_) state.changed = true;
}

bool TextureMemory::IsChanged(uint32_t face, uint32_t level) const {
  if (!IsValid(face, level)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  return State(face, level).changed;
}

bool TextureMemory::TakeChanged(uint32_t face, uint32_t level) {
  if (!IsValid(face, level)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  LevelState& state = State(face, level);
  // Read and cleared under one hold of the mutex, so a mark set by another thread is either
  // returned here or kept for the next call.
  const bool changed = state.changed;
  state.changed = false;
  return changed;
}

}  // namespace devicekit
