#include "engine/render/overlay/OverlayDraw.h"

#include <cmath>

#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {
namespace {

CRenderConsoleVarBool g_drawOverlays("Render.Draw.Overlays", true,
                                     "When enabled, this will enable the rendering of overlays");

// The draw primitives' textured quads in pixels of the view, through the translucent modulate
// effect (the engine has no overlay material: the item's texture source is bound as the draw
// primitives' texture plane instead). The renderer's mode bytes are put back after the layer; its
// texture planes are left empty.
class CDrawPrimOverlayBackend final : public IOverlayDrawBackend {
 public:
  OverlayViewRect GetViewRect() override {
    const PixelRect& rect = GetRenderStateMachine().GetView().rect;
    return OverlayViewRect{static_cast<float>(rect.left), static_cast<float>(rect.top),
                           static_cast<float>(rect.right), static_cast<float>(rect.bottom)};
  }
  void Begin() override {
    renderer_ = GetCurrentDrawPrimRenderer();
    if (renderer_ == nullptr) return;
    savedEffect_ = renderer_->GetEffect();
    savedSpace_ = renderer_->GetSpace();
    renderer_->SetEffect(static_cast<uint32_t>(DrawPrimEffect::kModulateTranslucent));
    renderer_->SetSpace(kDrawPrimSpacePixels);
    renderer_->PushState();
    origin_ = GetViewRect();
  }
  void DrawQuad(const OverlayQuad& quad, const COverlayItem& item) override {
    if (renderer_ == nullptr) return;
    const bool textured = BindTexture(item.GetTextureSource());
    DrawPrimVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
      const DrawPrimMaterialVertex& corner = quad.corners[i];
      // Draw-primitive pixels count from the view's top-left corner.
      vertices[i] = DrawPrimVertex{
          corner.x - origin_.left, corner.y - origin_.top, corner.z, corner.colour, corner.u, corner.v};
    }
    if (textured) {
      renderer_->DrawTexturedQuads(vertices);
    } else {
      renderer_->DrawQuads(vertices);
    }
  }
  void End() override {
    if (renderer_ == nullptr) return;
    renderer_->ClearTexture();
    renderer_->PopState();
    renderer_->SetEffect(savedEffect_);
    renderer_->SetSpace(savedSpace_);
    renderer_ = nullptr;
  }

 private:
  // The source as the draw primitives' plane; false (nothing bound) for a kind they cannot show.
  bool BindTexture(ICountedTextureObject* source) {
    if (auto* set = dynamic_cast<IRenderTargetSet*>(source); set != nullptr) {
      renderer_->SetTargetTexture(TRenderRef<IRenderTargetSet>(set));
      return true;
    }
    if (auto* handle = dynamic_cast<IRenderTextureHandle*>(source); handle != nullptr) {
      handle->MarkUsed();
      if (IRenderTargetSet* backing = handle->GetTargetSet(); backing != nullptr) {
        renderer_->SetTargetTexture(TRenderRef<IRenderTargetSet>(backing));
        return true;
      }
    } else if (auto* dynamic = dynamic_cast<IDynamicTexture*>(source); dynamic != nullptr) {
      renderer_->SetInterfaceTexture(TRenderRef<IDynamicTexture>(dynamic));
      return true;
    }
    renderer_->ClearTexture();
    return false;
  }

  CDrawPrimRenderer* renderer_ = nullptr;
  uint32_t savedEffect_ = 0;
  uint32_t savedSpace_ = 0;
  OverlayViewRect origin_;
};

CDrawPrimOverlayBackend g_defaultBackend;
IOverlayDrawBackend* g_backend = nullptr;

IOverlayDrawBackend& Backend() { return g_backend != nullptr ? *g_backend : g_defaultBackend; }

DrawPrimMaterialVertex Corner(float x, float y, float u, float v, uint32_t colour) {
  DrawPrimMaterialVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.z = 0.0f;
  vertex.colour = colour;
  vertex.u = u;
  vertex.v = v;
  vertex.normal[2] = -1.0f;
  vertex.tangent[0] = 1.0f;
  vertex.binormal[1] = 1.0f;
  return vertex;
}

// Every position and texture coordinate of the quad is a finite number: a NaN or an infinity
// would reach the vertex stream, and a device draws such a quad anywhere or not at all.
bool IsFiniteQuad(const OverlayQuad& quad) {
  for (const DrawPrimMaterialVertex& corner : quad.corners) {
    if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || !std::isfinite(corner.u) ||
        !std::isfinite(corner.v)) {
      return false;
    }
  }
  return true;
}

}  // namespace

IOverlayDrawBackend& GetDefaultOverlayDrawBackend() { return g_defaultBackend; }
void SetOverlayDrawBackend(IOverlayDrawBackend* backend) { g_backend = backend; }
CRenderConsoleVarBool& GetDrawOverlaysConsoleVar() { return g_drawOverlays; }

OverlayQuad MakeOverlayQuad(const COverlayItem& item, const OverlayViewRect& view) {
  // Both rectangles are taken relative to the reference rectangle (0, 0, 1, 1), which leaves them
  // as they are.
  const OverlayRect& dest = item.GetDestRect();
  const OverlayRect& source = item.GetSourceRect();
  const float width = view.right - view.left;
  const float height = view.bottom - view.top;
  const float x0 = view.left + dest.left * width;
  const float y0 = view.top + dest.top * height;
  const float x1 = x0 + (dest.right - dest.left) * width;
  const float y1 = y0 + (dest.bottom - dest.top) * height;
  const float u0 = source.left;
  const float v0 = source.top;
  const float u1 = u0 + (source.right - source.left);
  const float v1 = v0 + (source.bottom - source.top);
  const uint32_t colour = item.GetColor();
  return OverlayQuad{{Corner(x0, y0, u0, v0, colour), Corner(x1, y0, u1, v0, colour),
                      Corner(x1, y1, u1, v1, colour), Corner(x0, y1, u0, v1, colour)}};
}

void DrawOverlayLayer(const COverlayList& list, uint32_t layer) {
  if (!g_drawOverlays.GetRender()) return;
  const auto* items = list.GetLayer(layer);
  if (items == nullptr || items->IsEmpty()) return;
  const COverlayItem* first = items->First();
  for (const COverlayItem& item : *items) {
    if (item.GetFlag() != 0) first = &item;
  }
  IOverlayDrawBackend& backend = Backend();
  const OverlayViewRect view = backend.GetViewRect();
  backend.Begin();
  for (const COverlayItem* item = first; item != nullptr; item = items->Next(*item)) {
    const OverlayQuad quad = MakeOverlayQuad(*item, view);
    if (IsFiniteQuad(quad)) backend.DrawQuad(quad, *item);
  }
  backend.End();
}

}  // namespace qv
