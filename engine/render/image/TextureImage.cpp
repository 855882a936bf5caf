/*
 * Stores a texture as a table of level records and one pixel buffer that the records' offsets
 * point into. Each create call empties the image, checks the format, limits the mip count, lists
 * the records and lets AdoptLevels place and allocate them; the other fields are set only after
 * that succeeds, so a failed create leaves the image empty. Lookups rely on the record order:
 * cubes go face by face, volumes mip by mip with the slices of a mip together. Data pointers
 * handed out point into the buffer and die with it.
 */
#include "engine/render/image/TextureImage.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "engine/render/image/MipChain.h"

namespace qv {

namespace {

// Lays the levels out one after another and fills in their sizes; false when a row or the whole
// buffer cannot be held.
bool PlaceLevels(const TexturePixelFormat& format, std::vector<TextureImageLevel>& levels, uint64_t* totalBytes) {
  uint64_t offset = 0;
  for (TextureImageLevel& level : levels) {
    const uint64_t rowBytes = format.RowBytes(level.width);
    if (rowBytes == 0 || rowBytes > std::numeric_limits<uint32_t>::max()) return false;
    const uint64_t levelBytes = format.LevelBytes(level.width, level.height);
    level.rowBytes = static_cast<uint32_t>(rowBytes);
    level.offset = offset;
    // Compared by subtraction, because offset + levelBytes could itself wrap around and look
    // small.
    if (levelBytes > std::numeric_limits<uint64_t>::max() - offset) return false;
    offset += levelBytes;
  }
  *totalBytes = offset;
  // Matters where size_t is 32 bits: AdoptLevels casts the total to size_t, and a cut value would
  // allocate too little.
  return offset <= std::numeric_limits<size_t>::max();
}

// Relies on the enum order, with kDxn as the last block format accepted. Uncompressed pixels stop
// at 4 bytes, the most ReadPackedPixel takes channels from.
bool IsUsableFormat(const TexturePixelFormat& format) {
  if (format.IsBlockFormat()) return format.kind <= PixelFormatKind::kDxn;
  return format.bytesPerPixel >= 1 && format.bytesPerPixel <= 4;
}

}  // namespace

CTextureImage::~CTextureImage() { Destroy(); }

// Can run on an empty image, as deleting null does nothing; the pointers are reset so that nothing
// is freed twice. format_ keeps its last value, so kind_ is what marks an image as empty.
void CTextureImage::Destroy() {
  delete[] levels_;
  delete[] buffer_;
  levels_ = nullptr;
  buffer_ = nullptr;
  levelCount_ = 0;
  bufferBytes_ = 0;
  kind_ = TextureImageKind::kEmpty;
}

void DestroyTextureImage(CTextureImage& image) { image.Destroy(); }

// The common tail of every Create: allocate the table and the buffer for the given records.
static bool AdoptLevels(const TexturePixelFormat& format, std::vector<TextureImageLevel>& records,
                        TextureImageLevel** levels, uint8_t** buffer, uint64_t* bufferBytes) {
  uint64_t total = 0;
  if (records.empty() || !PlaceLevels(format, records, &total)) return false;
  TextureImageLevel* table = new (std::nothrow) TextureImageLevel[records.size()];
  if (table == nullptr) return false;
  // Zeroed, so a level a reader never reached holds no stale bytes.
  uint8_t* pixels = new (std::nothrow) uint8_t[static_cast<size_t>(total)]();
  // Nothing owns the table yet, so it has to be freed here. The outputs are written only once both
  // allocations exist.
  if (pixels == nullptr) {
    delete[] table;
    return false;
  }
  std::copy(records.begin(), records.end(), table);
  *levels = table;
  *buffer = pixels;
  *bufferBytes = total;
  return true;
}

bool CTextureImage::Create2D(const TexturePixelFormat& format, uint32_t width, uint32_t height, uint32_t mipCount) {
  Destroy();
  if (!IsUsableFormat(format)) return false;
  const uint32_t full = FullChain2D(format, width, height);
  if (full == 0) return false;
  // 0 asks for the full chain and larger requests are cut to it: 16 x 16 in A8R8G8B8 has 5 levels,
  // so 0 and 9 both give 5.
  const uint32_t mips = (mipCount == 0 || mipCount > full) ? full : mipCount;
  std::vector<TextureImageLevel> records;
  try {
    records.reserve(mips);
    for (uint32_t mip = 0; mip < mips; ++mip) {
      records.push_back({0, mip, SideAtMip(width, mip), SideAtMip(height, mip), 0, 0});
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!AdoptLevels(format, records, &levels_, &buffer_, &bufferBytes_)) return false;
  format_ = format;
  kind_ = TextureImageKind::k2D;
  levelCount_ = static_cast<uint32_t>(records.size());
  return true;
}

bool CTextureImage::CreateCube(const TexturePixelFormat& format, uint32_t edge, uint32_t mipCount) {
  Destroy();
  if (!IsUsableFormat(format)) return false;
  const uint32_t full = FullChain2D(format, edge, edge);
  if (full == 0) return false;
  const uint32_t mips = (mipCount == 0 || mipCount > full) ? full : mipCount;
  std::vector<TextureImageLevel> records;
  try {
    records.reserve(6u * mips);
    for (uint32_t face = 0; face < 6; ++face) {
      for (uint32_t mip = 0; mip < mips; ++mip) {
        records.push_back({face, mip, SideAtMip(edge, mip), SideAtMip(edge, mip), 0, 0});
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!AdoptLevels(format, records, &levels_, &buffer_, &bufferBytes_)) return false;
  format_ = format;
  kind_ = TextureImageKind::kCube;
  levelCount_ = static_cast<uint32_t>(records.size());
  return true;
}

bool CTextureImage::Create3D(const TexturePixelFormat& format, uint32_t width, uint32_t height, uint32_t depth,
                             uint32_t mipCount) {
  Destroy();
  if (!IsUsableFormat(format)) return false;
  // The depth can outlast the sides: a 4 x 4 x 16 DXT1 volume has a 2D chain of 1 but a depth
  // chain of 5 (16, 8, 4, 2, 1), so full is 5.
  const uint32_t full = FullChainVolume(format, width, height, depth);
  if (full == 0) return false;
  const uint32_t mips = (mipCount == 0 || mipCount > full) ? full : mipCount;
  std::vector<TextureImageLevel> records;
  try {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      const uint32_t slices = SideAtMip(depth, mip);
      for (uint32_t slice = 0; slice < slices; ++slice) {
        records.push_back({slice, mip, SideAtMip(width, mip), SideAtMip(height, mip), 0, 0});
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!AdoptLevels(format, records, &levels_, &buffer_, &bufferBytes_)) return false;
  format_ = format;
  kind_ = TextureImageKind::kVolume;
  levelCount_ = static_cast<uint32_t>(records.size());
  return true;
}

bool CTextureImage::GetLevelByIndex(uint32_t index, uint32_t* width, uint32_t* height, uint32_t* rowBytes,
                                    void** data) const {
  if (index >= levelCount_) return false;
  const TextureImageLevel& level = levels_[index];
  if (width != nullptr) *width = level.width;
  if (height != nullptr) *height = level.height;
  if (rowBytes != nullptr) *rowBytes = level.rowBytes;
  if (data != nullptr) *data = buffer_ + level.offset;
  return true;
}

bool CTextureImage::GetLevel(uint32_t face, uint32_t mip, uint32_t* width, uint32_t* height, uint32_t* rowBytes,
                             void** data) const {
  // The layouts put a level at a computable index; the scan over mips keeps volumes simple.
  switch (kind_) {
    case TextureImageKind::kEmpty:
      return false;
    case TextureImageKind::k2D:
      if (face != 0) return false;
      return GetLevelByIndex(mip, width, height, rowBytes, data);
    case TextureImageKind::kCube: {
      const uint32_t mips = levelCount_ / 6;
      // The mip test is needed: with 5 mips per face, face 0, mip 5 would otherwise land on face
      // 1, mip 0.
      if (face >= 6 || mip >= mips) return false;
      return GetLevelByIndex(face * mips + mip, width, height, rowBytes, data);
    }
    case TextureImageKind::kVolume: {
      // Steps from the first record of one mip to that of the next: with slice counts 4, 2, 1 the
      // index goes 0, 4, 6, so slice 1 of mip 1 is record 5.
      uint32_t index = 0;
      while (index < levelCount_ && levels_[index].mip < mip) index += SliceCountAt(index);
      if (index >= levelCount_ || levels_[index].mip != mip) return false;
      const uint32_t slices = SliceCountAt(index);
      if (face >= slices) return false;
      return GetLevelByIndex(index + face, width, height, rowBytes, data);
    }
  }
  return false;
}

// index must be below levelCount_ and be the first record of its mip, or only the remaining slices
// are counted. The result is then at least 1, which keeps GetLevel's scan moving.
uint32_t CTextureImage::SliceCountAt(uint32_t index) const {
  uint32_t count = 0;
  const uint32_t mip = levels_[index].mip;
  while (index + count < levelCount_ && levels_[index + count].mip == mip) ++count;
  return count;
}

void CTextureImage::GetBuffer(void** data, uint64_t* size) const {
  if (data != nullptr) *data = buffer_;
  if (size != nullptr) *size = bufferBytes_;
}

// Takes maxima over the records, so the sizes are those of mip 0 and faceCount is 1 for 2D, 6 for
// a cube and the top depth for a volume; an empty image gives zeros.
void CTextureImage::GetExtents(uint32_t* width, uint32_t* height, uint32_t* faceCount, uint32_t* mipCount) const {
  uint32_t maxWidth = 0, maxHeight = 0, faces = 0, mips = 0;
  for (uint32_t i = 0; i < levelCount_; ++i) {
    const TextureImageLevel& level = levels_[i];
    maxWidth = std::max(maxWidth, level.width);
    maxHeight = std::max(maxHeight, level.height);
    faces = std::max(faces, level.face + 1);
    mips = std::max(mips, level.mip + 1);
  }
  if (width != nullptr) *width = maxWidth;
  if (height != nullptr) *height = maxHeight;
  if (faceCount != nullptr) *faceCount = faces;
  if (mipCount != nullptr) *mipCount = mips;
}

bool CTextureImage::GetMipExtents(uint32_t mip, uint32_t* width, uint32_t* height, uint32_t* sliceCount) const {
  uint32_t count = 0;
  const TextureImageLevel* first = nullptr;
  for (uint32_t i = 0; i < levelCount_; ++i) {
    if (levels_[i].mip != mip) continue;
    if (first == nullptr) first = &levels_[i];
    ++count;
  }
  if (first == nullptr) return false;
  if (width != nullptr) *width = first->width;
  if (height != nullptr) *height = first->height;
  if (sliceCount != nullptr) *sliceCount = count;
  return true;
}

bool CTextureImage::GetVolumeLevel(uint32_t mip, uint32_t* width, uint32_t* height, uint32_t* sliceCount,
                                   uint32_t* rowBytes, uint32_t* sliceBytes, void** data) const {
  // Slices of a mip lie one after another only in 2D and volume images.
  if (kind_ != TextureImageKind::kVolume && kind_ != TextureImageKind::k2D) return false;
  uint32_t w = 0, h = 0, slices = 0, row = 0;
  void* pixels = nullptr;
  if (!GetMipExtents(mip, &w, &h, &slices) || !GetLevel(0, mip, nullptr, nullptr, &row, &pixels)) return false;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  if (sliceCount != nullptr) *sliceCount = slices;
  if (rowBytes != nullptr) *rowBytes = row;
  // PlaceLevels advances by the same LevelBytes, so this is the distance from one slice to the
  // next.
  if (sliceBytes != nullptr) *sliceBytes = static_cast<uint32_t>(format_.LevelBytes(w, h));
  if (data != nullptr) *data = pixels;
  return true;
}

// A firstMip of 0 gives the size of the whole buffer, and one past the chain gives 0.
uint64_t CTextureImage::CountBytesFrom(uint32_t firstMip) const {
  uint64_t total = 0;
  for (uint32_t i = 0; i < levelCount_; ++i) {
    if (levels_[i].mip >= firstMip) total += format_.LevelBytes(levels_[i].width, levels_[i].height);
  }
  return total;
}

// Exchanges ownership without copying pixels. The six fields describe each other, so a new member
// has to be swapped here too; pointers into a buffer stay valid but now belong to the other image.
void CTextureImage::Swap(CTextureImage& other) {
  std::swap(format_, other.format_);
  std::swap(kind_, other.kind_);
  std::swap(levels_, other.levels_);
  std::swap(levelCount_, other.levelCount_);
  std::swap(buffer_, other.buffer_);
  std::swap(bufferBytes_, other.bufferBytes_);
}

}  // namespace qv
