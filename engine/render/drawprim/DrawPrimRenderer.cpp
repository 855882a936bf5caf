/*
 * Draws simple lines, quads and triangles, and prepares the state for material draws, on the
 * render thread. Two counted brackets exclude each other: PushState/PopState holds one effect pass
 * open for plain and textured primitives, while Begin/End sets the global constants that materials
 * read. Depth mode, effect, space and texture planes may be set at any time; they are stored, and
 * take effect at once if a matching bracket is open, otherwise when one opens. Each primitive draw
 * pushes, binds its texture, copies its vertices into the shared dynamic buffers and pops again.
 * The outermost pop releases the planes, so a texture lasts for one outer push.
 */
#include "engine/render/drawprim/DrawPrimRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/render/drawprim/DrawPrimConstants.h"
#include "engine/render/drawprim/DrawPrimSharedState.h"
#include "engine/render/dynamic/DynamicBufferManager.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/states/DepthAndFillStates.h"
#include "engine/render/states/RenderStateBlocks.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/targets/FrameMapConstants.h"
#include "engine/render/texture/TextureRef.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {
namespace {

namespace constants = shader_constants;

std::atomic<CDrawPrimRenderer*> g_current{nullptr};

// A mode byte as stored: values above 255 do not wrap onto a real mode.
uint32_t ModeByte(uint32_t value) { return std::min<uint32_t>(value, 0xFFu); }


}  // namespace

CDrawPrimRenderer* GetCurrentDrawPrimRenderer() { return g_current.load(std::memory_order_acquire); }

// The renderer built last becomes the current one. The release store pairs with the acquire load
// in the getter, so a thread that sees the pointer also sees the constructed members.
CDrawPrimRenderer::CDrawPrimRenderer() { g_current.store(this, std::memory_order_release); }

CDrawPrimRenderer::~CDrawPrimRenderer() {
  CDrawPrimRenderer* self = this;
  // The pointer is cleared only if it still names this renderer; one built later stays current.
  g_current.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  LeaveEffect();
  ReleasePlanes();
}

// ---- Brackets

bool CDrawPrimRenderer::Enter(uint32_t& count, uint32_t other) {
  // A nested call only counts. Neither the view state nor the other bracket is tested again, and
  // no state is set a second time.
  if (count > 0) {
    ++count;
    return true;
  }
  // The first call needs the other bracket closed and a view set. On refusal the count stays zero,
  // so the matching End or PopState finds nothing to undo.
  if (other != 0 || GetRenderStateMachine().GetState() != RenderMachineState::kViewSet) return false;
  if (!BeginDrawPrimStates()) return false;
  // The qualifier picks the free function that sets the device state; the member of the same name
  // would store the mode again. A mode set while no bracket was open reaches the device here.
  qv::SetDepthMode(GetDepthMode());
  count = 1;
  return true;
}

void CDrawPrimRenderer::Begin() {
  // This has to be read before Enter raises the count; afterwards an outermost call and a nested
  // one would look alike.
  const bool opened = beginCount_ == 0;
  if (!Enter(beginCount_, pushCount_) || !opened) return;
  SetGlobalConstantsForMaterials();
}

void CDrawPrimRenderer::End() {
  if (beginCount_ == 0) return;
  if (--beginCount_ == 0) EndDrawPrimStates();
}

void CDrawPrimRenderer::PushState() {
  const bool opened = pushCount_ == 0;
  if (!Enter(pushCount_, beginCount_) || !opened) return;
  // Only the outermost push gets here. The transform and the textures are in their constants
  // before the effect's pass is opened.
  ApplySpaceTransform();
  BindPlanes();
  SelectEffect();
}

void CDrawPrimRenderer::PopState() {
  if (pushCount_ == 0) return;
  // Inner pops leave the effect, the states and the planes to the outer push.
  if (--pushCount_ > 0) return;
  LeaveEffect();
  EndDrawPrimStates();
  ReleasePlanes();
  // The texture constants are emptied as well, so that none still points to a texture whose plane
  // was just released. The casts give the braced list a single element type.
  for (CGlobalShaderConstant* plane : {static_cast<CGlobalShaderConstant*>(&constants::tDrawPrimTexture),
                                       static_cast<CGlobalShaderConstant*>(&constants::tDrawPrimVideoBPlane),
                                       static_cast<CGlobalShaderConstant*>(&constants::tDrawPrimVideoRPlane),
                                       static_cast<CGlobalShaderConstant*>(&constants::tDrawPrimVideoYPlane)}) {
    SetTextureConstant(*plane, nullptr);
  }
}

void CDrawPrimRenderer::SetGlobalConstantsForMaterials() {
  const CViewState& view = GetRenderStateMachine().GetView();
  // With object-to-world and object-to-view as identity and object-to-clip taken from pixelToClip,
  // material vertices are read as pixel positions. The camera constants still come from the real
  // view.
  const Matrix3x4 identity;
  WriteGlobalConstant(constants::k_mObjectToWorld, identity);
  WriteGlobalConstant(constants::k_mObjectToView, identity);
  WriteGlobalConstant(constants::k_mObjectToClip, WidenToMatrix4(view.pixelToClip));
  WriteGlobalConstant(constants::k_vObjectSpaceEyePos, view.camera.position);
  WriteGlobalConstant(constants::k_mWorldToView, view.worldToView);
  WriteGlobalConstant(constants::k_vWorldSpaceCameraDir, view.camera.rotation.GetForward());
  // White is neutral where a material multiplies by object colour or light, so its own colours
  // come through unchanged. The same value fills all six entries of the light cube.
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  WriteGlobalConstant(constants::k_vObjectLightColor, white);
  WriteGlobalConstant(constants::k_vObjectColor, white);
  float cube[6][4];
  for (auto& entry : cube) std::copy(std::begin(white), std::end(white), entry);
  WriteGlobalConstant(constants::k_vTranslucentLightCube, cube);
}

// ---- Modes

void CDrawPrimRenderer::SetDepthMode(uint32_t mode) {
  depthMode_.store(ModeByte(mode), std::memory_order_relaxed);
  // Outside a bracket the mode is only stored, and Enter applies it when one opens.
  if (pushCount_ > 0 || beginCount_ > 0) qv::SetDepthMode(GetDepthMode());
}

void CDrawPrimRenderer::SetEffect(uint32_t effect) {
  effect = ModeByte(effect);
  if (effect == GetEffect()) return;
  // The old effect must be left before SelectEffect runs, because that overwrites the record of
  // which effect is open and its pass and data could no longer be given back.
  if (pushCount_ > 0) LeaveEffect();
  effect_.store(effect, std::memory_order_relaxed);
  if (pushCount_ > 0) SelectEffect();
}

void CDrawPrimRenderer::SetSpace(uint32_t space) {
  space = ModeByte(space);
  if (space == GetSpace()) return;
  space_.store(space, std::memory_order_relaxed);
  // Without an open push the stored value is enough, since PushState writes the transform itself.
  if (pushCount_ > 0) ApplySpaceTransform();
}

void CDrawPrimRenderer::ApplySpaceTransform() {
  const CViewState& view = GetRenderStateMachine().GetView();
  switch (GetSpace()) {
    case kDrawPrimSpacePixels: WriteGlobalConstant(constants::k_mDrawPrimToClip, WidenToMatrix4(view.pixelToClip)); break;
    case kDrawPrimSpaceWorld: WriteGlobalConstant(constants::k_mDrawPrimToClip, view.worldToClip); break;
    // An unknown space leaves the matrix as it was last written.
    default: break;
  }
}

// Opens the current effect for the length of the push. On any failure current_ stays null and
// primitive draws do nothing, but the push itself remains open and must still be popped.
void CDrawPrimRenderer::SelectEffect() {
  ResourceHandle* resource = GetDrawPrimSharedState().GetEffect(GetEffect());
  if (resource == nullptr) return;
  // A use of the effect while it is current: it cannot unload (or reload) from under an open push,
  // not even at the renderer's stop, which releases the system resources first. No data: its load
  // is asked for.
  auto* effect = static_cast<CShaderEffect*>(resource->AcquireData());
  if (effect == nullptr) return;
  uint32_t passes = 0;
  if (!effect->Begin(0, kPassGroupTranslucent, &passes, 0)) {
    resource->ReleaseData();
    return;
  }
  // Exactly one pass is required, because that pass stays open over all draws of the push. With
  // any other count BeginPass is not even tried, and End and ReleaseData undo the two steps
  // already taken.
  if (passes != 1 || !effect->BeginPass(0)) {
    effect->End();
    resource->ReleaseData();
    return;
  }
  // Both members are set only after every step succeeded, so a non-null current_ means that a pass
  // is open and a use of the data is held.
  currentEffect_.Assign(resource);
  current_ = effect;
}

void CDrawPrimRenderer::LeaveEffect() {
  if (current_ != nullptr) {
    // Undone in the reverse order of SelectEffect. The data is given back only after the last call
    // on the effect, and the reference to its resource goes last. Calling this with no effect open
    // does nothing.
    current_->EndPass();
    current_->End();
    currentEffect_->ReleaseData();
  }
  current_ = nullptr;
  currentEffect_.Reset();
}

void CDrawPrimRenderer::Reset() {
  while (pushCount_ > 0) PopState();
  while (beginCount_ > 0) End();
  // The pops above have already left the effect, so this is then a harmless repeat. Releasing the
  // planes still matters for a texture that was set while no push was open.
  LeaveEffect();
  ReleasePlanes();
}

// ---- Planes

void CDrawPrimRenderer::ReleasePlanes() {
  // The plane count is left alone, so BindPlanes still knows which constants to write.
  for (CParameterValue& plane : planes_) plane.Release();
}

void CDrawPrimRenderer::BindPlanes() {
  const CRenderStateMachine& machine = GetRenderStateMachine();
  const ParameterDrawContext context{machine.GetTarget().set.Get(), machine.GetFrameTimeMs()};
  const auto texture = [&](uint32_t plane) { return planes_[plane].GetTexture(context, nullptr); };
  // One plane is an ordinary texture and three are a movie's planes, in the order B, R, Y. Either
  // case empties the other's constants, so no texture of the former kind stays bound. With any
  // other count nothing is written.
  if (planeCount_ == 1) {
    SetTextureConstant(constants::tDrawPrimTexture, texture(0));
    SetTextureConstant(constants::tDrawPrimVideoBPlane, nullptr);
    SetTextureConstant(constants::tDrawPrimVideoRPlane, nullptr);
    SetTextureConstant(constants::tDrawPrimVideoYPlane, nullptr);
  } else if (planeCount_ == 3) {
    SetTextureConstant(constants::tDrawPrimVideoBPlane, texture(0));
    SetTextureConstant(constants::tDrawPrimVideoRPlane, texture(1));
    SetTextureConstant(constants::tDrawPrimVideoYPlane, texture(2));
    SetTextureConstant(constants::tDrawPrimTexture, nullptr);
  }
}

void CDrawPrimRenderer::SetTexture(const TRenderRef<CTextureRef>& texture) {
  // All planes are released, not just the first, because a movie set earlier would otherwise stay
  // referenced by planes 1 and 2.
  ReleasePlanes();
  planes_[0].SetTextureResource(texture.Get());
  planeCount_ = 1;
  if (pushCount_ > 0) BindPlanes();
}

void CDrawPrimRenderer::SetInterfaceTexture(const TRenderRef<IDynamicTexture>& texture) {
  ReleasePlanes();
  planes_[0].SetDynamicTexture(texture.Get());
  planeCount_ = 1;
  if (pushCount_ > 0) BindPlanes();
}

void CDrawPrimRenderer::SetVideoTexture(const TRenderRef<IRenderMovie>& movie) {
  ReleasePlanes();
  for (uint16_t plane = 0; plane < 3; ++plane) planes_[plane].SetMovie(movie.Get(), plane);
  planeCount_ = 3;
  if (pushCount_ > 0) BindPlanes();
}

void CDrawPrimRenderer::SetTargetTexture(const TRenderRef<IRenderTargetSet>& set) {
  ReleasePlanes();
  planes_[0].SetTargetTexture(set.Get(), 0);
  planeCount_ = 1;
  if (pushCount_ > 0) BindPlanes();
}

void CDrawPrimRenderer::ClearTexture() {
  // With a push open, the same constants are bound again from the emptied planes.
  ReleasePlanes();
  if (pushCount_ > 0) BindPlanes();
}

// ---- Primitive draws

void CDrawPrimRenderer::DrawPrimitiveList(std::span<const DrawPrimVertex> vertices, uint32_t type,
                                          uint32_t verticesPerPrimitive, bool quads, bool textured) {
  // Inside an outer push this only nests. For a lone draw it opens everything, and the pop at the
  // end closes it and releases the texture.
  PushState();
  if (pushCount_ == 0) {
    // Refused (outside a view): the planes go as the draw's pop would have let them go, so a
    // texture set for this draw is never held past it (the renderer is a process-wide object and
    // would otherwise keep the texture's resource until after the resource manager is gone).
    ReleasePlanes();
    return;
  }
  if (textured) {
    // A plain draw inside the same outer push left the default texture in the constant.
    BindPlanes();
  } else {
    // White, so that texture x vertex colour is the vertex colour (the opaque black default
    // texture would draw every plain primitive black).
    SetTextureConstant(constants::tDrawPrimTexture, GetSystemResources().GetTexture(SystemTexture::kWhite));
  }
  // Leftover vertices are cut off: 7 vertices drawn as triangles make 2 primitives, so 6 are used.
  const size_t primitives = vertices.size() / verticesPerPrimitive;
  const auto vertexCount = static_cast<uint32_t>(std::min<size_t>(primitives * verticesPerPrimitive, UINT32_MAX));
  const DrawPrimLayout layout = textured ? DrawPrimLayout::kTextured : DrawPrimLayout::kPlain;
  DrawPrimitives(type, vertices.data(), sizeof(DrawPrimVertex), vertexCount, nullptr, 0, verticesPerPrimitive, quads,
                 GetDrawPrimSharedState().GetLayout(layout));
  PopState();
}

void CDrawPrimRenderer::DrawLines(std::span<const DrawPrimVertex> vertices) {
  DrawPrimitiveList(vertices, primitive::kLineList, 2, false, false);
}

void CDrawPrimRenderer::DrawQuads(std::span<const DrawPrimVertex> vertices) {
  DrawPrimitiveList(vertices, primitive::kTriangleList, 4, true, false);
}

void CDrawPrimRenderer::DrawTexturedQuads(std::span<const DrawPrimVertex> vertices) {
  DrawPrimitiveList(vertices, primitive::kTriangleList, 4, true, true);
}

void CDrawPrimRenderer::DrawTriangles(std::span<const DrawPrimVertex> vertices) {
  DrawPrimitiveList(vertices, primitive::kTriangleList, 3, false, false);
}

void CDrawPrimRenderer::DrawTexturedTriangles(std::span<const DrawPrimVertex> vertices) {
  DrawPrimitiveList(vertices, primitive::kTriangleList, 3, false, true);
}

// Copies one batch into the dynamic buffers and draws it with the effect pass the push opened.
// Quads use the shared quad indices, given indices are copied in, and anything else is drawn
// unindexed. Every failure after the layout is set unbinds the streams and drops the batch.
void CDrawPrimRenderer::DrawPrimitives(uint32_t type, const void* vertices, uint32_t vertexSize,
                                       uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                       uint32_t verticesPerPrimitive, bool quads, CVertexLayout* layout) {
  if (current_ == nullptr || vertices == nullptr || vertexCount == 0 || verticesPerPrimitive == 0) return;
  // The pass has been open since the push, so constants changed after that, such as the texture or
  // the transform, reach this draw only through a commit.
  current_->CommitChanges();
  CDynamicBufferManager& buffers = GetDynamicBufferManager();
  if (layout == nullptr || buffers.SetVertexLayout(layout) != kDrawOk) return;

  bool indexed = false;
  uint32_t startIndex = 0;
  if (quads) {
    vertexCount = std::min(vertexCount, kDrawPrimMaxQuads * 4);
    if (buffers.UseQuadIndexBuffer() != kDrawOk) {
      buffers.UnbindStreams();
      return;
    }
    indexed = true;
  } else if (indices != nullptr && indexCount > 0) {
    uint32_t locked = 0;
    uint16_t* data = nullptr;
    // The least and the wanted count are the same, so the lock gives all the indices or fails.
    if (buffers.LockIndices(indexCount, indexCount, verticesPerPrimitive, &locked, &startIndex, &data) != kDrawOk) {
      buffers.UnbindStreams();
      return;
    }
    std::memcpy(data, indices, static_cast<size_t>(locked) * sizeof(uint16_t));
    indexCount = locked;
    if (buffers.UnlockIndices() != kDrawOk) {
      buffers.UnbindStreams();
      return;
    }
    indexed = true;
  }

  // Given indices may name any vertex, so those draws need every vertex or none.
  const bool wholeArray = indexed && !quads;
  DynamicVertexLock lock;
  // Quads and unindexed draws accept as little as one primitive. When the buffer grants less than
  // the whole array, the vertices beyond lock.count are not drawn.
  if (buffers.LockVertices(wholeArray ? vertexCount : verticesPerPrimitive, vertexCount,
                           indexed ? 1 : verticesPerPrimitive, &lock) != kDrawOk) {
    buffers.UnbindStreams();
    return;
  }
  const auto* source = static_cast<const uint8_t*>(vertices);
  auto* target = static_cast<uint8_t*>(lock.data);
  const uint32_t copied = std::min(vertexSize, lock.stride);
  for (uint32_t i = 0; i < lock.count; ++i) {
    std::memcpy(target + static_cast<size_t>(i) * lock.stride, source + static_cast<size_t>(i) * vertexSize, copied);
  }
  const uint32_t drawnVertices = lock.count;
  const uint32_t startVertex = lock.startVertex;
  if (buffers.UnlockVertices(&lock) != kDrawOk) {
    buffers.UnbindStreams();
    return;
  }

  if (quads) {
    // The start vertex serves as the base for the shared indices. With 40 vertices locked at 100,
    // 60 indices are drawn and index 0 means vertex 100.
    buffers.DrawIndexedPrimitive(type, 0, drawnVertices / 4 * 6, static_cast<int32_t>(startVertex), 0, drawnVertices);
  } else if (indexed) {
    buffers.DrawIndexedPrimitive(type, startIndex, indexCount, static_cast<int32_t>(startVertex), 0, drawnVertices);
  } else {
    buffers.DrawPrimitive(type, startVertex, drawnVertices);
  }
  buffers.UnbindStreams();
}

}  // namespace qv
