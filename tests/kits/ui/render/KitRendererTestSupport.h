// What the kit renderer's tests share: a release queue that keeps what it is given until the test
// empties it (standing in for the render thread's idle turn), the layer and renderer made over a
// device, and frames of quads and glyph runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/ui/UIKit.h"
#include "kits/ui/render/KitRenderer.h"

namespace uikit::test {

class CHeldQueue final : public IReleaseQueue {
 public:
  ~CHeldQueue() { ReleaseAll(); }
  void Add(CRefCounted* object) override {
    if (object != nullptr) held.push_back(object);
  }
  void ReleaseAll() {
    for (CRefCounted* object : held) object->Release();
    held.clear();
  }
  std::vector<CRefCounted*> held;
};

struct KitRenderer {
  CHeldQueue queue;
  TRef<IRenderLayer> layer;
  TRef<I2DRenderer> renderer;

  // False (with a test failure) when the layer or the renderer cannot be made.
  bool Make(devicekit::IDevice* device) {
    layer = GetKitRendererFactory().CreateLayer(queue);
    SRendererParams params;
    params.device = device;
    params.flags = 1;
    if (!layer || !layer->Init(params)) {
      ADD_FAILURE() << "the layer was not initialised";
      return false;
    }
    renderer = GetKitRendererFactory().Create2DRenderer(*layer);
    if (!renderer || !layer->Begin()) {
      ADD_FAILURE() << "no renderer";
      return false;
    }
    return true;
  }
  void Draw(const SDisplayCapture& capture) {
    renderer->BeginFrame();
    renderer->Display(capture);
    renderer->EndFrame();
  }
};

inline SDisplayCapture Capture(CDrawList list, int left = 0, int top = 0) {
  SDisplayCapture capture;
  capture.frame = MakeRef<CDrawFrame>(std::move(list));
  capture.viewport.left = left;
  capture.viewport.top = top;
  capture.viewport.width = 64;
  capture.viewport.height = 64;
  return capture;
}

inline SDrawQuad Quad(float left, float top, float right, float bottom, uint32_t color,
                      TRef<ITexture> texture = nullptr) {
  SDrawQuad quad;
  quad.rect = SRectF{left, top, right, bottom};
  quad.color = color;
  quad.texture = std::move(texture);
  return quad;
}

inline TRef<IFont> DejaVu() {
  TRef<IFont> font = GetKit().CreateSystemFontProvider()->FindFont("DejaVu Sans", 0);
  EXPECT_TRUE(font) << "DejaVu Sans (fonts-dejavu-core) is missing";
  return font;
}

// A run of `text` (ASCII) from the pen position, advancing by the font's advances.
inline SGlyphRun GlyphRun(IFont& font, const char* text, float x, float y, float size, uint32_t color,
                     SRectF clip = SRectF{0.0f, 0.0f, 64.0f, 64.0f}) {
  SGlyphRun run;
  run.font = TRef<IFont>(&font);
  run.pixelSize = size;
  run.color = color;
  run.clip = clip;
  for (const char* c = text; *c != 0; ++c) {
    const uint32_t index = font.GlyphIndex(static_cast<char32_t>(*c));
    run.glyphs.push_back(SDrawGlyph{index, x, y});
    run.text.push_back(static_cast<char16_t>(*c));
    x += font.Advance(index, size);
  }
  return run;
}

}  // namespace uikit::test
