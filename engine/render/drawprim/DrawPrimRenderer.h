// CDrawPrimRenderer: the render thread's drawer of small immediate geometry. Lines, triangles and
// quads of 24-byte vertices in view pixels or world space through the four draw-primitive effects;
// triangles and quads of 60-byte vertices through a material; full-screen material passes and the
// light-volume shapes. The game module reaches it through DrawPrimHandle (DrawPrimHandle.h), which
// posts each operation here; render-thread code calls it directly (GetCurrentDrawPrimRenderer).
//
// Brackets
// - PushState/PopState bracket primitive draws, Begin/End material draws. Entering a bracket that
//   is open only counts. Otherwise it opens only while the render state machine has a view set
//   (state 4) and the other bracket is closed; it then saves the device states of the
//   draw-primitive state block (cull none, solid fill, alpha blending on) and applies the depth
//   mode. A refused enter leaves the count at 0, so the matching leave does nothing.
// - Begin then sets the global constants of material draws: k_mObjectToWorld and k_mObjectToView
//   identity, k_mObjectToClip the view's pixel-to-clip widened to 4 x 4, k_vObjectSpaceEyePos the
//   camera position, k_mWorldToView, k_vWorldSpaceCameraDir the camera's forward axis,
//   k_vObjectLightColor and k_vObjectColor (1, 1, 1, 1), the six k_vTranslucentLightCube entries
//   (1, 1, 1, 1) (each committed whole: 96 bytes for the cube).
// - PushState then writes the space transform (space 0: pixel-to-clip widened, space 1: the view's
//   world-to-clip, into k_mDrawPrimToClip; other spaces nothing), binds the texture planes and
//   selects the effect of the effect byte: it begins technique 0 of the shared effect and keeps it
//   only when that technique has exactly one pass and the pass begins; it holds a use of the
//   effect's data while current, so the effect never unloads from under an open push.
// - Leaving at count 1: End restores the saved states; PopState ends the effect's pass and the
//   effect, restores the states, releases the planes and sets the four plane constants to none
//   (a video draw's planes must not stay behind in the constants: the movie may free them).
//
// Modes (bytes; values above 255 are stored as 255, so they never alias a real mode)
// - effect 0-3 (DrawPrimEffect), space 0 pixels of the view (counted from its top-left corner) or
//   1 world, depth mode 0-3 (SetDepthMode of DepthAndFillStates.h; other values change nothing).
//   A change applies at once while the matching bracket is open.
// - Texture setters replace all planes (one plane, or the three of a movie) and rebind while
//   pushed. A primitive draw refused outside a view releases the planes as its pop would have:
//   the texture set for it is never held past it.
//
// Draws
// - DrawPrimitives: nothing without a current effect (no push, or an effect that is not loaded or
//   has other than one pass), without vertices or for a count of 0. Quads use the shared quad
//   index buffer and are cut to 4096. The vertices go into the frame's dynamic vertex buffer as far
//   as it has room; a refused lock drops the draw.
// - Material draws (DrawQuadList, DrawMaterialTriangles): inside their own Begin/End, never while
//   pushed. The material must be loaded with its effect bound (else its load, or its effect's, is
//   requested and nothing is drawn). Technique t is the effect's technique for vertex kind 0,
//   pass group 0 (translucent) and mesh type t; technique 0 is "Translucent_Rigid". One pass is
//   drawn: a technique with more passes draws its first and says so once in the console. Quads are
//   cut to 4096, the quad index buffer's size.
// - DrawScreenPass draws the full-screen quad inside Begin/End and the volume shapes draw the unit
//   sphere, box and split box without a bracket (their callers set the transforms), each once per
//   pass of the technique.
// - Each pass of a material draw binds the bound target set's frame maps on its first pass when the
//   technique reads one, applies the material with the explicit block (textures resolved for the
//   bound target set and the frame time) and commits.
//
// Threads: render thread only, except the three mode getters (any thread: atomics).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "engine/render/drawprim/DrawPrimVertex.h"
#include "engine/render/params/ParameterValue.h"
#include "engine/render/params/RenderRef.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class CParameterBlock;
class CShaderEffect;
class CTextureRef;
class CVertexLayout;

inline constexpr uint32_t kDrawPrimMaxQuads = 4096;
inline constexpr uint32_t kDrawPrimPlaneCount = 4;

// Space bytes.
inline constexpr uint32_t kDrawPrimSpacePixels = 0;
inline constexpr uint32_t kDrawPrimSpaceWorld = 1;

class CDrawPrimRenderer {
 public:
  // Becomes the current renderer.
  CDrawPrimRenderer();
  // Stops being the current renderer (when it is); releases the planes and the effect.
  ~CDrawPrimRenderer();
  CDrawPrimRenderer(const CDrawPrimRenderer&) = delete;
  CDrawPrimRenderer& operator=(const CDrawPrimRenderer&) = delete;

  void PushState();
  void PopState();
  void Begin();
  void End();
  // What the renderer's stop leaves: every bracket closed (the device states restored), no effect,
  // no planes. The mode bytes stay.
  void Reset();

  void SetDepthMode(uint32_t mode);
  void SetEffect(uint32_t effect);
  void SetSpace(uint32_t space);
  uint32_t GetDepthMode() const { return depthMode_.load(std::memory_order_relaxed); }
  uint32_t GetEffect() const { return effect_.load(std::memory_order_relaxed); }
  uint32_t GetSpace() const { return space_.load(std::memory_order_relaxed); }

  // Planes; the references arrive with the posted command.
  void SetTexture(const TRenderRef<CTextureRef>& texture);
  void SetInterfaceTexture(const TRenderRef<IDynamicTexture>& texture);
  void SetVideoTexture(const TRenderRef<IRenderMovie>& movie);
  void SetTargetTexture(const TRenderRef<IRenderTargetSet>& set);
  void ClearTexture();

  // The primitive draws as the handle posts them: whole primitives of the span, bracketed by
  // PushState/PopState; the plain forms sample the white system texture (so the vertex colour shows).
  void DrawLines(std::span<const DrawPrimVertex> vertices);
  void DrawQuads(std::span<const DrawPrimVertex> vertices);
  void DrawTexturedQuads(std::span<const DrawPrimVertex> vertices);
  void DrawTriangles(std::span<const DrawPrimVertex> vertices);
  void DrawTexturedTriangles(std::span<const DrawPrimVertex> vertices);

  // engine primitive type (DynamicBuffers.h), vertices of vertexSize bytes, optional 16-bit
  // indices, vertices per primitive, the quad flag, the layout.
  void DrawPrimitives(uint32_t type, const void* vertices, uint32_t vertexSize, uint32_t vertexCount,
                      const uint16_t* indices, uint32_t indexCount, uint32_t verticesPerPrimitive, bool quads,
                      CVertexLayout* layout);

  // Material draws (material: a "mat" resource; block may be null; flags are the callers' own).
  void DrawQuadList(const DrawPrimMaterialVertex* vertices, uint32_t quadCount, ResourceHandle* material,
                    const CParameterBlock* block, uint32_t technique, uint32_t flags);
  void DrawMaterialTriangles(const DrawPrimMaterialVertex* vertices, uint32_t triangleCount,
                             ResourceHandle* material, const CParameterBlock* block, uint32_t technique);
  void DrawScreenPass(ResourceHandle* material, const CParameterBlock* block, uint32_t technique, uint32_t flags,
                      uint32_t targetFlags);
  void DrawSphereVolume(ResourceHandle* material, const CParameterBlock* block, uint32_t technique,
                        uint32_t flags);
  void DrawBoxVolume(ResourceHandle* material, const CParameterBlock* block, uint32_t technique, uint32_t flags);
  void DrawConeVolume(ResourceHandle* material, const CParameterBlock* block, uint32_t technique, uint32_t flags);

  // The posted forms of the handle's material draws (technique 0).
  void PostedDrawMaterialQuads(std::span<const DrawPrimMaterialVertex> vertices,
                               const TRenderRef<ResourceHandle>& material, const TRenderRef<CParameterBlock>& block);
  void PostedDrawMaterialTriangles(std::span<const DrawPrimMaterialVertex> vertices,
                                   const TRenderRef<ResourceHandle>& material,
                                   const TRenderRef<CParameterBlock>& block);
  void PostedDrawScreenPass(const TRenderRef<ResourceHandle>& material, const TRenderRef<CParameterBlock>& block);

  // Readings (render thread).
  uint32_t GetBeginCount() const { return beginCount_; }
  uint32_t GetPushCount() const { return pushCount_; }
  uint32_t GetPlaneCount() const { return planeCount_; }
  const CParameterValue& GetPlane(uint32_t index) const { return planes_[index % kDrawPrimPlaneCount]; }
  // The effect begun by PushState, or null.
  CShaderEffect* GetCurrentEffect() const { return current_; }

 private:
  // Opens a bracket whose count is `count` (the other's is `other`); false when refused.
  bool Enter(uint32_t& count, uint32_t other);
  void SetGlobalConstantsForMaterials();
  void ApplySpaceTransform();
  void BindPlanes();
  void SelectEffect();
  void LeaveEffect();
  void ReleasePlanes();
  void DrawPrimitiveList(std::span<const DrawPrimVertex> vertices, uint32_t type, uint32_t verticesPerPrimitive,
                         bool quads, bool textured);
  // The material draw inside Begin/End.
  void DrawMaterialVertices(const DrawPrimMaterialVertex* vertices, uint32_t primitiveCount,
                            uint32_t verticesPerPrimitive, bool quads, ResourceHandle* material,
                            const CParameterBlock* block, uint32_t technique);
  // Each pass of the technique: apply and commit, then draw(); the shape draws.
  template <typename Draw>
  void DrawMaterialPasses(ResourceHandle* material, const CParameterBlock* block, uint32_t technique,
                          CVertexLayout* layout, Draw draw);
  void ReportExtraPasses(const CShaderEffect& effect, uint32_t passes);

  uint32_t beginCount_ = 0;
  uint32_t pushCount_ = 0;
  ResourceHandleRef currentEffect_;
  CShaderEffect* current_ = nullptr;
  CParameterValue planes_[kDrawPrimPlaneCount];
  uint32_t planeCount_ = 0;
  std::atomic<uint32_t> effect_{0};
  std::atomic<uint32_t> space_{0};
  std::atomic<uint32_t> depthMode_{0};
  bool extraPassesReported_ = false;
};

// The current renderer (the registered handle's), or null.
CDrawPrimRenderer* GetCurrentDrawPrimRenderer();

}  // namespace qv
