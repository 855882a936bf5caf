// Render targets, Clear and the copies between surfaces.
//
// Clear follows Direct3D: the write masks do not apply and only the viewport (and the scissor
// rectangle while the scissor test is on) is cleared, where GL's clear would honour the masks
// and ignore the viewport. The layer forces the masks on and scissors each rectangle, then marks
// what it changed so the next draw applies the engine's state again.
//
// Copies go on the GPU between GPU images (render targets, depth) and on the CPU between
// CPU-backed images (their CPU copy is the truth); readbacks fill the CPU copy of a SystemMem
// surface.
#include <cmath>
#include <vector>

#include "kits/device/core/CpuClear.h"
#include "kits/device/core/CpuCopy.h"
#include "kits/device/core/FormatInfo.h"
#include "kits/device/core/SurfaceRegion.h"
#include "kits/device/gl/GlDeviceImpl.h"
#include "kits/device/gl/GlPresentPass.h"
#include "kits/device/gl/GlResources.h"
#include "kits/device/gl/GlStateMaps.h"

namespace devicekit::gl {

namespace {

// Gives 0 for a format missing from the table. The count is per block, while the callers here use
// it as the size of one pixel, so it suits formats whose block is a single pixel.
uint32_t FindFormatBytes(Format format) {
  const FormatInfo* info = FindFormatInfo(format);
  return info != nullptr ? info->bytesPerBlock : 0;
}

// This device's surface behind the interface, or null (another back-end's, or another device's,
// whose GL names mean nothing or another object in this device's context).
CGlSurface* AsSurface(ISurface* surface, const CGlDevice* device) {
  // A null interface pointer also comes out as null, because dynamic_cast passes null through.
  // Callers therefore need just one test for null, foreign and other-device surfaces.
  auto* concrete = dynamic_cast<CGlSurface*>(surface);
  return concrete != nullptr && concrete->Device() == device ? concrete : nullptr;
}

bool IsDepthImage(const CGlImage& image) { return image.Kind() == ImageKind::DepthStencil; }

// Describes the CPU memory of the surface's own face and level, at depth slice 0. The region
// points into the image's copy and owns nothing, so callers first make sure the image is
// CPU-backed.
SurfaceRegion CpuRegion(CGlSurface& surface) {
  return surface.Image().Cpu().Region(surface.Face(), surface.Level(), 0);
}

// The colour a Clear or ColorFill writes, per channel as a target stores it (channel / 255).
void ClearColor(uint32_t color, float rgba[4]) { ColorToFloats(color, rgba); }

// GL numbers the six cube faces consecutively from positive X, so the face index is simply added:
// face 2 gives positive Y. The const_cast is there because Image() is called on a const surface;
// nothing is modified.
GLenum AttachmentTarget(const CGlSurface& surface) {
  return const_cast<CGlSurface&>(surface).Image().Kind() == ImageKind::Cube
             ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface.Face()
             : GL_TEXTURE_2D;
}

}  // namespace

// Returns null for an empty slot and does not check the index, which must be below
// kMaxRenderTargets. The static_cast relies on SetRenderTarget having put the surface through
// AsSurface before storing it.
CGlSurface* CGlDevice::RenderTarget(uint32_t index) const {
  return static_cast<CGlSurface*>(record_.renderTargets[index].Get());
}

CGlSurface* CGlDevice::DepthSurface() const { return static_cast<CGlSurface*>(record_.depthStencil.Get()); }

HResult CGlDevice::SetRenderTarget(uint32_t index, ISurface* surface) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Two limits apply: the size of the record's array and the number of targets the capabilities
  // report. The first protects the memory, the second the promise made to the caller.
  if (index >= kMaxRenderTargets || index >= caps_.numSimultaneousRTs) return kErrInvalidCall;
  if (surface == nullptr) {
    // Slot 0 cannot be emptied through this method. Clear depends on that, as it reads the size of
    // target 0 without testing for null.
    if (index == 0) return kErrInvalidCall;
    record_.renderTargets[index].Clear();
    record_.MarkChanged(statechange::kRenderTargets);
    return kOk;
  }
  CGlSurface* target = AsSurface(surface, this);
  // Depth images have a binding of their own in SetDepthStencilSurface, so they are refused here
  // even if they count as render targets.
  if (target == nullptr || !target->Image().IsRenderTarget() || IsDepthImage(target->Image())) {
    return kErrInvalidCall;
  }
  record_.renderTargets[index].Set(target);
  record_.MarkChanged(statechange::kRenderTargets);
  // A new first target brings its own viewport, as in Direct3D.
  if (index == 0) record_.ResetViewport(target->Width(), target->Height());
  return kOk;
}

HResult CGlDevice::GetRenderTarget(uint32_t index, ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *surface = nullptr;
  // Only the array size is tested, not the capability limit, so a slot beyond the supported count
  // but inside the array reads as empty and gives kErrNotFound.
  if (index >= kMaxRenderTargets) return kErrInvalidCall;
  *surface = record_.renderTargets[index].Share();
  return *surface != nullptr ? kOk : kErrNotFound;
}

// Null is a valid argument and leaves the device without a depth buffer, after which Clear refuses
// the depth and stencil flags. A refused surface leaves the current binding in place.
HResult CGlDevice::SetDepthStencilSurface(ISurface* surface) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (surface == nullptr) {
    record_.depthStencil.Clear();
  } else {
    CGlSurface* depth = AsSurface(surface, this);
    if (depth == nullptr || !IsDepthImage(depth->Image())) return kErrInvalidCall;
    record_.depthStencil.Set(depth);
  }
  record_.MarkChanged(statechange::kDepthStencil);
  return kOk;
}

HResult CGlDevice::GetDepthStencilSurface(ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *surface = record_.depthStencil.Share();
  return *surface != nullptr ? kOk : kErrNotFound;
}

// Builds a key with this one surface attached, as depth or as colour 0, and returns the
// framebuffer object for it. Callers treat 0 as failure. The GL context must already be acquired,
// and the caller still has to bind the result itself.
GLuint CGlDevice::SurfaceFramebuffer(CGlSurface& surface) {
  FramebufferKey key;
  CGlImage& image = surface.Image();
  if (IsDepthImage(image)) {
    key.depthStencil = image.Materialize();
    key.depthHasStencil = HasStencilStorage(image.Gl());
  } else {
    // A CPU-backed image goes through PrepareForUse instead of Materialize, because its CPU copy
    // is the truth and the texture has to match it before GL reads from it.
    key.color[0].texture = image.IsCpuBacked() ? image.PrepareForUse() : image.Materialize();
    key.color[0].target = AttachmentTarget(surface);
    key.color[0].level = static_cast<GLint>(surface.Level());
  }
  const GLuint framebuffer = framebuffers_->Get(key);
  // Looking the FBO up may have bound another one.
  boundFramebuffer_ = ~0u;
  // With the cached binding set to an impossible name and this flag raised, the next draw or Clear
  // binds the engine's own targets again instead of trusting a stale cache.
  dirty_ |= kDirtyFramebuffer;
  return framebuffer;
}

// Validates everything first, then brings the framebuffer up to date, works out the areas, opens
// the masks and clears area by area. All argument checks come before the first GL work, so a
// refused call clears nothing.
HResult CGlDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                         uint32_t stencil) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if ((flags & ~(clear::kTarget | clear::kZBuffer | clear::kStencil)) != 0) return kErrInvalidCall;
  CGlSurface* depth = DepthSurface();
  const bool clearsDepth = (flags & clear::kZBuffer) != 0;
  const bool clearsStencil = (flags & clear::kStencil) != 0;
  if ((clearsDepth || clearsStencil) && depth == nullptr) return kErrInvalidCall;
  if (clearsStencil && !depth->Image().Gl().stencil) return kErrInvalidCall;
  // Written as a negated range so that NaN fails too: both comparisons with NaN are false, and the
  // negation makes the test true. Without the depth flag, z is not looked at.
  if (clearsDepth && !(z >= 0.0f && z <= 1.0f)) return kErrInvalidCall;
  if (flags == 0) return kOk;
  if (!AcquireForGl("Clear")) return kErrInvalidCall;
  // Set calls since the last draw exist only in the record. They are collected before the
  // framebuffer is applied, or the clear could land in the targets bound earlier.
  CollectChanges();
  if (!ApplyFramebuffer()) return kErrInvalidCall;
  CGlSurface* target0 = RenderTarget(0);
  const std::vector<Rect> areas = ClearRectangles(record_.GetViewport(), record_.ActiveScissor(), target0->Width(),
                                                  target0->Height(), count, rects);
  // Leaves before any mask or scissor is changed, so there is nothing to mark dirty on this path.
  if (areas.empty()) return kOk;
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_FRAMEBUFFER_SRGB);
  // Colour masks are kept per draw buffer, so each target needs its own call; a mask left closed
  // on one of them would make its clear drop channels.
  for (GLuint i = 0; i < kMaxRenderTargets; ++i) glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFFFFFFFFu);
  float rgba[4];
  ClearColor(color, rgba);
  // Only the low eight bits count: 0x1FF becomes 0xFF, or 255.
  const auto stencilValue = static_cast<GLint>(stencil & 0xFF);
  for (const Rect& area : areas) {
    glScissor(area.left, area.top, static_cast<GLsizei>(RectWidth(area)), static_cast<GLsizei>(RectHeight(area)));
    if ((flags & clear::kTarget) != 0) {
      for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
        // The slot index doubles as the draw buffer index, so empty slots are skipped and the
        // others keep their numbers. The glClearBuffer calls take the value as an argument, which
        // leaves GL's own clear colour untouched.
        if (RenderTarget(i) != nullptr) glClearBufferfv(GL_COLOR, static_cast<GLint>(i), rgba);
      }
    }
    const bool hasStencil = depth != nullptr && HasStencilStorage(depth->Image().Gl());
    // Depth and stencil together go in one call, as GL offers a combined clear for the pair. The
    // separate branches leave the other half of a combined buffer as it was.
    if (clearsDepth && clearsStencil) {
      glClearBufferfi(GL_DEPTH_STENCIL, 0, z, stencilValue);
    } else if (clearsDepth) {
      glClearBufferfv(GL_DEPTH, 0, &z);
    } else if (clearsStencil && hasStencil) {
      glClearBufferiv(GL_STENCIL, 0, &stencilValue);
    }
  }
  if ((flags & clear::kTarget) != 0) {
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
      // Done once per target after the loop, however many areas were cleared, and only when the
      // colour flag was given.
      if (RenderTarget(i) != nullptr) RenderTarget(i)->Image().MarkRendered();
    }
  }
  // Each flag answers a GL state changed above: scissor, colour masks, depth mask, stencil mask
  // and sRGB writes. Another state changed in this method needs its flag here, or the next draw
  // would run with the clear's setting.
  dirty_ |= kDirtyScissor | kDirtyColorMask | kDirtyDepth | kDirtyStencil | kDirtySrgbWrite;
  return kOk;
}

// Fills a rectangle, or the whole surface when rect is null. A CPU-backed image is written in
// memory with no GL at all; a GPU image is cleared through a framebuffer with the scissor set to
// the area.
HResult CGlDevice::ColorFill(ISurface* surface, const Rect* rect, uint32_t color) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CGlSurface* target = AsSurface(surface, this);
  if (target == nullptr) return kErrInvalidCall;
  CGlImage& image = target->Image();
  // Device memory only: render targets and off-screen plain surfaces of the Default pool.
  if (IsDepthImage(image) || image.GetPool() != Pool::Default || !(image.IsRenderTarget() || target->IsStandAlone())) {
    return kErrInvalidCall;
  }
  if (rect != nullptr && !IsRectInside(*rect, target->Width(), target->Height())) return kErrInvalidCall;
  if (image.IsCpuBacked()) {
    const HResult result = CpuColorFill(CpuRegion(*target), rect, color);
    if (Succeeded(result)) {
      // Both marks are needed: one records which face and level changed in the CPU copy, the other
      // tells the image that this copy has moved on. A failed fill sets neither.
      image.Cpu().MarkChanged(target->Face(), target->Level());
      image.MarkCpuChanged();
    }
    return result;
  }
  if (!AcquireForGl("ColorFill")) return kErrInvalidCall;
  // Looked up before the bind below, because the lookup may itself change which framebuffer is
  // bound.
  const GLuint framebuffer = SurfaceFramebuffer(*target);
  if (framebuffer == 0) return kErrInvalidCall;
  const Rect area = rect != nullptr ? *rect : FullRect(target->Width(), target->Height());
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glEnable(GL_SCISSOR_TEST);
  glScissor(area.left, area.top, static_cast<GLsizei>(RectWidth(area)), static_cast<GLsizei>(RectHeight(area)));
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  float rgba[4];
  ClearColor(color, rgba);
  glClearBufferfv(GL_COLOR, 0, rgba);
  image.MarkRendered();
  dirty_ |= kDirtyFramebuffer | kDirtyScissor | kDirtyColorMask | kDirtySrgbWrite;
  return kOk;
}

// Checks pools, rectangles and formats, then takes one of two paths. A CPU-backed destination is
// written by CpuStretchRect, with a GPU source read back first; a GPU destination is filled by a
// framebuffer blit.
HResult CGlDevice::StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination,
                               const Rect* destinationRect, TextureFilter filter) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CGlSurface* from = AsSurface(source, this);
  CGlSurface* to = AsSurface(destination, this);
  if (from == nullptr || to == nullptr) return kErrInvalidCall;
  if (filter != TextureFilter::None && filter != TextureFilter::Point && filter != TextureFilter::Linear) {
    return kErrInvalidCall;
  }
  CGlImage& fromImage = from->Image();
  CGlImage& toImage = to->Image();
  // Between surfaces in device memory; into a render target, depth or off-screen plain surface.
  if (toImage.GetPool() != Pool::Default || fromImage.GetPool() != Pool::Default ||
      !(toImage.IsRenderTarget() || IsDepthImage(toImage) || to->IsStandAlone())) {
    return kErrInvalidCall;
  }
  const Rect fromArea = sourceRect != nullptr ? *sourceRect : FullRect(from->Width(), from->Height());
  const Rect toArea = destinationRect != nullptr ? *destinationRect : FullRect(to->Width(), to->Height());
  if (!IsRectInside(fromArea, from->Width(), from->Height()) || !IsRectInside(toArea, to->Width(), to->Height())) {
    return kErrInvalidCall;
  }
  const bool depth = IsDepthImage(fromImage) || IsDepthImage(toImage);
  if (depth) {
    // Depth copies whole surfaces of one format and size.
    if (!IsDepthImage(fromImage) || !IsDepthImage(toImage) || fromImage.GetFormat() != toImage.GetFormat() ||
        sourceRect != nullptr || destinationRect != nullptr || from->Width() != to->Width() ||
        from->Height() != to->Height()) {
      return kErrInvalidCall;
    }
  } else if (!CanStretchFormats(fromImage.GetFormat(), toImage.GetFormat())) {
    return kErrInvalidCall;
  }
  const bool sameSubresource = &fromImage == &toImage && from->Face() == to->Face() && from->Level() == to->Level();
  // Copying inside one surface is allowed only between separate areas. From (0,0,32,32) to
  // (64,0,96,32) passes; from (0,0,64,64) to (32,0,96,64) shares a 32 by 64 strip and fails, since
  // the copy could read pixels it had already overwritten.
  if (sameSubresource && !IsEmptyRect(IntersectRects(fromArea, toArea))) return kErrInvalidCall;
  if (toImage.IsCpuBacked()) {
    // A plain surface's copy is its CPU memory; a GPU source is read back first.
    SurfaceRegion source;
    // Declared outside the branch because the source region points into it until CpuStretchRect
    // has finished.
    std::vector<uint8_t> staging;
    if (fromImage.IsCpuBacked()) {
      source = CpuRegion(*from);
    } else {
      if (!AcquireForGl("StretchRect")) return kErrInvalidCall;
      // Rows are packed without padding: 640 pixels of 4 bytes give a pitch of 2560, and 480 rows
      // need 1228800 bytes. The product is formed in size_t.
      const uint32_t pitch = from->Width() * FindFormatBytes(fromImage.GetFormat());
      staging.resize(static_cast<size_t>(pitch) * from->Height());
      // The whole surface is read even when only a part is wanted, so the caller's source
      // rectangle keeps its coordinates in the staging copy.
      ReadPixels(*from, FullRect(from->Width(), from->Height()), staging.data(), pitch);
      source = SurfaceRegion{staging.data(), pitch, from->Width(), from->Height(), fromImage.GetFormat()};
    }
    const HResult result = CpuStretchRect(source, sourceRect, CpuRegion(*to), destinationRect, filter);
    if (Succeeded(result)) {
      toImage.Cpu().MarkChanged(to->Face(), to->Level());
      toImage.MarkCpuChanged();
    }
    return result;
  }
  // The blit reads its source through a framebuffer attachment, so a CPU-backed source needs a
  // format that GL can render to.
  if (fromImage.IsCpuBacked() && !fromImage.Gl().renderTarget) return kErrInvalidCall;
  if (!AcquireForGl("StretchRect")) return kErrInvalidCall;
  // Both lookups come before either bind, since the second lookup could otherwise undo the first
  // binding.
  const GLuint read = SurfaceFramebuffer(*from);
  const GLuint draw = SurfaceFramebuffer(*to);
  if (read == 0 || draw == 0) return kErrInvalidCall;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  // A scissor left on by an earlier draw would cut the blit, because GL applies the scissor test
  // to the draw framebuffer.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  // Nearest is the default because GL accepts no other filter for depth and stencil blits. Linear
  // is chosen only when the sizes differ, as in 128 by 128 to 64 by 64; at equal size every pixel
  // is copied exactly.
  GLenum glFilter = GL_NEAREST;
  if (depth) {
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    mask = HasStencilStorage(fromImage.Gl()) ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                                                                 : GL_DEPTH_BUFFER_BIT;
  } else if (filter == TextureFilter::Linear &&
             (RectWidth(fromArea) != RectWidth(toArea) || RectHeight(fromArea) != RectHeight(toArea))) {
    glFilter = GL_LINEAR;
  }
  glBlitFramebuffer(fromArea.left, fromArea.top, fromArea.right, fromArea.bottom, toArea.left, toArea.top,
                    toArea.right, toArea.bottom, mask, glFilter);
  toImage.MarkRendered();
  dirty_ |= kDirtyFramebuffer | kDirtyScissor | kDirtyColorMask | kDirtySrgbWrite | kDirtyDepth | kDirtyStencil;
  return kOk;
}

// Reads a rectangle of a GPU surface into the caller's memory, which must hold pitch bytes for
// each row. The context must be acquired beforehand, as StretchRect and GetRenderTargetData do.
void CGlDevice::ReadPixels(CGlSurface& source, const Rect& rect, uint8_t* bits, uint32_t pitch) {
  const GlFormat& format = source.Image().Gl();
  const uint32_t pixelBytes = FindFormatBytes(source.Image().GetFormat());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, SurfaceFramebuffer(source));
  // Reads return the stored bytes, never decoded.
  glDisable(GL_FRAMEBUFFER_SRGB);
  dirty_ |= kDirtySrgbWrite;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts the row length in pixels, not bytes: a pitch of 2560 with 4-byte pixels gives 640. A
  // value of 0 means rows as wide as the rectangle.
  glPixelStorei(GL_PACK_ROW_LENGTH, pixelBytes != 0 ? static_cast<GLint>(pitch / pixelBytes) : 0);
  glReadPixels(rect.left, rect.top, static_cast<GLsizei>(RectWidth(rect)), static_cast<GLsizei>(RectHeight(rect)),
               format.uploadFormat, format.uploadType, bits);
  // Put back to GL's default, so a later read that does not set it is not spaced by this pitch.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

HResult CGlDevice::GetRenderTargetData(ISurface* renderTarget, ISurface* destination) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CGlSurface* from = AsSurface(renderTarget, this);
  CGlSurface* to = AsSurface(destination, this);
  if (from == nullptr || to == nullptr) return kErrInvalidCall;
  CGlImage& fromImage = from->Image();
  CGlImage& toImage = to->Image();
  // The pixels are written straight into the destination with no conversion or scaling, so format
  // and size must match exactly.
  if (!fromImage.IsRenderTarget() || IsDepthImage(fromImage) || toImage.GetPool() != Pool::SystemMem ||
      !toImage.IsCpuBacked() || fromImage.GetFormat() != toImage.GetFormat() || from->Width() != to->Width() ||
      from->Height() != to->Height()) {
    return kErrInvalidCall;
  }
  if (!AcquireForGl("GetRenderTargetData")) return kErrInvalidCall;
  const SurfaceRegion region = CpuRegion(*to);
  ReadPixels(*from, FullRect(from->Width(), from->Height()), region.bits, region.pitch);
  toImage.Cpu().MarkChanged(to->Face(), to->Level());
  toImage.MarkCpuChanged();
  return kOk;
}

HResult CGlDevice::GetFrontBufferData(ISurface* destination) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CGlSurface* to = AsSurface(destination, this);
  if (to == nullptr) return kErrInvalidCall;
  CGlImage& toImage = to->Image();
  // The format is fixed because both ways of filling the surface below write four bytes a pixel in
  // this one layout.
  if (toImage.GetPool() != Pool::SystemMem || !toImage.IsCpuBacked() || toImage.GetFormat() != Format::A8R8G8B8 ||
      to->Width() != parameters_.backBufferWidth || to->Height() != parameters_.backBufferHeight) {
    return kErrInvalidCall;
  }
  if (!AcquireForGl("GetFrontBufferData")) return kErrInvalidCall;
  const SurfaceRegion region = CpuRegion(*to);
  const GLuint front = presentPass_->FrontFramebuffer();
  if (front == 0 || presentPass_->FrontWidth() != to->Width() || presentPass_->FrontHeight() != to->Height()) {
    // Nothing shown yet at this size: the screen is black.
    for (uint32_t row = 0; row < region.height; ++row) {
      uint8_t* line = region.bits + static_cast<size_t>(row) * region.pitch;
      for (uint32_t x = 0; x < region.width; ++x) {
        // In memory the bytes run blue, green, red, alpha, so each pixel becomes 0xFF000000,
        // opaque black.
        line[x * 4 + 0] = line[x * 4 + 1] = line[x * 4 + 2] = 0;
        line[x * 4 + 3] = 0xFF;
      }
    }
    return kOk;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, front);
  glDisable(GL_FRAMEBUFFER_SRGB);
  dirty_ |= kDirtySrgbWrite;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(region.pitch / 4));
  // BGRA with the reversed packed type puts alpha in the top byte and blue in the lowest, which is
  // the A8R8G8B8 layout, so no swizzle is needed.
  glReadPixels(0, 0, static_cast<GLsizei>(region.width), static_cast<GLsizei>(region.height), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, region.bits);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // This framebuffer comes from the present pass and not from SurfaceFramebuffer, which would have
  // reset the cached binding, so it is reset by hand.
  boundFramebuffer_ = ~0u;
  dirty_ |= kDirtyFramebuffer;
  toImage.Cpu().MarkChanged(to->Face(), to->Level());
  return kOk;
}

// Copies from system memory to device memory without scaling or conversion. The CPU path leaves
// the checks of rectangle and point to CpuCopyRect; the GPU path makes them here before uploading.
HResult CGlDevice::UpdateSurface(ISurface* source, const Rect* sourceRect, ISurface* destination,
                                 const Point* destinationPoint) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CGlSurface* from = AsSurface(source, this);
  CGlSurface* to = AsSurface(destination, this);
  if (from == nullptr || to == nullptr) return kErrInvalidCall;
  CGlImage& fromImage = from->Image();
  CGlImage& toImage = to->Image();
  if (fromImage.GetPool() != Pool::SystemMem || toImage.GetPool() != Pool::Default || !fromImage.IsCpuBacked() ||
      IsDepthImage(toImage) || fromImage.GetFormat() != toImage.GetFormat()) {
    return kErrInvalidCall;
  }
  if (toImage.IsCpuBacked()) {
    const HResult result = CpuCopyRect(CpuRegion(*from), sourceRect, CpuRegion(*to), destinationPoint);
    if (Succeeded(result)) {
      toImage.Cpu().MarkChanged(to->Face(), to->Level());
      toImage.MarkCpuChanged();
    }
    return result;
  }
  const Rect area = sourceRect != nullptr ? *sourceRect : FullRect(from->Width(), from->Height());
  // No point means the top left corner. In the test below, x 2147483647 plus a width of 16 gives
  // 2147483663 and is refused; a 32-bit sum would wrap to a negative number and pass.
  const Point at = destinationPoint != nullptr ? *destinationPoint : Point{};
  // The source rectangle first, then its place counted wide: the caller's numbers may be anything.
  if (!IsRectInside(area, from->Width(), from->Height()) || at.x < 0 || at.y < 0 ||
      int64_t{at.x} + RectWidth(area) > int64_t{to->Width()} ||
      int64_t{at.y} + RectHeight(area) > int64_t{to->Height()}) {
    return kErrInvalidCall;
  }
  if (!AcquireForGl("UpdateSurface")) return kErrInvalidCall;
  const GlFormat& format = toImage.Gl();
  const uint32_t pixelBytes = FindFormatBytes(toImage.GetFormat());
  const SurfaceRegion region = CpuRegion(*from);
  BindForSetup(toImage.Target(), toImage.Materialize());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(region.pitch / pixelBytes));
  // The address of the first pixel: with top 8, left 16, a pitch of 1024 and 4-byte pixels it is 8
  // * 1024 + 16 * 4 = 8256 bytes in. The row length set above then steps over the rest of each
  // source row.
  const uint8_t* bits = region.bits + static_cast<size_t>(area.top) * region.pitch +
                        static_cast<size_t>(area.left) * pixelBytes;
  glTexSubImage2D(AttachmentTarget(*to), static_cast<GLint>(to->Level()), at.x, at.y,
                  static_cast<GLsizei>(RectWidth(area)), static_cast<GLsizei>(RectHeight(area)), format.uploadFormat,
                  format.uploadType, bits);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // The upload changed the GPU storage just as a clear or blit does, so it is reported in the same
  // way.
  toImage.MarkRendered();
  return kOk;
}

// Between two CPU-backed textures the levels are copied in memory; otherwise every face and level
// of the destination is uploaded from the matching source level.
HResult CGlDevice::UpdateTexture(IBaseTexture* source, IBaseTexture* destination) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CGlImage* from = TextureImage(source, this);
  CGlImage* to = TextureImage(destination, this);
  if (from == nullptr || to == nullptr || from->GetPool() != Pool::SystemMem || to->GetPool() != Pool::Default ||
      !from->IsCpuBacked() || from->Kind() != to->Kind()) {
    return kErrInvalidCall;
  }
  if (to->IsCpuBacked()) {
    const HResult result = CpuCopyLevels(from->Cpu(), to->Cpu());
    if (Succeeded(result)) to->MarkCpuChanged();
    return result;
  }
  // A render target: each of its levels from the source level of the same size, uploaded.
  if (from->GetFormat() != to->GetFormat()) return kErrInvalidCall;
  uint32_t first = 0;
  // Finds the source level as large as the destination's top level. A 256 by 256 source and a 64
  // by 64 destination give first = 2.
  while (first < from->LevelCount() && (from->Width(first) != to->Width(0) || from->Height(first) != to->Height(0))) {
    ++first;
  }
  // Also catches a search without a match: first then equals the source's level count, and adding
  // the destination's levels goes past it. With 9 source levels and first = 2, a destination may
  // have up to 7.
  if (first + to->LevelCount() > from->LevelCount()) return kErrInvalidCall;
  if (!AcquireForGl("UpdateTexture")) return kErrInvalidCall;
  const GlFormat& format = to->Gl();
  BindForSetup(to->Target(), to->Materialize());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // With 0, GL takes each row to be as wide as the level, so the source levels must be stored
  // without padding between rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const uint32_t faces = to->Kind() == ImageKind::Cube ? 6 : 1;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < to->LevelCount(); ++level) {
      const SurfaceRegion region = from->Cpu().Region(face, first + level, 0);
      const GLenum target = to->Kind() == ImageKind::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
      glTexSubImage2D(target, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(to->Width(level)),
                      static_cast<GLsizei>(to->Height(level)), format.uploadFormat, format.uploadType, region.bits);
    }
  }
  to->MarkRendered();
  return kOk;
}

}  // namespace devicekit::gl
