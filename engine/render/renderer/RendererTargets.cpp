// CRendererHandle: targets, views, clears and render textures (RendererHandle.h).
#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/RendererPost.h"
#include "engine/render/renderer/RendererRenderSide.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

namespace {

// The record carries only the set, layout and flags. The origin and the extra byte follow it as
// inline pieces, read in the order BeginTarget appends them. The ring does not tag its pieces, so
// a change to the order or type on one side needs the same change on the other.
void RunSetTarget(CRenderCommandQueue& ring, TRenderRef<CRenderTargetSet> set, int32_t layout,
                  uint32_t flags) {
  // Two statements fix the reading order. Read calls placed among SetTarget's arguments could run
  // in either order.
  const IntPair origin = ReadInline<IntPair>(ring);
  const uint8_t extra = ReadInline<uint8_t>(ring);
  GetRendererRenderSide().SetTarget(set.Get(), layout, flags, origin, extra);
}

void RunPerspectiveView(CRenderCommandQueue& ring, RigidTransform camera, float fovX, float fovY,
                        NormalisedRect rect) {
  // The depth range lies behind the record, near before far, as BeginPerspectiveView appends it.
  const float nearZ = ring.ReadFloat();
  const float farZ = ring.ReadFloat();
  GetRendererRenderSide().SetPerspectiveView(camera, fovX, fovY, rect, nearZ, farZ);
}

void RunOrthoView(RigidTransform camera, ViewPair halfSize, NormalisedRect rect, float nearZ, float farZ) {
  GetRendererRenderSide().SetOrthoView(camera, halfSize, rect, nearZ, farZ);
}

void RunResize(TRenderRef<CRenderTargetSet> set, uint32_t width, uint32_t height) {
  // The set's own flags and colour format are passed back in, so only the size changes.
  if (CRenderTargetSet* target = set.Get())
    target->Create(width, height, target->GetFlags(), target->GetColorFormat());
}

}  // namespace

// The size is noted on the calling side as the command is posted, so GetTargetSize answers before
// the render thread has switched targets. The result is true even when the ring refuses the
// command.
bool CRendererHandle::BeginTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags,
                                  const IntPair* origin, uint8_t extra) {
  if (set != nullptr) {
    targetWidth_ = set->GetWidth();
    targetHeight_ = set->GetHeight();
  } else {
    // A null set stands for the back buffer, whose size comes from the device's present
    // parameters.
    const devicekit::PresentParameters& present = GetRenderDevice().GetPresentParameters();
    targetWidth_ = present.backBufferWidth;
    targetHeight_ = present.backBufferHeight;
  }
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(&RunSetTarget, TRenderRef<CRenderTargetSet>(set), layout, flags);
  // A piece is written even without an origin, because RunSetTarget reads one in either case.
  AppendInline(ring, origin != nullptr ? *origin : IntPair{});
  AppendInline(ring, extra);
  // Record and pieces become visible to the render thread together. If a piece was refused, this
  // drops the whole command.
  ring.Kick();
  return true;
}

bool CRendererHandle::EndTarget(uint32_t flags) {
  // With a zero size GetTargetSize returns false until the next BeginTarget.
  targetWidth_ = 0;
  targetHeight_ = 0;
  PostToRenderer(
      +[](uint32_t f) { GetRendererRenderSide().EndTarget(f); }, flags);
  return true;
}

// Either pointer may be null. The stored values are written even when the result is false, so a
// caller outside a target gets zeros.
bool CRendererHandle::GetTargetSize(uint32_t* width, uint32_t* height) {
  if (width != nullptr) *width = targetWidth_;
  if (height != nullptr) *height = targetHeight_;
  return targetWidth_ != 0 && targetHeight_ != 0;
}

bool CRendererHandle::CopyToLastFrame() {
  PostToRenderer(+[] { GetRendererRenderSide().CopyViewToLastFrame(); });
  return true;
}

bool CRendererHandle::BeginPerspectiveView(const RigidTransform& camera, float fovX, float fovY,
                                           const NormalisedRect& rect, float nearZ, float farZ) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(&RunPerspectiveView, camera, fovX, fovY, rect);
  AppendInline(ring, nearZ);
  AppendInline(ring, farZ);
  ring.Kick();
  // The view's command is already kicked here, so whatever this call posts on the ring runs after
  // the view is set.
  CollectCustomDrawData(camera);
  return true;
}

bool CRendererHandle::BeginOrthoView(const RigidTransform& camera, const ViewPair& halfSize,
                                     const NormalisedRect& rect, float nearZ, float farZ) {
  PostToRenderer(&RunOrthoView, camera, halfSize, rect, nearZ, farZ);
  return true;
}

bool CRendererHandle::BeginScreenView(const NormalisedRect& rect) {
  PostToRenderer(
      +[](NormalisedRect r) { GetRendererRenderSide().SetScreenView(r); }, rect);
  return true;
}

bool CRendererHandle::EndView() {
  PostToRenderer(+[] { GetRendererRenderSide().EndView(); });
  return true;
}

bool CRendererHandle::Clear(uint32_t flags, uint32_t colour) {
  PostToRenderer(
      +[](uint32_t f, uint32_t c) { GetRendererRenderSide().Clear(f, c); }, flags, colour);
  return true;
}

CRenderTargetSet* CRendererHandle::CreateRenderTexture(uint32_t width, uint32_t height, uint32_t format) {
  CRenderTargetSet* set = nullptr;
  // A failed creation posts nothing. On success the set is returned at once, and commands posted
  // later run after the one that makes its targets.
  if (!CreateEmptyRenderTargetSet(set)) return nullptr;
  // The posted creation takes the third value as the set's flags and makes an A8R8G8B8 colour
  // target.
  PostCreateTargetsOfEmptySet(set, width, height, format);
  return set;
}

void CRendererHandle::ResizeTargetSet(CRenderTargetSet* set, uint32_t width, uint32_t height) {
  if (set == nullptr) return;
  // The posted command holds its own reference for as long as it waits; the caller's is handed in.
  PostToRenderer(&RunResize, TRenderRef<CRenderTargetSet>(set), width, height);
  // This must come after the post: the command's reference is counted by then, so the set survives
  // until RunResize has run, even if the caller held the last other one. The caller may not use
  // the pointer afterwards without a further reference.
  set->Release();
}

}  // namespace qv
