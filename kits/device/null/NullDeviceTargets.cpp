// The null device's targets, clears and copies, all on CPU memory.
#include "kits/device/core/CpuClear.h"
#include "kits/device/core/CpuCopy.h"
#include "kits/device/null/NullDeviceObject.h"

namespace devicekit::null {

HResult NullDevice::SetRenderTarget(uint32_t index, ISurface* surface) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Slots are bounded by both the array's size and the adapter's capabilities, whichever is
  // smaller.
  const uint32_t targets = std::min(kMaxRenderTargets, CurrentAdapter().caps.numSimultaneousRTs);
  // Slot 0 can be replaced but never emptied through this method. SetViewport and the reset below
  // use its surface without a null check.
  if (index >= targets || (index == 0 && surface == nullptr)) return kErrInvalidCall;
  NullSurface* target = OwnSurface(surface);
  if (surface != nullptr && (target == nullptr || !target->IsRenderTarget())) return kErrInvalidCall;
  // Nothing in state_ is touched until the surface has passed every check, so a refused call keeps
  // the old target along with its viewport and scissor rectangle.
  state_.renderTargets[index].Assign(target, target);
  state_.MarkChanged(statechange::kRenderTargets);
  // A new first target brings the viewport and scissor rectangle to its size.
  if (index == 0) state_.ResetViewport(target->Width(), target->Height());
  Control().Log(CallKind::SetRenderTarget, surface, {index});
  return kOk;
}

HResult NullDevice::GetRenderTarget(uint32_t index, ISurface** surface) {
  // The bound here is the array's size, not the adapter's limit. A slot between the two cannot be
  // filled by SetRenderTarget, so asking for it is answered like an empty slot.
  if (surface == nullptr || index >= kMaxRenderTargets) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  *surface = state_.renderTargets[index].Share();
  // An empty slot is reported as not found, with the output set to null, which tells it apart from
  // a bad argument.
  return *surface != nullptr ? kOk : kErrNotFound;
}

HResult NullDevice::SetDepthStencilSurface(ISurface* surface) {
  std::lock_guard<std::mutex> guard(mutex_);
  NullSurface* depth = OwnSurface(surface);
  // Null is allowed here, unlike for target 0, and leaves the device without a depth-stencil
  // surface.
  if (surface != nullptr && (depth == nullptr || !depth->IsDepthStencil())) return kErrInvalidCall;
  state_.depthStencil.Assign(depth, depth);
  state_.MarkChanged(statechange::kDepthStencil);
  Control().Log(CallKind::SetDepthStencilSurface, surface, {});
  return kOk;
}

HResult NullDevice::GetDepthStencilSurface(ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  *surface = state_.depthStencil.Share();
  return *surface != nullptr ? kOk : kErrNotFound;
}

HResult NullDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                          uint32_t stencil) {
  std::lock_guard<std::mutex> guard(mutex_);
  ClearTargets targets;
  // One entry per colour slot, plus a last one at index kMaxRenderTargets for the depth-stencil
  // surface. Unbound slots stay null.
  NullSurface* surfaces[kMaxRenderTargets + 1] = {};
  for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    surfaces[i] = static_cast<NullSurface*>(state_.renderTargets[i].Get());
    if (surfaces[i] != nullptr) targets.colors[i] = surfaces[i]->Region();
  }
  surfaces[kMaxRenderTargets] = static_cast<NullSurface*>(state_.depthStencil.Get());
  if (surfaces[kMaxRenderTargets] != nullptr) targets.depthStencil = surfaces[kMaxRenderTargets]->Region();
  // CpuClear gets every bound surface together with the viewport and active scissor, and decides
  // from the flags what to write. If it fails, no surface is marked and nothing is logged.
  const HResult result =
      CpuClear(targets, state_.GetViewport(), state_.ActiveScissor(), count, rects, flags, color, z, stencil);
  if (Failed(result)) return result;
  for (uint32_t i = 0; i <= kMaxRenderTargets; ++i) {
    // Marks only the kinds of surface the flags name: with kTarget alone the colour surfaces are
    // marked and the depth-stencil surface is not, while either kZBuffer or kStencil marks the
    // latter.
    const bool written = i < kMaxRenderTargets ? (flags & clear::kTarget) != 0
                                               : (flags & (clear::kZBuffer | clear::kStencil)) != 0;
    if (surfaces[i] != nullptr && written) surfaces[i]->MarkChanged();
  }
  if (Control().IsLogging()) {
    Call call;
    call.kind = CallKind::Clear;
    call.object = Self();
    const uint32_t args[6] = {count, flags, color, FloatBits(z), stencil, 0};
    std::copy(std::begin(args), std::end(args), call.args);
    // A Call holds a single rectangle, so only the first is kept; the count in the first argument
    // shows how many were passed.
    if (count != 0 && rects != nullptr) call.rect = rects[0];
    Control().Log(std::move(call));
  }
  return kOk;
}

HResult NullDevice::ColorFill(ISurface* surface, const Rect* rect, uint32_t color) {
  std::lock_guard<std::mutex> guard(mutex_);
  // OwnSurface must give a surface of this device; the null test below comes first so that the
  // pool and kind are read only from a real one.
  NullSurface* target = OwnSurface(surface);
  // Device memory only: render targets and off-screen plain surfaces of the Default pool.
  if (target == nullptr || target->GetPool() != Pool::Default ||
      !(target->IsRenderTarget() || target->Kind() == SurfaceKind::OffscreenPlain)) {
    return kErrInvalidCall;
  }
  const HResult result = CpuColorFill(target->Region(), rect, color);
  if (Failed(result)) return result;
  // Comes after the fill has succeeded, so a refused rectangle does not flag the surface as
  // changed.
  target->MarkChanged();
  if (Control().IsLogging()) {
    Call call;
    call.kind = CallKind::ColorFill;
    // The log names the filled surface as the object, where Clear names the device.
    call.object = surface;
    call.args[0] = color;
    if (rect != nullptr) call.rect = *rect;
    Control().Log(std::move(call));
  }
  return kOk;
}

HResult NullDevice::StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination,
                                const Rect* destinationRect, TextureFilter filter) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Source and destination must agree on being depth-stencil or not, so depth is never stretched
  // into colour or the reverse.
  NullSurface* from = OwnSurface(source);
  NullSurface* to = OwnSurface(destination);
  // Between surfaces in device memory; into a render target or an off-screen plain surface.
  if (from == nullptr || to == nullptr || from->GetPool() != Pool::Default ||
      to->GetPool() != Pool::Default || from->IsDepthStencil() != to->IsDepthStencil() ||
      !(to->IsRenderTarget() || to->IsDepthStencil() || to->Kind() == SurfaceKind::OffscreenPlain)) {
    return kErrInvalidCall;
  }
  const HResult result = CpuStretchRect(from->Region(), sourceRect, to->Region(), destinationRect, filter);
  if (Failed(result)) return result;
  to->MarkChanged();
  // The source is logged as the call's object and the destination as its second object, the order
  // the other copies here use too.
  Control().Log(CallKind::StretchRect, source, {static_cast<uint32_t>(filter)}, destination);
  return kOk;
}

HResult NullDevice::GetRenderTargetData(ISurface* renderTarget, ISurface* destination) {
  std::lock_guard<std::mutex> guard(mutex_);
  NullSurface* from = OwnSurface(renderTarget);
  NullSurface* to = OwnSurface(destination);
  // Format and size must match exactly, so the copy below needs neither conversion nor scaling.
  if (from == nullptr || to == nullptr || !from->IsRenderTarget() || to->GetPool() != Pool::SystemMem ||
      from->GetFormat() != to->GetFormat() || from->Width() != to->Width() ||
      from->Height() != to->Height()) {
    return kErrInvalidCall;
  }
  // With no rectangle and no point given, and both sizes equal, the whole target is read back.
  const HResult result = CpuCopyRect(from->Region(), nullptr, to->Region(), nullptr);
  if (Failed(result)) return result;
  to->MarkChanged();
  Control().Log(CallKind::GetRenderTargetData, renderTarget, {}, destination);
  return kOk;
}

HResult NullDevice::UpdateSurface(ISurface* source, const Rect* sourceRect, ISurface* destination,
                                  const Point* destinationPoint) {
  std::lock_guard<std::mutex> guard(mutex_);
  NullSurface* from = OwnSurface(source);
  NullSurface* to = OwnSurface(destination);
  // The upload direction, from system memory to device memory, is the reverse of
  // GetRenderTargetData. Depth-stencil surfaces are refused on either side.
  if (from == nullptr || to == nullptr || from->GetPool() != Pool::SystemMem ||
      to->GetPool() != Pool::Default || from->IsDepthStencil() || to->IsDepthStencil()) {
    return kErrInvalidCall;
  }
  const HResult result = CpuCopyRect(from->Region(), sourceRect, to->Region(), destinationPoint);
  if (Failed(result)) return result;
  to->MarkChanged();
  Control().Log(CallKind::UpdateSurface, source, {}, destination);
  return kOk;
}

HResult NullDevice::UpdateTexture(IBaseTexture* source, IBaseTexture* destination) {
  std::lock_guard<std::mutex> guard(mutex_);
  NullTextureParts* from = OwnTexture(source);
  NullTextureParts* to = OwnTexture(destination);
  // The null tests must stay first: GetType is called on the interface pointers themselves, and
  // the short circuit keeps it from running on a texture that was not recognised.
  if (from == nullptr || to == nullptr || from->TexturePool() != Pool::SystemMem ||
      to->TexturePool() != Pool::Default || source->GetType() != destination->GetType()) {
    return kErrInvalidCall;
  }
  // Copies between the two textures' whole memory, level by level, rather than through surfaces; a
  // mismatch CpuCopyLevels reports is returned and not logged.
  const HResult result = CpuCopyLevels(from->Memory(), to->Memory());
  if (Failed(result)) return result;
  Control().Log(CallKind::UpdateTexture, source, {}, destination);
  return kOk;
}

}  // namespace devicekit::null
