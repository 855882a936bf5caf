// The two-dimensional renderer of RenderLayer.h.
#include <cmath>
#include <cstring>

#include "kits/ui/render/RenderLayer.h"

namespace uikit {

namespace {

using devicekit::RenderState;
using devicekit::SamplerState;

// Stands in for a scissor on all four sides when the viewport asks for none; it is finite, so sums
// and differences with it stay ordinary numbers.
constexpr float kUnbounded = 1e30f;
// The overdraw view's grey: ten layers reach full white.
constexpr uint32_t kOverdrawColour = 0xFF1A1A1Au;

// The batch view's tints, one after another.
constexpr float kBatchTints[][4] = {
    {1.0f, 0.3f, 0.3f, 1.0f}, {0.3f, 1.0f, 0.3f, 1.0f}, {0.3f, 0.3f, 1.0f, 1.0f},
    {1.0f, 1.0f, 0.3f, 1.0f}, {1.0f, 0.3f, 1.0f, 1.0f}, {0.3f, 1.0f, 1.0f, 1.0f},
};

struct SStateValue {
  RenderState state;
  uint32_t value;
};

}  // namespace

// Records the device state the renderer is about to change and sets its own in the same pass.
// RestoreStates undoes this, so the two must stay paired: a second save without a restore would
// overwrite the held references and record the renderer's own values as the caller's.
void C2DRenderer::SaveStates() {
  devicekit::IDevice& device = *layer_->Device();
  // Overdraw adds source to destination unweighted, so layers of the dark grey pile up; otherwise
  // source alpha weighs the two.
  const bool overdraw = layer_->GetProfileMode() == kProfileOverdraw;
  const SStateValue states[] = {
      {RenderState::ZEnable, 0},
      {RenderState::ZWriteEnable, 0},
      {RenderState::CullMode, devicekit::cull::kNone},
      {RenderState::FillMode, devicekit::fill::kSolid},
      {RenderState::AlphaTestEnable, 0},
      {RenderState::StencilEnable, 0},
      {RenderState::ScissorTestEnable, 0},
      {RenderState::ClipPlaneEnable, 0},
      {RenderState::ColorWriteEnable, devicekit::colorwrite::kAll},
      {RenderState::SrgbWriteEnable, 0},
      {RenderState::AlphaBlendEnable, 1},
      {RenderState::SeparateAlphaBlendEnable, 0},
      {RenderState::BlendOp, devicekit::blendop::kAdd},
      {RenderState::SrcBlend, overdraw ? devicekit::blend::kOne : devicekit::blend::kSrcAlpha},
      {RenderState::DestBlend, overdraw ? devicekit::blend::kOne : devicekit::blend::kInvSrcAlpha},
      {RenderState::DepthBias, 0},
      {RenderState::SlopeScaleDepthBias, 0},
  };
  savedStates_.clear();
  for (const SStateValue& entry : states) {
    uint32_t old = 0;
    // A state that cannot be read is left alone, since there would be no value to put back.
    if (devicekit::Failed(device.GetRenderState(entry.state, &old))) continue;
    savedStates_.push_back({entry.state, old});
    // The old value is recorded even when it already matches, and the device call is saved in that
    // case.
    if (old != entry.value) device.SetRenderState(entry.state, entry.value);
  }
  const std::pair<SamplerState, uint32_t> samplers[] = {
      {SamplerState::MinFilter, static_cast<uint32_t>(devicekit::TextureFilter::Linear)},
      {SamplerState::MagFilter, static_cast<uint32_t>(devicekit::TextureFilter::Linear)},
      {SamplerState::MipFilter, static_cast<uint32_t>(devicekit::TextureFilter::None)},
      {SamplerState::AddressU, devicekit::address::kClamp},
      {SamplerState::AddressV, devicekit::address::kClamp},
      {SamplerState::SrgbTexture, 0},
  };
  // Only sampler 0 is saved and changed, as the UI shaders read a single texture.
  savedSamplers_.clear();
  for (const auto& [state, value] : samplers) {
    uint32_t old = 0;
    if (devicekit::Failed(device.GetSamplerState(0, state, &old))) continue;
    savedSamplers_.emplace_back(state, old);
    if (old != value) device.SetSamplerState(0, state, value);
  }
  device.GetViewport(&savedViewport_);
  // These getters hand out a reference, which RestoreStates releases; a failed one is recorded as
  // null so that nothing is released for it.
  if (devicekit::Failed(device.GetTexture(0, &savedTexture_))) savedTexture_ = nullptr;
  if (devicekit::Failed(device.GetShaderProgram(&savedProgram_))) savedProgram_ = nullptr;
  if (devicekit::Failed(device.GetVertexDeclaration(&savedDeclaration_))) savedDeclaration_ = nullptr;
  if (devicekit::Failed(device.GetStreamSource(0, &savedStream_, &savedStreamOffset_, &savedStreamStride_)))
    savedStream_ = nullptr;
}

// Puts back what SaveStates recorded, then drops the references it took. The members end up null
// and the lists empty, ready for the next frame.
void C2DRenderer::RestoreStates() {
  devicekit::IDevice& device = *layer_->Device();
  for (const SSavedState& saved : savedStates_) device.SetRenderState(saved.state, saved.value);
  for (const auto& [state, value] : savedSamplers_) device.SetSamplerState(0, state, value);
  savedStates_.clear();
  savedSamplers_.clear();
  device.SetViewport(savedViewport_);
  device.SetTexture(0, savedTexture_);
  device.SetShaderProgram(savedProgram_);
  device.SetVertexDeclaration(savedDeclaration_);
  device.SetStreamSource(0, savedStream_, savedStreamOffset_, savedStreamStride_);
  // Released after the set calls above, so the objects are still alive when they are handed back
  // to the device.
  for (devicekit::IObject* held : {static_cast<devicekit::IObject*>(savedTexture_),
                                   static_cast<devicekit::IObject*>(savedProgram_),
                                   static_cast<devicekit::IObject*>(savedDeclaration_),
                                   static_cast<devicekit::IObject*>(savedStream_)}) {
    if (held != nullptr) held->Release();
  }
  savedTexture_ = nullptr;
  savedProgram_ = nullptr;
  savedDeclaration_ = nullptr;
  savedStream_ = nullptr;
}

// Prepares the device for a frame sized to the current render target. The early returns come
// before SaveStates, so a frame that cannot start leaves the device state untouched and inFrame_
// false, which turns Display and EndFrame into no-ops.
void C2DRenderer::BeginFrame() {
  // A frame left open is finished first, so its queued quads are drawn and the caller's states
  // restored before new ones are saved.
  if (inFrame_) EndFrame();
  if (!layer_->IsReady()) return;
  devicekit::IDevice& device = *layer_->Device();
  devicekit::ISurface* target = nullptr;
  devicekit::SurfaceDesc desc;
  if (devicekit::Failed(device.GetRenderTarget(0, &target)) || target == nullptr) return;
  const bool described = devicekit::Succeeded(target->GetDesc(&desc));
  // The description is a copy, so the reference from GetRenderTarget can go before it is checked.
  target->Release();
  // A zero size would divide by zero in the transform below.
  if (!described || desc.width == 0 || desc.height == 0) return;
  targetWidth_ = static_cast<float>(desc.width);
  targetHeight_ = static_cast<float>(desc.height);
  SaveStates();
  devicekit::Viewport full;
  full.width = desc.width;
  full.height = desc.height;
  // Covers the whole target; a capture's own viewport is applied later through the batcher's
  // placement, not through the device.
  device.SetViewport(full);
  device.SetVertexDeclaration(layer_->Declaration());
  // Target pixels to clip space, moved by half a pixel so that texels land on pixel centres (the
  // device places pixel centres at integer coordinates). Column-major, as GLSL reads a mat4.
  const float sx = 2.0f / targetWidth_;
  // Negative because pixel y runs down and clip y runs up. On an 800 by 600 target, pixel (0.5,
  // 0.5) lands exactly on the clip corner (-1, 1).
  const float sy = -2.0f / targetHeight_;
  const float transform[16] = {sx, 0.0f, 0.0f, 0.0f, 0.0f, sy, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                               -1.0f - 0.5f * sx, 1.0f - 0.5f * sy, 0.0f, 1.0f};
  // Uniforms belong to a program, so all three need the transform, and again each frame because
  // the target's size may have changed.
  for (EBatchKind kind : {EBatchKind::Solid, EBatchKind::Image, EBatchKind::Glyph}) {
    devicekit::IShaderProgram* program = layer_->Program(kind);
    program->SetFloats(program->FindUniform("screenTransform"), transform, 16);
  }
  frameBatches_ = 0;
  batcher_.Clear();
  inFrame_ = true;
}

// Queues a captured frame's quads and glyphs in paint order. Drawing waits for Flush, so several
// captures in one frame can share batches; the exception is a full atlas, which forces a flush
// midway.
void C2DRenderer::Display(const SDisplayCapture& capture) {
  if (!inFrame_ || !capture.frame) return;
  const SViewport& viewport = capture.viewport;
  SRectF clip{-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};
  if ((viewport.flags & kViewportScissor) != 0) {
    // Converted before adding, so a large scissor offset plus its size cannot overflow an integer.
    clip = SRectF{static_cast<float>(viewport.scissorLeft), static_cast<float>(viewport.scissorTop),
                  static_cast<float>(viewport.scissorLeft) + static_cast<float>(viewport.scissorWidth),
                  static_cast<float>(viewport.scissorTop) + static_cast<float>(viewport.scissorHeight)};
  }
  batcher_.SetPlacement(static_cast<float>(viewport.left), static_cast<float>(viewport.top), clip);
  const bool overdraw = layer_->GetProfileMode() == kProfileOverdraw;
  CGlyphAtlas& atlas = layer_->Atlas();
  for (const SDrawItem& item : capture.frame->List().Items()) {
    if (item.kind == SDrawItem::EKind::Quad) {
      const SDrawQuad& quad = item.quad;
      devicekit::IBaseTexture* texture = DeviceTextureOf(quad.texture.Get());
      // A quad whose texture is missing or did not resolve is still drawn, in its plain colour.
      batcher_.AddQuad(texture != nullptr ? EBatchKind::Image : EBatchKind::Solid, texture, quad.rect,
                       overdraw ? kOverdrawColour : quad.color, quad.u0, quad.v0, quad.u1, quad.v1);
      continue;
    }
    const SGlyphRun& run = item.run;
    if (!run.font) continue;
    for (const SDrawGlyph& glyph : run.glyphs) {
      SAtlasGlyph placed;
      CGlyphAtlas::EFind found = atlas.Find(*run.font, glyph.glyphIndex, run.pixelSize, placed);
      if (found == CGlyphAtlas::EFind::Full) {
        // What was queued reads the atlas as it is: draw it before the atlas starts again.
        Flush();
        // The order matters: after the reset, new glyphs may take the places that queued quads
        // still point to. The look-up is then tried once more, and a glyph that still does not fit
        // is skipped.
        atlas.Reset();
        found = atlas.Find(*run.font, glyph.glyphIndex, run.pixelSize, placed);
      }
      // An empty glyph, such as a space, has no ink to draw.
      if (found != CGlyphAtlas::EFind::Found || placed.empty) continue;
      // A NaN or infinite position would put broken vertices into the shared buffer.
      if (!std::isfinite(glyph.x) || !std::isfinite(glyph.y)) continue;
      // Whole pixels, so that coverage texels map one to one.
      SRectF rect;
      rect.left = std::round(glyph.x) + static_cast<float>(placed.left);
      // The bitmap's top is measured upwards from the baseline, hence the minus. With y 100.4, top
      // 12 and height 15, the quad runs from 88 to 103.
      rect.top = std::round(glyph.y) - static_cast<float>(placed.top);
      rect.right = rect.left + static_cast<float>(placed.width);
      rect.bottom = rect.top + static_cast<float>(placed.height);
      batcher_.AddQuad(EBatchKind::Glyph, atlas.Texture(), rect, overdraw ? kOverdrawColour : run.color, placed.u0,
                       placed.v0, placed.u1, placed.v1, &run.clip);
    }
  }
}

// Uploads the queued vertices in one go, draws the batches in the order they were queued, and
// empties the batcher. It can run several times in a frame.
void C2DRenderer::Flush() {
  if (batcher_.Empty()) return;
  devicekit::IDevice& device = *layer_->Device();
  const std::vector<SUIVertex>& vertices = batcher_.Vertices();
  const uint32_t bytes = static_cast<uint32_t>(vertices.size() * sizeof(SUIVertex));
  devicekit::IVertexBuffer* buffer = layer_->Buffers().VertexBuffer(device, bytes);
  void* data = nullptr;
  if (buffer == nullptr || devicekit::Failed(buffer->Lock(0, bytes, &data, 0))) {
    // Without a buffer the queued geometry is dropped, so it neither piles up nor appears in a
    // later flush.
    batcher_.Clear();
    return;
  }
  std::memcpy(data, vertices.data(), bytes);
  buffer->Unlock();
  // Bound on each flush, because VertexBuffer may return a different buffer when the size grows.
  device.SetStreamSource(0, buffer, 0, sizeof(SUIVertex));
  const bool tint = layer_->GetProfileMode() == kProfileBatches;
  for (const SUIBatch& batch : batcher_.Batches()) {
    devicekit::IShaderProgram* program = layer_->Program(batch.kind);
    device.SetShaderProgram(program);
    static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The count runs across flushes and restarts in BeginFrame, so neighbouring batches differ in
    // tint; the seventh batch (index 6) takes the first tint again.
    const float* multiply = tint ? kBatchTints[frameBatches_ % std::size(kBatchTints)] : kWhite;
    // Set in both cases, as a program keeps its last value and would otherwise stay tinted after
    // the batch view is switched off.
    program->SetFloats(program->FindUniform("colourMultiply"), multiply, 4);
    device.SetTexture(0, batch.texture);
    device.DrawPrimitive(devicekit::PrimitiveType::TriangleList, batch.firstVertex, batch.vertexCount / 3);
    layer_->CountBatch();
    ++frameBatches_;
  }
  batcher_.Clear();
}

void C2DRenderer::EndFrame() {
  if (!inFrame_) return;
  // Must come before RestoreStates, since the queued batches rely on the renderer's blend, sampler
  // and viewport settings.
  Flush();
  RestoreStates();
  inFrame_ = false;
}

}  // namespace uikit
