// Draws: the record's changes are applied to GL by groups, then the program's uniforms and the
// epilogue values (half-pixel offset, clip planes, alpha test), then the VAO, then the draw.
#include <cmath>

#include "kits/device/core/SurfaceRegion.h"
#include "kits/device/gl/GlDeclarationAndQuery.h"
#include "kits/device/gl/GlDeviceImpl.h"
#include "kits/device/gl/GlResources.h"
#include "kits/device/gl/GlStateMaps.h"

namespace devicekit::gl {

namespace {

using RS = RenderState;

// The GL group each render state belongs to (0: only stored, or read per draw).
struct StateGroups {
  // Indexed by render state number; each entry holds the dirty bits to raise when that state
  // changes.
  uint32_t group[kRenderStateLimit] = {};
  StateGroups(uint32_t depth, uint32_t stencil, uint32_t blend, uint32_t colorMask, uint32_t raster,
              uint32_t depthBias, uint32_t scissor, uint32_t clip, uint32_t srgb, uint32_t epilogue) {
    for (RS s : {RS::ZEnable, RS::ZWriteEnable, RS::ZFunc}) group[static_cast<uint32_t>(s)] = depth;
    for (RS s : {RS::StencilEnable, RS::StencilFail, RS::StencilZFail, RS::StencilPass, RS::StencilFunc,
                 RS::StencilRef, RS::StencilMask, RS::StencilWriteMask, RS::TwoSidedStencilMode, RS::CcwStencilFail,
                 RS::CcwStencilZFail, RS::CcwStencilPass, RS::CcwStencilFunc}) {
      group[static_cast<uint32_t>(s)] = stencil;
    }
    for (RS s : {RS::AlphaBlendEnable, RS::SrcBlend, RS::DestBlend, RS::BlendOp, RS::SeparateAlphaBlendEnable,
                 RS::SrcBlendAlpha, RS::DestBlendAlpha, RS::BlendOpAlpha, RS::BlendFactor}) {
      group[static_cast<uint32_t>(s)] = blend;
    }
    for (RS s : {RS::ColorWriteEnable, RS::ColorWriteEnable1, RS::ColorWriteEnable2, RS::ColorWriteEnable3}) {
      group[static_cast<uint32_t>(s)] = colorMask;
    }
    for (RS s : {RS::CullMode, RS::FillMode}) group[static_cast<uint32_t>(s)] = raster;
    for (RS s : {RS::DepthBias, RS::SlopeScaleDepthBias}) group[static_cast<uint32_t>(s)] = depthBias;
    group[static_cast<uint32_t>(RS::ScissorTestEnable)] = scissor;
    // In two groups, because a change must both switch GL's clip distances and rebuild the plane
    // values passed to the program, where disabled planes are zeros.
    group[static_cast<uint32_t>(RS::ClipPlaneEnable)] = clip | epilogue;
    group[static_cast<uint32_t>(RS::SrgbWriteEnable)] = srgb;
    for (RS s : {RS::AlphaTestEnable, RS::AlphaFunc, RS::AlphaRef}) group[static_cast<uint32_t>(s)] = epilogue;
  }
};

void SetEnabled(GLenum capability, bool on) {
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

GLboolean Bit(uint32_t mask, uint32_t bit) { return (mask & bit) != 0 ? GL_TRUE : GL_FALSE; }

}  // namespace

// Translates the record's changes into dirty bits. They are only added here and are cleared by the
// step that applies them, so what a refused draw did not get to apply is still pending at the next
// one.
void CGlDevice::CollectChanges() {
  static const StateGroups kGroups(kDirtyDepth, kDirtyStencil, kDirtyBlend, kDirtyColorMask, kDirtyRaster,
                                   kDirtyDepthBias, kDirtyScissor, kDirtyClipEnable, kDirtySrgbWrite,
                                   kDirtyEpilogue);
  const StateChanges changes = record_.TakeChanges();
  const uint32_t g = changes.groups;
  if (g == 0) return;
  // Depth and stencil tests and the bias depend on the depth surface bound.
  if ((g & (statechange::kRenderTargets | statechange::kDepthStencil)) != 0) {
    dirty_ |= kDirtyFramebuffer | kDirtyDepth | kDirtyStencil | kDirtyDepthBias;
  }
  // The half-pixel offset is computed from the viewport's size, so a new viewport also makes the
  // epilogue values stale.
  if ((g & statechange::kViewport) != 0) dirty_ |= kDirtyViewport | kDirtyEpilogue;
  if ((g & statechange::kClipPlanes) != 0) dirty_ |= kDirtyEpilogue;
  if ((g & statechange::kScissor) != 0) dirty_ |= kDirtyScissor;
  if ((g & statechange::kTextures) != 0) dirty_ |= kDirtyTextures;
  if ((g & statechange::kSamplerStates) != 0) {
    dirty_ |= kDirtySamplers;
    // When the sampler group changed but no unit is named, all 16 units are taken as changed.
    dirtySamplers_ |= changes.samplers != 0 ? changes.samplers : 0xFFFFu;
  }
  if ((g & statechange::kProgram) != 0) dirty_ |= kDirtyProgram;
  if ((g & statechange::kRenderStates) != 0) {
    for (uint32_t word = 0; word < sizeof changes.renderStates / sizeof changes.renderStates[0]; ++word) {
      uint64_t bits = changes.renderStates[word];
      while (bits != 0) {
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(bits));
        // Clears the lowest set bit, so the loop runs once per changed state. Bit 3 of word 1
        // gives id 1 * 64 + 3 = 67.
        bits &= bits - 1;
        const uint32_t id = word * 64 + bit;
        if (id < kRenderStateLimit) dirty_ |= kGroups.group[id];
      }
    }
  }
}

bool CGlDevice::ApplyFramebuffer() {
  // A bound name of ~0u means the binding is unknown and forces a new lookup. A name of 0 records
  // that the targets gave no usable framebuffer: draws keep failing without another lookup until
  // the framebuffer is marked dirty again.
  if ((dirty_ & kDirtyFramebuffer) == 0 && boundFramebuffer_ != ~0u) return boundFramebuffer_ != 0;
  FramebufferKey key;
  for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    CGlSurface* target = RenderTarget(i);
    if (target == nullptr) continue;
    key.color[i].texture = target->Image().Materialize();
    // GL numbers the six cube face targets consecutively from positive X, so the face index is
    // simply added: face 2 becomes positive Y.
    key.color[i].target =
        target->Image().Kind() == ImageKind::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + target->Face() : GL_TEXTURE_2D;
    key.color[i].level = static_cast<GLint>(target->Level());
  }
  if (CGlSurface* depth = DepthSurface()) {
    key.depthStencil = depth->Image().Materialize();
    key.depthHasStencil = HasStencilStorage(depth->Image().Gl());
  }
  const GLuint framebuffer = framebuffers_->Get(key);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  boundFramebuffer_ = framebuffer;
  dirty_ &= ~kDirtyFramebuffer;
  return framebuffer != 0;
}

// Builds the values from the record alone, without touching GL; PrepareDraw calls it only when the
// epilogue is dirty.
EpilogueValues CGlDevice::CurrentEpilogue() const {
  EpilogueValues values;
  const Viewport& viewport = record_.GetViewport();
  // Moves every vertex half a pixel right and down, so that GL's pixel centres (at .5) sample
  // what Direct3D's centres (at integers) sample.
  values.pixelFixup[0] = viewport.width > 0 ? 1.0f / static_cast<float>(viewport.width) : 0.0f;
  values.pixelFixup[1] = viewport.height > 0 ? -1.0f / static_cast<float>(viewport.height) : 0.0f;
  // Disabled planes go as zeros (every distance 0: kept). GL ignores the distances of disabled
  // planes, but llvmpipe clips by every distance written while none is enabled.
  const uint32_t enabled = record_.RenderStateValue(RS::ClipPlaneEnable);
  for (uint32_t i = 0; i < kClipPlaneCount; ++i) {
    if (((enabled >> i) & 1) != 0) record_.GetClipPlane(i, values.clipPlanes[i]);
  }
  if (record_.RenderStateValue(RS::AlphaTestEnable) != 0) {
    values.alphaFunc = static_cast<int32_t>(record_.RenderStateValue(RS::AlphaFunc));
    // Only the low 8 bits count, so a reference of 0x1FF compares as 255.
    values.alphaRef = static_cast<float>(record_.RenderStateValue(RS::AlphaRef) & 0xFF);
  }
  return values;
}

// Brings GL in line with the record, one dirty group at a time. CollectChanges must have run
// first, and all the groups handled here are cleared together at the end, so a group added here
// must join that mask or it is sent again at every draw.
void CGlDevice::ApplyRenderStates() {
  const auto value = [this](RS state) { return record_.RenderStateValue(state); };
  CGlSurface* depth = DepthSurface();
  if ((dirty_ & kDirtyViewport) != 0) {
    const Viewport& v = record_.GetViewport();
    glViewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width),
               static_cast<GLsizei>(v.height));
    glDepthRange(v.minZ, v.maxZ);
  }
  if ((dirty_ & kDirtyScissor) != 0) {
    SetEnabled(GL_SCISSOR_TEST, value(RS::ScissorTestEnable) != 0);
    // The rectangle as far as it lies on the first target (GL takes no inverted or
    // overflowing extent; what lies off the target scissors nothing anyway).
    const CGlSurface* target = RenderTarget(0);
    // On a 640x480 target a rectangle from (600, 400) to (800, 600) becomes 40x80 at (600, 400).
    // The top goes to GL as y without a flip, as the viewport's y does, because the picture is
    // only flipped when presented.
    Rect r = IntersectRects(record_.GetScissorRect(), FullRect(target->Width(), target->Height()));
    if (IsEmptyRect(r)) r = Rect{0, 0, 0, 0};
    glScissor(r.left, r.top, static_cast<GLsizei>(RectWidth(r)), static_cast<GLsizei>(RectHeight(r)));
  }
  if ((dirty_ & kDirtyDepth) != 0) {
    // With no depth surface the test stays off whatever the state says. This is why CollectChanges
    // marks the depth group dirty when the targets change.
    SetEnabled(GL_DEPTH_TEST, depth != nullptr && value(RS::ZEnable) != 0);
    glDepthMask(value(RS::ZWriteEnable) != 0 ? GL_TRUE : GL_FALSE);
    glDepthFunc(CompareFunction(value(RS::ZFunc)));
  }
  if ((dirty_ & kDirtyStencil) != 0) {
    const bool hasStencil = depth != nullptr && depth->Image().Gl().stencil;
    SetEnabled(GL_STENCIL_TEST, hasStencil && value(RS::StencilEnable) != 0);
    const auto ref = static_cast<GLint>(value(RS::StencilRef) & 0xFF);
    const GLuint mask = value(RS::StencilMask);
    // Front faces are Direct3D's clockwise ones; the counter-clockwise states apply to the back
    // faces while two-sided stencil is on.
    const bool twoSided = value(RS::TwoSidedStencilMode) != 0;
    glStencilFuncSeparate(GL_FRONT, CompareFunction(value(RS::StencilFunc)), ref, mask);
    glStencilOpSeparate(GL_FRONT, StencilOperation(value(RS::StencilFail)), StencilOperation(value(RS::StencilZFail)),
                        StencilOperation(value(RS::StencilPass)));
    const RS backFunc = twoSided ? RS::CcwStencilFunc : RS::StencilFunc;
    const RS backFail = twoSided ? RS::CcwStencilFail : RS::StencilFail;
    const RS backZFail = twoSided ? RS::CcwStencilZFail : RS::StencilZFail;
    const RS backPass = twoSided ? RS::CcwStencilPass : RS::StencilPass;
    // With two-sided stencil off the back faces get the front states, so both windings behave
    // alike. Reference and mask are shared by both sides in either case.
    glStencilFuncSeparate(GL_BACK, CompareFunction(value(backFunc)), ref, mask);
    glStencilOpSeparate(GL_BACK, StencilOperation(value(backFail)), StencilOperation(value(backZFail)),
                        StencilOperation(value(backPass)));
    glStencilMask(value(RS::StencilWriteMask));
  }
  if ((dirty_ & kDirtyBlend) != 0) {
    SetEnabled(GL_BLEND, value(RS::AlphaBlendEnable) != 0);
    const GLenum src = BlendFactor(value(RS::SrcBlend));
    const GLenum dst = BlendFactor(value(RS::DestBlend));
    const GLenum op = BlendEquation(value(RS::BlendOp));
    // Without separate alpha blending the colour factors and operation apply to alpha too, so the
    // alpha states are not even read.
    if (value(RS::SeparateAlphaBlendEnable) != 0) {
      glBlendFuncSeparate(src, dst, BlendFactor(value(RS::SrcBlendAlpha)), BlendFactor(value(RS::DestBlendAlpha)));
      glBlendEquationSeparate(op, BlendEquation(value(RS::BlendOpAlpha)));
    } else {
      glBlendFunc(src, dst);
      glBlendEquation(op);
    }
    float factor[4];
    ColorToFloats(value(RS::BlendFactor), factor);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
  }
  if ((dirty_ & kDirtyColorMask) != 0) {
    const RS states[4] = {RS::ColorWriteEnable, RS::ColorWriteEnable1, RS::ColorWriteEnable2, RS::ColorWriteEnable3};
    for (GLuint i = 0; i < 4; ++i) {
      const uint32_t m = value(states[i]);
      // The index makes the mask apply to one colour attachment, so each of the four targets keeps
      // its own write mask.
      glColorMaski(i, Bit(m, colorwrite::kRed), Bit(m, colorwrite::kGreen), Bit(m, colorwrite::kBlue),
                   Bit(m, colorwrite::kAlpha));
    }
  }
  if ((dirty_ & kDirtyRaster) != 0) {
    const uint32_t cullMode = value(RS::CullMode);
    // Any other cull mode switches culling off, and the face chosen below then has no effect.
    SetEnabled(GL_CULL_FACE, cullMode == cull::kCw || cullMode == cull::kCcw);
    // Direct3D culls by its own winding: clockwise faces are the front ones.
    glCullFace(cullMode == cull::kCw ? GL_FRONT : GL_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, FillMode(value(RS::FillMode)));
  }
  if ((dirty_ & kDirtyDepthBias) != 0) {
    // Render states are stored as 32-bit integers; these two carry the bit pattern of a float, so
    // they are reinterpreted, not converted.
    const float bias = BitsFloat(value(RS::DepthBias));
    const float slope = BitsFloat(value(RS::SlopeScaleDepthBias));
    const bool on = std::isfinite(bias) && std::isfinite(slope) && (bias != 0.0f || slope != 0.0f);
    // GL has one switch for each way polygons are rasterised. Setting all three keeps the bias
    // working when the fill mode changes, which does not mark this group dirty.
    SetEnabled(GL_POLYGON_OFFSET_FILL, on);
    SetEnabled(GL_POLYGON_OFFSET_LINE, on);
    SetEnabled(GL_POLYGON_OFFSET_POINT, on);
    if (on) {
      // Direct3D's bias is in depth units; GL's in steps of the depth format's resolution.
      const uint32_t bits = depth != nullptr ? depth->Image().Gl().depthBits : 24;
      // For a 16-bit depth surface a bias of 0.001 becomes 0.001 * 65536, about 65.5 steps. The
      // factor depends on the bound surface, so a new depth surface makes this group dirty as
      // well. The slope needs no scaling.
      glPolygonOffset(slope, bias * std::ldexp(1.0f, static_cast<int>(bits)));
    }
  }
  if ((dirty_ & kDirtyClipEnable) != 0) {
    const uint32_t enabled = value(RS::ClipPlaneEnable);
    // Plane i is tested through clip distance i, so bit 2 of the state switches GL_CLIP_DISTANCE2.
    for (uint32_t i = 0; i < kClipPlaneCount; ++i) SetEnabled(GL_CLIP_DISTANCE0 + i, ((enabled >> i) & 1) != 0);
  }
  if ((dirty_ & kDirtySrgbWrite) != 0) SetEnabled(GL_FRAMEBUFFER_SRGB, value(RS::SrgbWriteEnable) != 0);
  dirty_ &= ~(kDirtyViewport | kDirtyScissor | kDirtyDepth | kDirtyStencil | kDirtyBlend | kDirtyColorMask |
              kDirtyRaster | kDirtyDepthBias | kDirtyClipEnable | kDirtySrgbWrite);
}

// Rewrites every parameter of the unit's sampler object, since changes are tracked per unit and
// not per sampler state. A bound sampler object overrides the sampling parameters of the texture
// on that unit, so textures need no changes when sampler states do.
void CGlDevice::ApplySampler(uint32_t unit) {
  const auto value = [this, unit](SamplerState state) { return record_.SamplerStateValue(unit, state); };
  const GLuint sampler = samplers_[unit];
  glBindSampler(unit, sampler);
  const bool mirrorOnce = features_.mirrorClampToEdge;
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(value(SamplerState::AddressU), mirrorOnce)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(value(SamplerState::AddressV), mirrorOnce)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressMode(value(SamplerState::AddressW), mirrorOnce)));
  float border[4];
  ColorToFloats(value(SamplerState::BorderColor), border);
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
  const uint32_t minFilter = value(SamplerState::MinFilter);
  const uint32_t magFilter = value(SamplerState::MagFilter);
  // GL has a single minification setting that covers both the filter within a level and the one
  // between levels, so the two states are combined.
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                      static_cast<GLint>(MinFilter(minFilter, value(SamplerState::MipFilter))));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(MagFilter(magFilter)));
  const float lodBias = BitsFloat(value(SamplerState::MipMapLodBias));
  // An infinite or NaN bias is replaced by no bias before it reaches GL.
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, std::isfinite(lodBias) ? lodBias : 0.0f);
  // The most detailed level used: Direct3D's largest mip level.
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(value(SamplerState::MaxMipLevel)));
  if (features_.anisotropy) {
    const auto anisotropic = static_cast<uint32_t>(TextureFilter::Anisotropic);
    // A level of 1 means no anisotropy and is what the other filters get. Otherwise the request is
    // kept between 1 and the driver's limit: with a limit of 16, a request of 32 gives 16 and 0
    // gives 1.
    float level = 1.0f;
    if (minFilter == anisotropic || magFilter == anisotropic) {
      level = static_cast<float>(value(SamplerState::MaxAnisotropy));
      if (level < 1.0f) level = 1.0f;
      if (level > features_.maxAnisotropy) level = features_.maxAnisotropy;
    }
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
  }
  if (features_.srgbDecode) {
    // Decoding is chosen in the sampler, so one texture can be read as sRGB or as raw values
    // without a second copy of its storage.
    glSamplerParameteri(sampler, GL_TEXTURE_SRGB_DECODE_EXT,
                        value(SamplerState::SrgbTexture) != 0 ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
  }
}

void CGlDevice::ApplyTexturesAndSamplers() {
  if ((dirty_ & kDirtySamplers) != 0 || dirtySamplers_ != 0) {
    for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
      if (((dirtySamplers_ >> unit) & 1) != 0) ApplySampler(unit);
    }
    dirtySamplers_ = 0;
    dirty_ &= ~kDirtySamplers;
  }
  if ((dirty_ & kDirtyTextures) != 0) {
    // The change group does not tell which unit changed, so all 16 are bound again.
    dirtyTextures_ = 0xFFFF;
    dirty_ &= ~kDirtyTextures;
  }
  // All units are visited at each draw, even when no binding changed, because a bound texture's
  // contents may have changed since the last draw and PrepareForUse has to run before it is
  // sampled.
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
    IBaseTexture* texture = record_.textures[unit].Get();
    const bool rebind = ((dirtyTextures_ >> unit) & 1) != 0;
    if (texture == nullptr) {
      if (rebind && boundTextures_[unit] != 0) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(boundTargets_[unit], 0);
        boundTextures_[unit] = 0;
      }
      continue;
    }
    CGlImage* image = TextureImage(texture);
    // Uploads what changed on the CPU side and rebuilds stale mipmaps (on the setup unit).
    const GLuint name = image->PrepareForUse();
    // Name and target are compared as well as the dirty bit, so a texture whose GL name differs
    // after PrepareForUse is bound again.
    if (rebind || boundTextures_[unit] != name || boundTargets_[unit] != image->Target()) {
      glActiveTexture(GL_TEXTURE0 + unit);
      // A unit has a separate binding for each target. When a cube texture replaces a 2D one, the
      // old binding would otherwise stay in place beside the new one.
      if (boundTargets_[unit] != image->Target() && boundTextures_[unit] != 0) glBindTexture(boundTargets_[unit], 0);
      glBindTexture(image->Target(), name);
      boundTextures_[unit] = name;
      boundTargets_[unit] = image->Target();
    }
  }
  dirtyTextures_ = 0;
}

// Everything a draw needs except its geometry. Missing objects are refused before the context is
// asked for, and the changes are collected before any step that reads the dirty bits.
HResult CGlDevice::PrepareDraw() {
  auto* program = static_cast<CGlShaderProgram*>(record_.program.Get());
  auto* declaration = static_cast<CGlVertexDeclaration*>(record_.declaration.Get());
  if (program == nullptr || declaration == nullptr) return kErrInvalidCall;
  if (!AcquireForGl("Draw")) return kErrInvalidCall;
  CollectChanges();
  if (!ApplyFramebuffer()) return kErrInvalidCall;
  ApplyRenderStates();
  ApplyTexturesAndSamplers();
  if ((dirty_ & kDirtyProgram) != 0 || boundProgram_ != program->Name()) {
    glUseProgram(program->Name());
    boundProgram_ = program->Name();
    dirty_ &= ~kDirtyProgram;
  }
  if ((dirty_ & kDirtyEpilogue) != 0) {
    epilogue_ = CurrentEpilogue();
    // Each rebuild gets a new number, which goes to the program with the values and tells one set
    // from the next.
    ++epilogueStamp_;
    dirty_ &= ~kDirtyEpilogue;
  }
  program->UploadForDraw(epilogue_, epilogueStamp_);
  for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    if (CGlSurface* target = RenderTarget(i)) target->Image().MarkRendered();
  }
  return kOk;
}

HResult CGlDevice::BindGeometry(bool indexed, uint64_t firstVertex, uint64_t vertexCount) {
  auto* declaration = static_cast<CGlVertexDeclaration*>(record_.declaration.Get());
  // The key is kept between draws; a new declaration starts it afresh.
  VertexArrayKey& key = geometryKey_;
  if (key.declaration != declaration->Id()) {
    // Starting from an empty key keeps buffers of streams that only the former declaration read
    // from lingering in it.
    key = VertexArrayKey{};
    key.declaration = declaration->Id();
  }
  // Each stream the declaration reads must hold the vertices the draw reaches.
  for (uint32_t mask = declaration->StreamMask(); mask != 0; mask &= mask - 1) {
    const auto stream = static_cast<uint32_t>(__builtin_ctz(mask));
    const StreamSlot& slot = record_.streams[stream];
    auto* buffer = static_cast<CGlVertexBuffer*>(slot.buffer.Get());
    if (buffer == nullptr || slot.stride == 0) return kErrInvalidCall;
    // The last vertex needs only the bytes up to its furthest element, not a whole stride. With
    // offset 16, stride 32, vertices 10 to 13 and a stream end of 24, the buffer must hold 16 + 13
    // * 32 + 24 = 456 bytes.
    const uint64_t needed =
        slot.offset + (vertexCount > 0 ? (firstVertex + vertexCount - 1) * slot.stride : 0) + declaration->StreamEnd(stream);
    if (needed > buffer->Store().Size()) return kErrInvalidCall;
    key.streams[stream].buffer = buffer->Store().PrepareForDraw();
    key.streams[stream].offset = slot.offset;
    key.streams[stream].stride = slot.stride;
  }
  // Reset for non-indexed draws, since the key survives from the previous draw and would still
  // name its index buffer.
  key.indexBuffer = 0;
  if (indexed) {
    auto* indices = static_cast<CGlIndexBuffer*>(record_.indices.Get());
    if (indices == nullptr) return kErrInvalidCall;
    key.indexBuffer = indices->Store().PrepareForDraw();
  }
  vertexArrays_->Bind(key, declaration->Resolved());
  return kOk;
}

HResult CGlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  GLenum mode = 0;
  uint32_t count = 0;
  // Past the capabilities' count a draw is refused: one that reads no stream has nothing else
  // to bound it, and two billion points keep the GL busy for minutes.
  if (primitiveCount > caps_.maxPrimitiveCount || !PrimitiveMode(type, primitiveCount, &mode, &count)) {
    return kErrInvalidCall;
  }
  const HResult prepared = PrepareDraw();
  if (Failed(prepared)) return prepared;
  // An empty draw succeeds, but only after the state was checked and applied; streams are not
  // looked at.
  if (primitiveCount == 0) return kOk;
  const HResult bound = BindGeometry(false, startVertex, count);
  if (Failed(bound)) return bound;
  glDrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
  drawCalls_.fetch_add(1, std::memory_order_relaxed);
  return kOk;
}

HResult CGlDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                        uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  GLenum mode = 0;
  uint32_t count = 0;
  if (primitiveCount > caps_.maxPrimitiveCount || !PrimitiveMode(type, primitiveCount, &mode, &count)) {
    return kErrInvalidCall;
  }
  auto* indices = static_cast<CGlIndexBuffer*>(record_.indices.Get());
  if (indices == nullptr) return kErrInvalidCall;
  const uint32_t indexBytes = indices->IndexFormat() == Format::Index32 ? 4 : 2;
  // Widened to 64 bits so that a large start index cannot wrap round and pass. Six 16-bit indices
  // from index 30 need (30 + 6) * 2 = 72 bytes.
  if ((uint64_t{startIndex} + count) * indexBytes > indices->Store().Size()) return kErrInvalidCall;
  // The vertices the indices may reach, as the caller declares them.
  const int64_t first = int64_t{baseVertexIndex} + minVertexIndex;
  // A negative base is fine as long as the lowest vertex is not: base -4 with minimum 10 starts at
  // vertex 6, while base -10 with minimum 4 would start at -6 and is refused.
  if (first < 0) return kErrInvalidCall;
  const HResult prepared = PrepareDraw();
  if (Failed(prepared)) return prepared;
  if (primitiveCount == 0) return kOk;
  const HResult bound = BindGeometry(true, static_cast<uint64_t>(first), numVertices);
  if (Failed(bound)) return bound;
  // With an index buffer bound, GL takes the pointer argument as a byte offset into that buffer.
  // The base vertex is added by GL to each index it fetches, so the indices themselves stay as
  // stored.
  const uintptr_t offset = static_cast<uintptr_t>(startIndex) * indexBytes;
  glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(offset), baseVertexIndex);
  drawCalls_.fetch_add(1, std::memory_order_relaxed);
  return kOk;
}

}  // namespace devicekit::gl
