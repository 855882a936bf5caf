// The material draws of the draw-primitive renderer: 60-byte vertices, full-screen passes and the
// light-volume shapes, each through a material's bound effect.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/drawprim/DrawPrimSharedState.h"
#include "engine/render/dynamic/DynamicBufferManager.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/FrameMapConstants.h"
#include "engine/render/view/RenderStateMachine.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

namespace constants = shader_constants;

// Technique t of a material draw: vertex kind 0, the translucent pass group, mesh type t.
constexpr uint32_t kVertexKind = 0;

// Whether the technique of that key reads one of the frame maps the bound set publishes.
bool ReadsFrameMaps(const CShaderEffect& effect, uint32_t key) {
  // These are compared by address with the constants an effect binds, so the list must name the
  // very objects the effect's bindings point to.
  const CGlobalShaderConstant* frameMaps[] = {&constants::tLastFrameMap, &constants::tCurFrameMap,
                                              &constants::tForcedCurFrameMap, &constants::tCurFrameMapDiscard,
                                              &constants::tDepthMap, &constants::tSceneNormalMap,
                                              &constants::k_vScene_ScreenRes};
  const CShaderEffect::GlobalBinding* bindings = effect.GetGlobalBindings();
  for (uint32_t i = 0; i < effect.GetGlobalBindingCount(); ++i) {
    // A binding counts only when its technique mask shares a bit with the key. An effect may
    // therefore use a frame map in another technique without making this draw bind the maps.
    if ((bindings[i].techniqueMask & key) == 0) continue;
    if (std::find(std::begin(frameMaps), std::end(frameMaps), bindings[i].constant) != std::end(frameMaps)) {
      return true;
    }
  }
  return false;
}

// The material of the resource with its effect bound, or null: then the load of what is missing
// (the material, or its active effect) is asked for.
CMaterialBinding* BoundMaterialOrRequest(ResourceHandle* resource) {
  // A null result means that this draw is skipped, not postponed. Nothing is queued for later, so
  // the caller has to draw again once the requested load has finished.
  if (resource == nullptr) return nullptr;
  CMaterialBinding* material = GetLoadedMaterial(resource);
  if (material == nullptr) {
    // The load is requested only while the resource is not loaded. A loaded resource that yields
    // no material gives null without another request.
    if (!resource->IsLoaded()) resource->RequestLoad();
    return nullptr;
  }
  if (material->GetBoundEffect() == nullptr) {
    // The material itself is there but has no bound effect yet. Its active effect may be null, in
    // which case there is nothing to request.
    if (ResourceHandle* effect = material->GetActiveEffect(); effect != nullptr && !effect->IsLoaded()) {
      effect->RequestLoad();
    }
    return nullptr;
  }
  return material;
}

// Gathers what material parameters are evaluated against: the target set bound at this moment and
// the frame time.
ParameterDrawContext DrawContext() {
  const CRenderStateMachine& machine = GetRenderStateMachine();
  return ParameterDrawContext{machine.GetTarget().set.Get(), machine.GetFrameTimeMs()};
}

// Before the first pass: the bound set's frame maps when the technique reads them.
void BindFrameMapsWhenRead(const CShaderEffect& effect, uint32_t key) {
  CRenderTargetSet* set = GetRenderStateMachine().GetTarget().set.Get();
  // The scan of the bindings is skipped when no target set is bound, since there would be no maps
  // to publish.
  if (set != nullptr && ReadsFrameMaps(effect, key)) BindFrameMapConstantsForSet(*set);
}

}  // namespace

void CDrawPrimRenderer::ReportExtraPasses(const CShaderEffect& effect, uint32_t passes) {
  // The flag belongs to the renderer, not to the effect, so only the first such effect is named
  // and later draws do not flood the console.
  if (extraPassesReported_) return;
  extraPassesReported_ = true;
  // A null name becomes an empty string, because passing null to a %s format is undefined.
  const char* name = effect.GetResourceName() != nullptr ? effect.GetResourceName() : "";
  GetConsoleRepository().Print(kConsoleColourWarning, 0,
                               "[render] draw primitives: \"%s\" has %u passes; only the first is drawn\n", name,
                               passes);
}

// Copies the vertices into the shared dynamic buffer and draws them through the first pass of the
// material's technique. It relies on the caller's Begin for render states and global constants,
// and every early return leaves the draw undone without reporting an error.
void CDrawPrimRenderer::DrawMaterialVertices(const DrawPrimMaterialVertex* vertices, uint32_t primitiveCount,
                                             uint32_t verticesPerPrimitive, bool quads, ResourceHandle* resource,
                                             const CParameterBlock* block, uint32_t technique) {
  // Begin is refused while a push is open or no view is set, and then the count stays zero. This
  // test turns such a refusal into a skipped draw.
  if (pushCount_ > 0 || beginCount_ == 0 || vertices == nullptr || primitiveCount == 0) return;
  CMaterialBinding* material = BoundMaterialOrRequest(resource);
  if (material == nullptr) return;
  CShaderEffect* effect = material->GetBoundEffect()->FindTechnique(kVertexKind, kPassGroupTranslucent, technique);
  CVertexLayout* layout = GetDrawPrimSharedState().GetLayout(DrawPrimLayout::kMaterial);
  CDynamicBufferManager& buffers = GetDynamicBufferManager();
  // Once the layout has been set, every later way out unbinds the streams.
  if (effect == nullptr || layout == nullptr || buffers.SetVertexLayout(layout) != kDrawOk) return;
  // The vertex count must fit 32 bits; quads also the quad index buffer's 4096.
  primitiveCount = std::min(primitiveCount, UINT32_MAX / verticesPerPrimitive);
  if (quads) {
    primitiveCount = std::min(primitiveCount, kDrawPrimMaxQuads);
    if (buffers.UseQuadIndexBuffer() != kDrawOk) {
      buffers.UnbindStreams();
      return;
    }
  }
  uint32_t passes = 0;
  // A failed Begin is not paired with End; only the streams are undone here.
  if (!effect->Begin(kVertexKind, kPassGroupTranslucent, &passes, technique)) {
    buffers.UnbindStreams();
    return;
  }
  // The copied vertices are those of the first pass; what a further pass should draw is open, so
  // it is not drawn.
  if (passes > 1) ReportExtraPasses(*effect, passes);
  if (passes > 0 && effect->BeginPass(0)) {
    DynamicVertexLock lock;
    // One whole primitive is the least the lock accepts, and the full array is what it asks for.
    // The buffer may grant fewer, so the copy and the draw below go by lock.count and not by the
    // requested count.
    if (buffers.LockVertices(verticesPerPrimitive, primitiveCount * verticesPerPrimitive, verticesPerPrimitive,
                             &lock) == kDrawOk) {
      auto* target = static_cast<uint8_t*>(lock.data);
      // Taking the smaller of the vertex size and the buffer's stride keeps each copy from reading
      // past the source vertex or writing into the next slot.
      const uint32_t copied = std::min<uint32_t>(sizeof(DrawPrimMaterialVertex), lock.stride);
      for (uint32_t i = 0; i < lock.count; ++i) {
        std::memcpy(target + static_cast<size_t>(i) * lock.stride, &vertices[i], copied);
      }
      // Frame maps and material parameters must be written before CommitChanges, which in turn
      // must precede the draw, or the draw would use the values of an earlier one.
      BindFrameMapsWhenRead(*effect, TechniqueKey(kVertexKind, kPassGroupTranslucent, technique));
      material->Apply(nullptr, DrawContext(), block);
      effect->CommitChanges();
      // Count and start are saved first because UnlockVertices receives the lock by pointer and
      // may change it.
      const uint32_t drawn = lock.count;
      const uint32_t start = lock.startVertex;
      if (buffers.UnlockVertices(&lock) == kDrawOk) {
        if (quads) {
          // Each quad has four vertices and six indices. Dividing first drops an incomplete quad:
          // 10 vertices give 2 quads and 12 indices. The start vertex is passed as the base, since
          // the shared quad indices know nothing of where this lock landed.
          buffers.DrawIndexedPrimitive(primitive::kTriangleList, 0, drawn / 4 * 6, static_cast<int32_t>(start), 0,
                                       drawn);
        } else {
          buffers.DrawPrimitive(primitive::kTriangleList, start, drawn);
        }
      }
    }
    // EndPass runs even when a lock or unlock failed, because it answers the successful BeginPass.
    effect->EndPass();
  }
  effect->End();
  buffers.UnbindStreams();
}

// Runs a shape through every pass of the technique. Unlike the vertex path it can draw all passes,
// because the callable issues its geometry anew each time. It does not check the brackets itself;
// that is left to its callers.
template <typename Draw>
void CDrawPrimRenderer::DrawMaterialPasses(ResourceHandle* resource, const CParameterBlock* block,
                                           uint32_t technique, CVertexLayout* layout, Draw draw) {
  CMaterialBinding* material = BoundMaterialOrRequest(resource);
  if (material == nullptr) return;
  CShaderEffect* effect = material->GetBoundEffect()->FindTechnique(kVertexKind, kPassGroupTranslucent, technique);
  CDynamicBufferManager& buffers = GetDynamicBufferManager();
  if (effect == nullptr || layout == nullptr || buffers.SetVertexLayout(layout) != kDrawOk) return;
  uint32_t passes = 0;
  if (!effect->Begin(kVertexKind, kPassGroupTranslucent, &passes, technique)) {
    buffers.UnbindStreams();
    return;
  }
  const ParameterDrawContext context = DrawContext();
  for (uint32_t pass = 0; pass < passes; ++pass) {
    // A pass that fails to start ends the loop without EndPass, but End below still closes the
    // effect.
    if (!effect->BeginPass(pass)) break;
    if (pass == 0) BindFrameMapsWhenRead(*effect, TechniqueKey(kVertexKind, kPassGroupTranslucent, technique));
    // Parameters are applied and committed again inside each pass, so that every pass draws with
    // the material's values.
    material->Apply(nullptr, context, block);
    effect->CommitChanges();
    draw(buffers);
    effect->EndPass();
  }
  effect->End();
  buffers.UnbindStreams();
}

void CDrawPrimRenderer::DrawQuadList(const DrawPrimMaterialVertex* vertices, uint32_t quadCount,
                                     ResourceHandle* material, const CParameterBlock* block, uint32_t technique,
                                     uint32_t /*flags*/) {
  // Inside a caller's own Begin this only raises the count. If Begin is refused the count stays
  // zero, the draw skips itself and End does nothing, so the three calls can stand without checks.
  Begin();
  DrawMaterialVertices(vertices, quadCount, 4, true, material, block, technique);
  End();
}

void CDrawPrimRenderer::DrawMaterialTriangles(const DrawPrimMaterialVertex* vertices, uint32_t triangleCount,
                                              ResourceHandle* material, const CParameterBlock* block,
                                              uint32_t technique) {
  Begin();
  DrawMaterialVertices(vertices, triangleCount, 3, false, material, block, technique);
  End();
}

void CDrawPrimRenderer::DrawScreenPass(ResourceHandle* material, const CParameterBlock* block, uint32_t technique,
                                       uint32_t /*flags*/, uint32_t /*targetFlags*/) {
  Begin();
  // DrawMaterialPasses has no bracket test of its own, so a refused Begin has to be caught here.
  if (beginCount_ > 0 && pushCount_ == 0) {
    DrawMaterialPasses(material, block, technique, GetDrawPrimSharedState().GetLayout(DrawPrimLayout::kQuad),
                       [](CDynamicBufferManager& buffers) { buffers.DrawFullScreenQuad(); });
  }
  End();
}

void CDrawPrimRenderer::DrawSphereVolume(ResourceHandle* material, const CParameterBlock* block, uint32_t technique,
                                         uint32_t /*flags*/) {
  // No Begin/End is opened for the volume shapes. They draw with whatever render states and global
  // constants are current, which the caller must have set up.
  DrawMaterialPasses(material, block, technique, GetDrawPrimSharedState().GetLayout(DrawPrimLayout::kShape),
                     [](CDynamicBufferManager& buffers) { buffers.DrawSphereShape(); });
}

void CDrawPrimRenderer::DrawBoxVolume(ResourceHandle* material, const CParameterBlock* block, uint32_t technique,
                                      uint32_t /*flags*/) {
  DrawMaterialPasses(material, block, technique, GetDrawPrimSharedState().GetLayout(DrawPrimLayout::kShape),
                     [](CDynamicBufferManager& buffers) { buffers.DrawBoxShape(); });
}

void CDrawPrimRenderer::DrawConeVolume(ResourceHandle* material, const CParameterBlock* block, uint32_t technique,
                                       uint32_t /*flags*/) {
  // The cone is drawn with the split box shape, using the same vertex layout as the sphere and the
  // box.
  DrawMaterialPasses(material, block, technique, GetDrawPrimSharedState().GetLayout(DrawPrimLayout::kShape),
                     [](CDynamicBufferManager& buffers) { buffers.DrawSplitBoxShape(); });
}

void CDrawPrimRenderer::PostedDrawMaterialQuads(std::span<const DrawPrimMaterialVertex> vertices,
                                                const TRenderRef<ResourceHandle>& material,
                                                const TRenderRef<CParameterBlock>& block) {
  // Turns the vertex count of the posted span back into quads, so 1636 vertices are 409 quads; a
  // remainder below four would be dropped. Posted draws use technique 0.
  DrawQuadList(vertices.data(), static_cast<uint32_t>(vertices.size() / 4), material.Get(), block.Get(), 0, 0);
}

void CDrawPrimRenderer::PostedDrawMaterialTriangles(std::span<const DrawPrimMaterialVertex> vertices,
                                                    const TRenderRef<ResourceHandle>& material,
                                                    const TRenderRef<CParameterBlock>& block) {
  DrawMaterialTriangles(vertices.data(), static_cast<uint32_t>(vertices.size() / 3), material.Get(), block.Get(), 0);
}

void CDrawPrimRenderer::PostedDrawScreenPass(const TRenderRef<ResourceHandle>& material,
                                             const TRenderRef<CParameterBlock>& block) {
  // The references passed in hold the resource and the block for the length of the call, so plain
  // pointers are enough from here on.
  DrawScreenPass(material.Get(), block.Get(), 0, 0, 0);
}

}  // namespace qv
