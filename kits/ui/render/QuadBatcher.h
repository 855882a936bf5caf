// Turns captures into vertices and batches, on the CPU: each quad and each glyph becomes two
// triangles in target pixels (the viewport's offset added, clipped to the viewport's scissor
// rectangle when it asks and to a glyph run's clip rectangle, texture coordinates clipped
// alike), and consecutive items of the same kind and texture share a batch. Rendering thread.
#pragma once

#include <cstdint>
#include <vector>

#include "kits/device/Device.h"
#include "kits/ui/UIKit.h"

namespace uikit {

// The renderer's vertex: target pixels, a colour (0xAARRGGBB, read as the device's colour type),
// a texture coordinate. 20 bytes.
struct SUIVertex {
  float x = 0.0f;
  float y = 0.0f;
  uint32_t color = 0;
  float u = 0.0f;
  float v = 0.0f;
};

enum class EBatchKind : uint8_t { Solid = 0, Image = 1, Glyph = 2 };

struct SUIBatch {
  EBatchKind kind = EBatchKind::Solid;
  devicekit::IBaseTexture* texture = nullptr;  // Image and Glyph batches
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
};

class CQuadBatcher {
 public:
  // Where the next items go (target pixels): the viewport's offset and the clip rectangle.
  void SetPlacement(float offsetX, float offsetY, const SRectF& clip) {
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    clip_ = clip;
  }
  // rect in viewport pixels; `clip` narrows it further (viewport pixels). Nothing for an empty
  // or fully clipped rectangle.
  void AddQuad(EBatchKind kind, devicekit::IBaseTexture* texture, const SRectF& rect, uint32_t color, float u0,
               float v0, float u1, float v1, const SRectF* clip = nullptr);
  void Clear() {
    vertices_.clear();
    batches_.clear();
  }
  bool Empty() const { return batches_.empty(); }
  const std::vector<SUIVertex>& Vertices() const { return vertices_; }
  const std::vector<SUIBatch>& Batches() const { return batches_; }

 private:
  std::vector<SUIVertex> vertices_;
  std::vector<SUIBatch> batches_;
  float offsetX_ = 0.0f;
  float offsetY_ = 0.0f;
  SRectF clip_{-1e30f, -1e30f, 1e30f, 1e30f};
};

}  // namespace uikit
