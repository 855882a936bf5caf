#include "engine/render/view/RenderStateMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/dynamic/DeviceSceneBracket.h"
#include "engine/render/dynamic/DynamicBufferManager.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/view/ViewAngles.h"
#include "engine/render/view/ViewConstants.h"

namespace qv {

namespace {

// Seconds as the frame's milliseconds: x 1000, truncated, kept in 32 bits as the counter wraps
// (NaN and infinities give 0, negative times wrap like the counter).
uint32_t FrameMilliseconds(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  if (!std::isfinite(ms)) return 0;
  const double wrapped = std::fmod(ms, 4294967296.0);
  return static_cast<uint32_t>(static_cast<int64_t>(wrapped));
}

// A fraction of the bound target's extent: clamped to 0..1 (NaN as 0), scaled, + 0.5, truncated.
// The extent is 32 bits unsigned, so the product may pass the 32-bit signed range: it is
// truncated in 64 bits and held at the range's top (a view that wide is refused later).
int32_t FractionToPixels(float fraction, uint32_t extent) {
  const float clamped = fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f;
  const auto pixels = static_cast<int64_t>(clamped * static_cast<float>(extent) + 0.5f);
  return static_cast<int32_t>(std::min<int64_t>(pixels, INT32_MAX));
}

// The record of a set bound at an origin, at the set's size.
BoundTargetRecord RecordOf(CRenderTargetSet* set, const IntPair& origin) {
  BoundTargetRecord record;
  record.set = TRenderRef<CRenderTargetSet>(set);
  record.width = set != nullptr ? set->GetWidth() : 0;
  record.height = set != nullptr ? set->GetHeight() : 0;
  record.origin = origin;
  return record;
}

// a + b held in 32 bits (an origin far out saturates instead of wrapping).
int32_t AddSaturated(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

}  // namespace

bool CRenderStateMachine::BeginDevice(uint8_t flags) {
  if (state_ != RenderMachineState::kIdle) return false;
  deviceFlags_ = flags;
  state_ = RenderMachineState::kDeviceReady;
  return true;
}

bool CRenderStateMachine::EndDevice() {
  if (state_ != RenderMachineState::kDeviceReady) return false;
  state_ = RenderMachineState::kIdle;
  return true;
}

void CRenderStateMachine::EndDeviceFromAnyState() {
  if (state_ == RenderMachineState::kViewSet) state_ = RenderMachineState::kTargetBound;
  if (state_ == RenderMachineState::kTargetBound) {
    ClearDeferredTextureConstants();
    target_ = BoundTargetRecord();
    state_ = RenderMachineState::kInFrame;
  }
  if (state_ == RenderMachineState::kInFrame) {
    GetSystemResources().UnbindNoiseMap();
    // A device whose scene already ended (or that is lost) may refuse; the frame is over all the same.
    EndDeviceScene();
    state_ = RenderMachineState::kDeviceReady;
  }
  EndDevice();
}

bool CRenderStateMachine::BeginFrame(double seconds) {
  if (state_ != RenderMachineState::kDeviceReady) return false;
  if (!BeginDeviceScene()) return false;
  frameTimeMs_ = FrameMilliseconds(seconds);
  PublishFrameTime(seconds);
  GetSystemResources().BindNoiseMap();
  state_ = RenderMachineState::kInFrame;
  return true;
}

bool CRenderStateMachine::EndFrame() {
  if (state_ != RenderMachineState::kInFrame) return false;
  GetSystemResources().UnbindNoiseMap();
  if (!EndDeviceScene()) return false;
  state_ = RenderMachineState::kDeviceReady;
  return true;
}

bool CRenderStateMachine::SetTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags,
                                    const IntPair& origin, uint8_t /*extra*/) {
  if (state_ != RenderMachineState::kInFrame) return false;
  // The reference is taken before the bind and kept when the bind fails.
  target_ = RecordOf(set, origin);
  if (!BindTargetSet(target_, layout, flags)) return false;
  state_ = RenderMachineState::kTargetBound;
  return true;
}

bool CRenderStateMachine::EndTarget(uint32_t flags) {
  if (state_ != RenderMachineState::kTargetBound) return false;
  ClearDeferredTextureConstants();
  if (!ResolveTargetSet(target_, flags)) return false;
  target_ = BoundTargetRecord();
  state_ = RenderMachineState::kInFrame;
  return true;
}

bool CRenderStateMachine::SetView(const RigidTransform& camera, const ViewPair& size, const ViewPair& offset,
                                  const PixelRect& rect, ViewMode mode, float nearZ, float farZ) {
  if (state_ != RenderMachineState::kTargetBound) return false;
  CViewState view;
  if (!view.Build(camera, size, offset, rect, mode, nearZ, farZ)) return false;
  // The viewport first: a refused one leaves the view record and the constants as they were.
  GetDynamicBufferManager().OnViewportChange();
  if (!SetDeviceViewport(view.rect)) return false;
  view_ = view;
  PublishView(view_);
  state_ = RenderMachineState::kViewSet;
  return true;
}

bool CRenderStateMachine::RestoreView(const CViewState& view) {
  if (state_ != RenderMachineState::kTargetBound) return false;
  if (view.rect.right <= view.rect.left || view.rect.bottom <= view.rect.top) return false;
  GetDynamicBufferManager().OnViewportChange();
  if (!SetDeviceViewport(view.rect)) return false;
  view_ = view;
  PublishView(view_);
  state_ = RenderMachineState::kViewSet;
  return true;
}

bool CRenderStateMachine::SetPerspectiveView(const RigidTransform& camera, float fovX, float fovY,
                                             const NormalisedRect& rect, float nearZ, float farZ) {
  if (state_ != RenderMachineState::kTargetBound) return false;
  const float ortho = GetRenderOrthoConsoleVar().GetRender();
  if (ortho > 0.0f) return SetOrthoView(camera, ViewPair{ortho, ortho}, rect, nearZ, farZ);
  return SetView(camera, SizeFromFieldOfView(fovX, fovY), ViewPair{}, ToPixels(rect), ViewMode::kPerspective,
                 nearZ, farZ);
}

bool CRenderStateMachine::SetOrthoView(const RigidTransform& camera, const ViewPair& halfSize,
                                       const NormalisedRect& rect, float nearZ, float farZ) {
  if (state_ != RenderMachineState::kTargetBound) return false;
  return SetView(camera, halfSize, ViewPair{}, ToPixels(rect), ViewMode::kOrthographic, nearZ, farZ);
}

bool CRenderStateMachine::SetScreenView(const NormalisedRect& rect) {
  if (state_ != RenderMachineState::kTargetBound) return false;
  const PixelRect pixels = ToPixels(rect);
  // In 64 bits: corners far apart (an origin far out) have no 32-bit width; SetView refuses them.
  const ViewPair half{static_cast<float>(int64_t{pixels.right} - pixels.left) * 0.5f,
                      static_cast<float>(int64_t{pixels.bottom} - pixels.top) * 0.5f};
  return SetView(RigidTransform(), half, ViewPair{}, pixels, ViewMode::kScreen, 0.0f, 1.0f);
}

bool CRenderStateMachine::EndView() {
  if (state_ != RenderMachineState::kViewSet) return false;
  // Still in the view: what the hook draws lands in it.
  if (viewEndHook_ != nullptr) viewEndHook_();
  state_ = RenderMachineState::kTargetBound;
  return true;
}

bool CRenderStateMachine::CopyViewToLastFrame() {
  if (state_ != RenderMachineState::kTargetBound && state_ != RenderMachineState::kViewSet) return false;
  CRenderTargetSet* set = target_.set.Get();
  return set != nullptr && set->CopyToLastFrame(target_.origin);
}

bool CRenderStateMachine::BindViewTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags,
                                         const IntPair& origin, uint8_t /*extra*/) {
  if (state_ != RenderMachineState::kViewSet) return false;
  const BoundTargetRecord record = RecordOf(set, origin);
  // A refused bind keeps the record that was bound: EndTarget must still be able to resolve it,
  // or every later frame would be refused until the device ends.
  if (!BindTargetSet(record, layout, flags)) return false;
  target_ = record;
  return true;
}

bool CRenderStateMachine::BindViewTargetRect(CRenderTargetSet* set, const PixelRect& rect,
                                             const IntPair& origin) {
  if (state_ != RenderMachineState::kViewSet) return false;
  const BoundTargetRecord record = RecordOf(set, origin);
  // The set's colour layout, without a clear: post effects draw over what is there.
  if (!BindTargetSetRect(record, 0, rect, 0)) return false;
  target_ = record;
  return true;
}

bool CRenderStateMachine::BindViewTargetRecord(const BoundTargetRecord& record, int32_t layout,
                                               uint32_t flags, uint8_t /*extra*/) {
  if (state_ != RenderMachineState::kViewSet) return false;
  if (!BindTargetSet(record, layout, flags)) return false;
  target_ = record;
  return true;
}

bool CRenderStateMachine::ResolveViewTarget(uint32_t flags) {
  if (state_ != RenderMachineState::kViewSet) return false;
  return ResolveTargetSet(target_, flags);
}

bool CRenderStateMachine::ForgetViewTargetBinding(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/) {
  if (state_ != RenderMachineState::kViewSet) return false;
  return ForgetTargetSetBinding(target_);
}

PixelRect CRenderStateMachine::ToPixels(const NormalisedRect& rect) const {
  const IntPair origin = GetTargetViewportOrigin(target_);
  PixelRect pixels;
  pixels.left = AddSaturated(FractionToPixels(rect.left, target_.width), origin.x);
  pixels.right = AddSaturated(FractionToPixels(rect.right, target_.width), origin.x);
  pixels.top = AddSaturated(FractionToPixels(rect.top, target_.height), origin.y);
  pixels.bottom = AddSaturated(FractionToPixels(rect.bottom, target_.height), origin.y);
  return pixels;
}

CRenderStateMachine& GetRenderStateMachine() {
  static CRenderStateMachine machine;
  return machine;
}

}  // namespace qv
