// DrawPrimHandle: the draw primitives' game-side face (IRenderDrawPrim in
// engine/render/renderer/RenderServices.h), registered as "IRenderDrawPrim.Default" with the
// class name "DrawPrimHandle" by this folder's library (link it whole). It embeds the render
// thread's CDrawPrimRenderer and posts every setter and draw to it on the process ring (on the
// render thread itself, or inside a command run inline, it calls it at once); the getters read
// the renderer's bytes now.
//
// Posting
// - Counted arguments (texture references, dynamic textures, movies, target sets, the material's
//   resource, the parameter block) travel with a reference of their own, given back after their
//   command ran.
// - Vertices travel inline, split so that no command carries more than kMaxCommandVertexBytes
//   (1024 quads of 96 bytes): 2048 lines, 1365 triangles, 1024 quads, 546 material triangles or
//   409 material quads a command. Quads beyond 4096 in one call are cut first. The pieces of one
//   primitive call are bracketed by one more PushState/PopState, so the texture planes bound for
//   the call stay bound from the first piece to the last.
// - A command the ring refuses is dropped (nothing drawn); the references taken for it are given
//   back.
// Threads: the ring's producer (others borrow the ring for each post).
#pragma once

#include <cstdint>

#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/renderer/RenderServices.h"

namespace qv {

class DrawPrimHandle final : public IRenderDrawPrim {
 public:
  static constexpr uint32_t kMaxCommandVertexBytes = 1024 * 4 * sizeof(DrawPrimVertex);

  const char* GetClassName() const override { return "DrawPrimHandle"; }
  void PushState() override;
  void PopState() override;
  void SetDepthMode(uint32_t mode) override;
  uint32_t GetDepthMode() override { return renderer_.GetDepthMode(); }
  void SetTexture(CTextureRef* texture) override;
  void SetInterfaceTexture(IDynamicTexture* texture) override;
  void SetVideoTexture(IRenderMovie* movie) override;
  void SetTargetTexture(IRenderTargetSet* set) override;
  void ClearTexture() override;
  void SetEffect(uint32_t effect) override;
  uint32_t GetEffect() override { return renderer_.GetEffect(); }
  void SetSpace(uint32_t space) override;
  uint32_t GetSpace() override { return renderer_.GetSpace(); }
  void DrawLines(const DrawPrimVertex* vertices, uint32_t lineCount) override;
  void DrawQuads(const DrawPrimVertex* vertices, uint32_t quadCount) override;
  void DrawTexturedQuads(const DrawPrimVertex* vertices, uint32_t quadCount) override;
  void DrawTriangles(const DrawPrimVertex* vertices, uint32_t triangleCount) override;
  void DrawTexturedTriangles(const DrawPrimVertex* vertices, uint32_t triangleCount) override;
  void Begin() override;
  void End() override;
  void DrawMaterialTriangles(const DrawPrimMaterialVertex* vertices, uint32_t triangleCount,
                             CMaterialReference* material, CRenderProxy* block) override;
  void DrawMaterialQuads(const DrawPrimMaterialVertex* vertices, uint32_t quadCount, CMaterialReference* material,
                         CRenderProxy* block) override;
  void DrawScreenPass(CMaterialReference* material, CRenderProxy* block) override;

  CDrawPrimRenderer& GetRenderer() { return renderer_; }

 private:
  using PrimitiveRoutine = void (CDrawPrimRenderer::*)(std::span<const DrawPrimVertex>);
  void PostPrimitives(PrimitiveRoutine routine, const DrawPrimVertex* vertices, uint32_t primitiveCount,
                      uint32_t verticesPerPrimitive);

  CDrawPrimRenderer renderer_;
};

// The registered object.
DrawPrimHandle& GetDrawPrimHandle();

}  // namespace qv
