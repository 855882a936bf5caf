/*
 * Moves each quad into target pixels, cuts it to the clip rectangles and appends six vertices. The
 * quad joins the last batch when kind and texture match, and otherwise opens a new one. Only the
 * last batch is considered, which keeps the drawing order. SetPlacement affects later quads only,
 * as queued vertices already hold final positions.
 */
#include "kits/ui/render/QuadBatcher.h"

#include <algorithm>

namespace uikit {

void CQuadBatcher::AddQuad(EBatchKind kind, devicekit::IBaseTexture* texture, const SRectF& rect, uint32_t color,
                           float u0, float v0, float u1, float v1, const SRectF* clip) {
  // Everything in target pixels from here on.
  float left = rect.left + offsetX_;
  float top = rect.top + offsetY_;
  float right = rect.right + offsetX_;
  float bottom = rect.bottom + offsetY_;
  // NaN sides fail every comparison below and leave nothing to draw.
  if (!(right > left) || !(bottom > top)) return;
  SRectF bounds = clip_;
  if (clip != nullptr) {
    bounds.left = std::max(bounds.left, clip->left + offsetX_);
    bounds.top = std::max(bounds.top, clip->top + offsetY_);
    bounds.right = std::min(bounds.right, clip->right + offsetX_);
    bounds.bottom = std::min(bounds.bottom, clip->bottom + offsetY_);
  }
  const float width = right - left;
  const float height = bottom - top;
  // Texture step per pixel, taken before any side moves. A quad from x 0 to 100 with u 0 to 1 has
  // du 0.01, so a clip starting at 25 moves u0 to 0.25.
  const float du = (u1 - u0) / width;
  const float dv = (v1 - v0) / height;
  if (left < bounds.left) {
    u0 += (bounds.left - left) * du;
    left = bounds.left;
  }
  if (right > bounds.right) {
    u1 -= (right - bounds.right) * du;
    right = bounds.right;
  }
  if (top < bounds.top) {
    v0 += (bounds.top - top) * dv;
    top = bounds.top;
  }
  if (bottom > bounds.bottom) {
    v1 -= (bottom - bounds.bottom) * dv;
    bottom = bounds.bottom;
  }
  // A quad wholly outside the bounds has its sides crossed by the clipping and is dropped here,
  // before it could open an empty batch.
  if (!(right > left) || !(bottom > top)) return;
  // Solid quads ignore the texture, so a stray pointer from the caller cannot split their batch.
  if (kind == EBatchKind::Solid) texture = nullptr;
  if (batches_.empty() || batches_.back().kind != kind || batches_.back().texture != texture) {
    batches_.push_back(SUIBatch{kind, texture, static_cast<uint32_t>(vertices_.size()), 0});
  }
  // Two clockwise triangles (the device culls nothing here, but keeps Direct3D's winding).
  const SUIVertex tl{left, top, color, u0, v0};
  const SUIVertex tr{right, top, color, u1, v0};
  const SUIVertex bl{left, bottom, color, u0, v1};
  const SUIVertex br{right, bottom, color, u1, v1};
  vertices_.insert(vertices_.end(), {tl, tr, bl, bl, tr, br});
  batches_.back().vertexCount += 6;
}

}  // namespace uikit
