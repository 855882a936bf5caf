/*
 * Turns calls made on the game side into commands for the embedded draw primitive renderer. Each
 * setter and draw ends in Post, which either calls the renderer directly or queues the call with
 * its arguments on the render command ring. Draws first drop empty input, then split long vertex
 * arrays into pieces that fit one command, in order. Plain and textured pieces share an outer push
 * so that their state survives between pieces, while material pieces stand alone. Pointers to
 * counted objects are wrapped in references before posting, because the command may run after the
 * caller has let go of them.
 */
#include "engine/render/drawprim/DrawPrimHandle.h"

#include <algorithm>
#include <span>

#include "engine/render/material/MaterialReference.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/proxy/RenderProxy.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/texture/TextureRef.h"

namespace qv {
namespace {

// How an argument reaches the routine when it is called at once: inline arrays as spans.
template <typename T>
const T& Direct(const T& argument) {
  return argument;
}
template <typename T>
std::span<const T> Direct(const RingArray<T>& array) {
  // The span views the caller's own memory without copying it, which suffices because the routine
  // finishes before the direct call returns.
  return {array.data, array.count};
}

// Runs the routine at once on the render thread (or inside a command run inline), else posts it
// and publishes it. A post refused because a refused command of the caller still waited for its
// Kick is tried once more after that Kick.
template <typename... Params, typename... Args>
void Post(CDrawPrimRenderer& renderer, void (CDrawPrimRenderer::*routine)(Params...), const Args&... args) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  if (ring.IsRenderThread()) {
    (renderer.*routine)(Direct(args)...);
    return;
  }
  // The ring is claimed only when this thread is not already its producer, so a caller that holds
  // the claim itself keeps it after the post.
  const bool borrowed = !ring.IsProducer();
  if (borrowed) ring.ClaimProducer();
  bool posted = false;
  // The arguments are taken by const reference and stay intact after a refused attempt, so the
  // second attempt posts the same call. The loop ends at the first successful Kick.
  for (int attempt = 0; attempt < 2 && !posted; ++attempt) {
    ring.PostCall(&renderer, routine, args...);
    posted = ring.Kick();
  }
  if (borrowed) ring.ReleaseProducer();
}

// Primitives of `primitiveBytes` bytes each that one command may carry.
constexpr uint32_t PrimitivesPerCommand(uint32_t primitiveBytes) {
  // The division rounds down, so a primitive is never split between commands. The size must be
  // neither zero nor above the limit, since a result of zero would keep the piece loops from
  // advancing.
  return DrawPrimHandle::kMaxCommandVertexBytes / primitiveBytes;
}

TRenderRef<ResourceHandle> MaterialResourceOf(CMaterialReference* material) {
  return TRenderRef<ResourceHandle>(material != nullptr ? material->GetResource() : nullptr);
}

TRenderRef<CParameterBlock> BlockOf(CRenderProxy* block) {
  return TRenderRef<CParameterBlock>(block != nullptr ? block->GetBlock() : nullptr);
}

// Posts the material draw in pieces of at most `perCommand` primitives.
template <typename Routine>
void PostMaterialPieces(CDrawPrimRenderer& renderer, Routine routine, const DrawPrimMaterialVertex* vertices,
                        uint32_t primitiveCount, uint32_t verticesPerPrimitive, CMaterialReference* material,
                        CRenderProxy* block) {
  // One reference to the resource is taken up front and shared by all pieces. A null material, or
  // one without a resource, posts nothing.
  const TRenderRef<ResourceHandle> resource = MaterialResourceOf(material);
  if (!resource || vertices == nullptr || primitiveCount == 0) return;
  const TRenderRef<CParameterBlock> parameters = BlockOf(block);
  const uint32_t perCommand = PrimitivesPerCommand(verticesPerPrimitive * sizeof(DrawPrimMaterialVertex));
  // With 409 quads a command, 1000 material quads go out as 409, 409 and 182. No outer PushState
  // surrounds the pieces, because the renderer refuses material draws while a push is open; each
  // piece opens its own Begin/End bracket instead.
  for (uint32_t first = 0; first < primitiveCount; first += perCommand) {
    const uint32_t count = std::min(perCommand, primitiveCount - first);
    Post(renderer, routine,
         RingArray<DrawPrimMaterialVertex>{vertices + static_cast<size_t>(first) * verticesPerPrimitive,
                                           count * verticesPerPrimitive},
         resource, parameters);
  }
}

}  // namespace

void DrawPrimHandle::PushState() { Post(renderer_, &CDrawPrimRenderer::PushState); }

void DrawPrimHandle::PopState() { Post(renderer_, &CDrawPrimRenderer::PopState); }

void DrawPrimHandle::SetDepthMode(uint32_t mode) { Post(renderer_, &CDrawPrimRenderer::SetDepthMode, mode); }

void DrawPrimHandle::SetTexture(CTextureRef* texture) {
  // A null texture is posted too, as an empty reference. The renderer then counts one plane,
  // whereas ClearTexture leaves the plane count as it was.
  Post(renderer_, &CDrawPrimRenderer::SetTexture, TRenderRef<CTextureRef>(texture));
}

void DrawPrimHandle::SetInterfaceTexture(IDynamicTexture* texture) {
  Post(renderer_, &CDrawPrimRenderer::SetInterfaceTexture, TRenderRef<IDynamicTexture>(texture));
}

void DrawPrimHandle::SetVideoTexture(IRenderMovie* movie) {
  Post(renderer_, &CDrawPrimRenderer::SetVideoTexture, TRenderRef<IRenderMovie>(movie));
}

void DrawPrimHandle::SetTargetTexture(IRenderTargetSet* set) {
  Post(renderer_, &CDrawPrimRenderer::SetTargetTexture, TRenderRef<IRenderTargetSet>(set));
}

void DrawPrimHandle::ClearTexture() { Post(renderer_, &CDrawPrimRenderer::ClearTexture); }

void DrawPrimHandle::SetEffect(uint32_t effect) { Post(renderer_, &CDrawPrimRenderer::SetEffect, effect); }

void DrawPrimHandle::SetSpace(uint32_t space) { Post(renderer_, &CDrawPrimRenderer::SetSpace, space); }

void DrawPrimHandle::PostPrimitives(PrimitiveRoutine routine, const DrawPrimVertex* vertices,
                                    uint32_t primitiveCount, uint32_t verticesPerPrimitive) {
  if (vertices == nullptr || primitiveCount == 0) return;
  const uint32_t perCommand = PrimitivesPerCommand(verticesPerPrimitive * sizeof(DrawPrimVertex));
  const bool pieces = primitiveCount > perCommand;
  // Each piece pushes and pops for itself on the render thread, and the outermost pop releases the
  // texture planes. Without this extra push the first piece would let them go before the second is
  // drawn.
  if (pieces) PushState();
  for (uint32_t first = 0; first < primitiveCount; first += perCommand) {
    // The last piece takes what is left: 3000 quads become 1024, 1024 and 952.
    const uint32_t count = std::min(perCommand, primitiveCount - first);
    Post(renderer_, routine,
         RingArray<DrawPrimVertex>{vertices + static_cast<size_t>(first) * verticesPerPrimitive,
                                   count * verticesPerPrimitive});
  }
  if (pieces) PopState();
}

void DrawPrimHandle::DrawLines(const DrawPrimVertex* vertices, uint32_t lineCount) {
  PostPrimitives(&CDrawPrimRenderer::DrawLines, vertices, lineCount, 2);
}

void DrawPrimHandle::DrawQuads(const DrawPrimVertex* vertices, uint32_t quadCount) {
  // The cap applies to the whole call before it is split, so 5000 quads become 4096, sent as four
  // commands of 1024. Lines and triangles have no such cap, as they do not use the quad index
  // buffer.
  PostPrimitives(&CDrawPrimRenderer::DrawQuads, vertices, std::min(quadCount, kDrawPrimMaxQuads), 4);
}

void DrawPrimHandle::DrawTexturedQuads(const DrawPrimVertex* vertices, uint32_t quadCount) {
  PostPrimitives(&CDrawPrimRenderer::DrawTexturedQuads, vertices, std::min(quadCount, kDrawPrimMaxQuads), 4);
}

void DrawPrimHandle::DrawTriangles(const DrawPrimVertex* vertices, uint32_t triangleCount) {
  PostPrimitives(&CDrawPrimRenderer::DrawTriangles, vertices, triangleCount, 3);
}

void DrawPrimHandle::DrawTexturedTriangles(const DrawPrimVertex* vertices, uint32_t triangleCount) {
  PostPrimitives(&CDrawPrimRenderer::DrawTexturedTriangles, vertices, triangleCount, 3);
}

void DrawPrimHandle::Begin() { Post(renderer_, &CDrawPrimRenderer::Begin); }

void DrawPrimHandle::End() { Post(renderer_, &CDrawPrimRenderer::End); }

void DrawPrimHandle::DrawMaterialTriangles(const DrawPrimMaterialVertex* vertices, uint32_t triangleCount,
                                           CMaterialReference* material, CRenderProxy* block) {
  PostMaterialPieces(renderer_, &CDrawPrimRenderer::PostedDrawMaterialTriangles, vertices, triangleCount, 3,
                     material, block);
}

void DrawPrimHandle::DrawMaterialQuads(const DrawPrimMaterialVertex* vertices, uint32_t quadCount,
                                       CMaterialReference* material, CRenderProxy* block) {
  PostMaterialPieces(renderer_, &CDrawPrimRenderer::PostedDrawMaterialQuads, vertices,
                     std::min(quadCount, kDrawPrimMaxQuads), 4, material, block);
}

void DrawPrimHandle::DrawScreenPass(CMaterialReference* material, CRenderProxy* block) {
  const TRenderRef<ResourceHandle> resource = MaterialResourceOf(material);
  // Without a resource there is nothing to draw with, so no command is posted. A missing parameter
  // block is allowed and travels as an empty reference.
  if (!resource) return;
  Post(renderer_, &CDrawPrimRenderer::PostedDrawScreenPass, resource, BlockOf(block));
}

namespace {
// Its renderer becomes the process's current draw-primitive renderer as it is built.
DrawPrimHandle g_drawPrim;
}  // namespace
QV_REGISTER_INTERFACE_OBJECT(g_drawPrim, kRenderDrawPrimName);

DrawPrimHandle& GetDrawPrimHandle() { return g_drawPrim; }

}  // namespace qv
