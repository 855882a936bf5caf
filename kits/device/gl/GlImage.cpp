/*
 * Manages one texture or depth-stencil surface: GL storage made on first use and, unless the GPU
 * writes the image, a CPU copy that locks work on. Init checks and records, Materialize allocates,
 * and PrepareForUse uploads changed levels and rebuilds stale mipmaps. Data goes from a lock
 * through Unlock, which marks the copy changed, to the next PrepareForUse. `uploadLock_` guards
 * the CPU copy between those calls, and the atomic `cpuChanged_` lets an unchanged image skip that
 * lock.
 */
#include "kits/device/gl/GlImage.h"

#include <vector>

#include "kits/device/core/FormatInfo.h"
#include "kits/device/gl/GlContextHolder.h"

namespace devicekit::gl {

namespace {

// Above the sixteen sampler units (GL 3.3 offers at least 48).
constexpr GLenum kSetupUnit = GL_TEXTURE0 + 31;

// The six cube face constants are consecutive, so face 3 is GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
GLenum FaceTarget(ImageKind kind, uint32_t face) {
  return kind == ImageKind::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

}  // namespace

// Using a unit apart from the samplers' leaves their bindings untouched. The setup unit stays
// active afterwards, so code that binds for drawing must select its own unit.
void BindForSetup(GLenum target, GLuint texture) {
  glActiveTexture(kSetupUnit);
  glBindTexture(target, texture);
}

// Makes no GL call itself. A malformed request gives kErrInvalidCall and an oversized one
// kErrOutOfVideoMemory. The checks come before the image's fields are recorded, with only `gl_`
// set ahead of them.
HResult CGlImage::Init(ImageKind kind, Format format, uint32_t width, uint32_t height, uint32_t depth,
                       uint32_t levels, uint32_t usage, Pool pool, bool srgbDecode, uint32_t maxExtent) {
  gl_ = FindGlFormat(format);
  if (gl_ == nullptr || width == 0 || height == 0 || depth == 0) return kErrInvalidCall;
  if (width > maxExtent || height > maxExtent || depth > maxExtent) return kErrInvalidCall;
  const bool renderTarget = (usage & usage::kRenderTarget) != 0;
  if (kind == ImageKind::DepthStencil) {
    if (!gl_->depth) return kErrInvalidCall;
  } else {
    if (gl_->depth) return kErrInvalidCall;
    if (renderTarget && (!gl_->renderTarget || pool != Pool::Default || kind == ImageKind::Volume)) {
      return kErrInvalidCall;
    }
    if (gl_->compressed && kind == ImageKind::Volume) return kErrInvalidCall;
  }
  // Mipmaps are built by rendering: formats GL cannot render to do not get them.
  if ((usage & usage::kAutoGenMipmap) != 0 && (gl_->compressed || !gl_->renderTarget)) return kErrInvalidCall;
  if (kind == ImageKind::Cube && width != height) return kErrInvalidCall;
  if (kind != ImageKind::Volume && depth != 1) return kErrInvalidCall;
  const uint32_t chain = FullMipCount(width, height, depth);
  if (levels > chain) return kErrInvalidCall;
  const bool autoGen = (usage & usage::kAutoGenMipmap) != 0 && kind != ImageKind::DepthStencil;
  // `levels_` is what the application sees and `glLevels_` what GL stores. With a full chain of 9,
  // a request for 0 levels gives 9 and 9, one for 3 gives 3 and 3, and automatic mipmaps give 1
  // and 9.
  uint32_t engineLevels = autoGen ? 1 : (levels == 0 ? chain : levels);
  if (kind == ImageKind::DepthStencil) engineLevels = 1;
  const uint32_t glLevels = autoGen ? chain : engineLevels;
  // The whole image in device memory, counted wide: a level past 4 GB must not count as nothing
  // (the CPU-side limit applies to images that live only on the GPU too). A format converted at
  // upload takes GL's wider pixels there (and as much again while a level is converted).
  const uint64_t faces = kind == ImageKind::Cube ? 6 : 1;
  const uint64_t convertedPixel = ConvertedBytesPerPixel(gl_->conversion);
  uint64_t bytes = 0;
  for (uint32_t level = 0; level < glLevels; ++level) {
    // A 256 by 256 level of X8L8V8U8 counts 16 bytes a pixel, 1 MiB, though its Direct3D bytes
    // take a quarter of that.
    const uint64_t slice =
        convertedPixel != 0
            ? convertedPixel * MipExtent(width, level) * MipExtent(height, level)
            : uint64_t{FormatRowPitch(format, MipExtent(width, level))} *
                  FormatRowCount(format, MipExtent(height, level));
    bytes += slice * (kind == ImageKind::Volume ? MipExtent(depth, level) : 1) * faces;
    // Tested at each level, so the sum is refused as soon as it passes the limit. A slice of 0 is
    // also refused.
    if (slice == 0 || bytes > kMaxTextureMemory) return kErrOutOfVideoMemory;
  }
  kind_ = kind;
  format_ = format;
  width_ = width;
  height_ = height;
  depth_ = depth;
  usage_ = usage;
  pool_ = pool;
  internalFormat_ = TextureInternalFormat(*gl_, srgbDecode);
  levels_ = engineLevels;
  glLevels_ = glLevels;
  deviceBytes_ = bytes;
  // The GPU writes render targets and depth surfaces, so a CPU copy would go stale. Evict relies
  // on this flag too.
  cpuBacked_ = kind != ImageKind::DepthStencil && !renderTarget;
  if (cpuBacked_) {
    const TextureShape shape = kind == ImageKind::Cube     ? TextureShape::Cube
                               : kind == ImageKind::Volume ? TextureShape::Volume
                                                           : TextureShape::Plain;
    // Takes `levels_`, not `glLevels_`: generated mipmaps exist only in GL.
    const HResult result = cpu_.Init(shape, format, width, height, depth, levels_);
    if (Failed(result)) return result;
  }
  return kOk;
}

uint32_t CGlImage::Width(uint32_t level) const { return MipExtent(width_, level); }
uint32_t CGlImage::Height(uint32_t level) const { return MipExtent(height_, level); }
// Only a volume gets shallower from level to level.
uint32_t CGlImage::Depth(uint32_t level) const { return kind_ == ImageKind::Volume ? MipExtent(depth_, level) : 1; }

GLenum CGlImage::Target() const {
  switch (kind_) {
    case ImageKind::Cube: return GL_TEXTURE_CUBE_MAP;
    case ImageKind::Volume: return GL_TEXTURE_3D;
    case ImageKind::DepthStencil: return GL_RENDERBUFFER;
    default: return GL_TEXTURE_2D;
  }
}

// Allocates again whenever the name is 0, which is also the state Evict leaves behind. The GL
// context must be current.
GLuint CGlImage::Materialize() {
  if (name_ == 0) Allocate();
  return name_;
}

void CGlImage::Allocate() {
  if (kind_ == ImageKind::DepthStencil) {
    glGenRenderbuffers(1, &name_);
    glBindRenderbuffer(GL_RENDERBUFFER, name_);
    glRenderbufferStorage(GL_RENDERBUFFER, internalFormat_, static_cast<GLsizei>(width_),
                          static_cast<GLsizei>(height_));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return;
  }
  glGenTextures(1, &name_);
  const GLenum target = Target();
  BindForSetup(target, name_);
  const uint32_t faces = kind_ == ImageKind::Cube ? 6 : 1;
  // Storage is made for every level with null data, including the levels glGenerateMipmap fills
  // later.
  for (uint32_t level = 0; level < glLevels_; ++level) {
    const auto w = static_cast<GLsizei>(Width(level));
    const auto h = static_cast<GLsizei>(Height(level));
    for (uint32_t face = 0; face < faces; ++face) {
      if (gl_->compressed) {
        // GL checks this size against the block layout even when no data is passed, and refuses a
        // mismatch.
        const auto size = static_cast<GLsizei>(FormatLevelSize(format_, Width(level), Height(level)));
        glCompressedTexImage2D(FaceTarget(kind_, face), static_cast<GLint>(level), internalFormat_, w, h, 0, size,
                               nullptr);
      } else if (kind_ == ImageKind::Volume) {
        glTexImage3D(target, static_cast<GLint>(level), static_cast<GLint>(internalFormat_), w, h,
                     static_cast<GLsizei>(Depth(level)), 0, gl_->uploadFormat, gl_->uploadType, nullptr);
      } else {
        glTexImage2D(FaceTarget(kind_, face), static_cast<GLint>(level), static_cast<GLint>(internalFormat_), w, h, 0,
                     gl_->uploadFormat, gl_->uploadType, nullptr);
      }
    }
  }
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // GL's default maximum level is 1000, so without this a chain that stops short of 1x1 would
  // count as incomplete under mipmap filtering.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(glLevels_ - 1));
  glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, gl_->swizzle);
  // Reads without a sampler object see the stored bytes, as Direct3D reads an sRGB-capable
  // texture without the sampler's sRGB state.
  if (gl_->srgbInternalFormat != 0 && internalFormat_ == gl_->srgbInternalFormat) {
    glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
  }
  if (cpuBacked_) {
    // New storage has undefined contents, so every level has to be uploaded, also when the texture
    // is made again after Evict.
    cpu_.MarkAllChanged();
    cpuChanged_.store(true, std::memory_order_release);
  }
}

// The caller holds `uploadLock_` and has bound the texture on the setup unit.
void CGlImage::UploadLevel(uint32_t face, uint32_t level) {
  const SurfaceRegion region = cpu_.Region(face, level, 0);
  const LevelLayout& layout = cpu_.Layout(level);
  const auto w = static_cast<GLsizei>(layout.width);
  const auto h = static_cast<GLsizei>(layout.height);
  const auto d = static_cast<GLsizei>(layout.depth);
  const GLenum target = kind_ == ImageKind::Volume ? GL_TEXTURE_3D : FaceTarget(kind_, face);
  // GL's default alignment of 4 would read a 3-byte row as 4 bytes. With these settings rows are
  // taken as tightly packed, which the unconverted path needs the CPU copy to match.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  if (gl_->compressed) {
    glCompressedTexSubImage2D(target, static_cast<GLint>(level), 0, 0, w, h, internalFormat_,
                              static_cast<GLsizei>(layout.size), region.bits);
    return;
  }
  const void* pixels = region.bits;
  std::vector<uint8_t> converted;
  if (gl_->conversion != GlConversion::None) {
    const uint32_t bytes = ConvertedBytesPerPixel(gl_->conversion);
    // The slices of a volume follow one another, so one loop over height times depth rows covers
    // them all.
    const uint32_t rows = layout.height * layout.depth;
    converted.resize(static_cast<size_t>(bytes) * layout.width * rows);
    for (uint32_t row = 0; row < rows; ++row) {
      ConvertRow(gl_->conversion, region.bits + static_cast<size_t>(row) * layout.rowPitch,
                 converted.data() + static_cast<size_t>(row) * bytes * layout.width, layout.width);
    }
    pixels = converted.data();
  }
  if (kind_ == ImageKind::Volume) {
    glTexSubImage3D(target, static_cast<GLint>(level), 0, 0, 0, w, h, d, gl_->uploadFormat, gl_->uploadType, pixels);
  } else {
    glTexSubImage2D(target, static_cast<GLint>(level), 0, 0, w, h, gl_->uploadFormat, gl_->uploadType, pixels);
  }
}

// The mutex covers only this call, not the time the caller spends writing. During that time
// PrepareForUse leaves the level alone because it is locked.
HResult CGlImage::LockRect(uint32_t face, uint32_t level, const Rect* rect, uint32_t flags, LockedRect* locked) {
  std::lock_guard<std::mutex> guard(uploadLock_);
  return cpu_.LockRect(face, level, rect, flags, locked);
}

HResult CGlImage::LockBox(uint32_t level, const Box* box, uint32_t flags, LockedBox* locked) {
  std::lock_guard<std::mutex> guard(uploadLock_);
  return cpu_.LockBox(level, box, flags, locked);
}

HResult CGlImage::Unlock(uint32_t face, uint32_t level) {
  std::lock_guard<std::mutex> guard(uploadLock_);
  const HResult result = cpu_.Unlock(face, level);
  // Only a successful unlock raises the flag that PrepareForUse tests.
  if (Succeeded(result)) MarkCpuChanged();
  return result;
}

// Returns a name whose contents are up to date, apart from levels still locked. Needs the current
// GL context and should run before each use, since it is where CPU writes reach GL.
GLuint CGlImage::PrepareForUse() {
  Materialize();
  if (kind_ == ImageKind::DepthStencil) return name_;
  bool bound = false;
  // The flag is cleared before the levels are examined, so an Unlock arriving meanwhile sets it
  // again and its data goes up on the next call.
  if (cpuBacked_ && cpuChanged_.exchange(false, std::memory_order_acq_rel)) {
    std::lock_guard<std::mutex> guard(uploadLock_);
    BindForSetup(Target(), name_);
    bound = true;
    bool leftLocked = false;
    for (uint32_t face = 0; face < cpu_.FaceCount(); ++face) {
      for (uint32_t level = 0; level < cpu_.LevelCount(); ++level) {
        // A level being written right now is uploaded when its lock ends.
        if (cpu_.IsLocked(face, level)) {
          // Remembers that changed data was passed over, so the flag is raised again after the
          // loop.
          leftLocked = leftLocked || cpu_.IsChanged(face, level);
          continue;
        }
        if (!cpu_.TakeChanged(face, level)) continue;
        UploadLevel(face, level);
        // The other levels are generated from level 0, so only a new level 0 makes them stale.
        if (level == 0 && AutoGenMipmaps()) mipsStale_.store(true, std::memory_order_release);
      }
    }
    if (leftLocked) cpuChanged_.store(true, std::memory_order_release);
  }
  if (glLevels_ > 1 && mipsStale_.exchange(false, std::memory_order_acq_rel)) {
    // After an upload pass the texture is still bound on the setup unit.
    if (!bound) BindForSetup(Target(), name_);
    glGenerateMipmap(Target());
  }
  return name_;
}

// Drops only textures that the CPU copy can refill; the others would lose their contents. With the
// name at 0 and all levels marked changed, the next PrepareForUse rebuilds the texture.
void CGlImage::Evict(CContextHolder& holder) {
  if (!cpuBacked_ || name_ == 0) return;
  holder.Delete(GlObjectKind::Texture, name_);
  name_ = 0;
  cpu_.MarkAllChanged();
  cpuChanged_.store(true, std::memory_order_release);
}

// Unlike Evict, this takes every kind of image and does not mark the CPU copy for upload. Clearing
// the name makes a second call do nothing.
void CGlImage::Retire(CContextHolder& holder) {
  if (name_ == 0) return;
  holder.Delete(kind_ == ImageKind::DepthStencil ? GlObjectKind::Renderbuffer : GlObjectKind::Texture, name_);
  name_ = 0;
}

}  // namespace devicekit::gl
