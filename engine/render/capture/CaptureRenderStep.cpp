/*
 * Draws captures through the process's render state machine and copies the result from the device
 * into caller memory. A target is created once with a system-memory surface of the same size, and
 * each read-back goes from the target to that surface and from there, row by row, to the caller. A
 * frame, a target and a view are opened in that order and closed in reverse, with the state
 * machine holding the current state. A separate function reads back a target that no step owns,
 * using a surface made for that one call.
 */
#include "engine/render/capture/CaptureRenderStep.h"

#include <cstring>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/states/TargetClears.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "kits/device/Device.h"

namespace qv {

namespace {

constexpr uint32_t kClearAll =
    devicekit::clear::kTarget | devicekit::clear::kZBuffer | devicekit::clear::kStencil;
// The colour layout: the set's colour target with its depth surface.
constexpr int32_t kColourLayout = 0;

// Copies rows of a locked A8R8G8B8 rectangle, top row first.
void CopyRows(const devicekit::LockedRect& locked, uint32_t width, uint32_t height, uint8_t* pixels,
              uint32_t rowBytes) {
  // Source rows lie a pitch apart, which may be more than the pixels need. At width 100, 400 bytes
  // are copied per row; with a pitch of 512, row 2 starts at byte 1024. Padding in the caller's
  // rows is left untouched.
  const auto* source = static_cast<const uint8_t*>(locked.bits);
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(pixels + size_t{row} * rowBytes, source + static_cast<ptrdiff_t>(row) * locked.pitch,
                size_t{width} * 4);
  }
}

// GetRenderTargetData into `destination` (a system-memory surface of the target's size), then the
// rows out of it.
bool CopyTargetThroughSurface(devicekit::IDevice& device, devicekit::ISurface* target,
                              devicekit::ISurface* destination, uint32_t width, uint32_t height,
                              uint8_t* pixels, uint32_t rowBytes) {
  // The device copies only into a system-memory surface that matches the target in size and
  // format, so a target of another format fails here.
  if (device.GetRenderTargetData(target, destination) != devicekit::kOk) return false;
  devicekit::LockedRect locked;
  if (destination->LockRect(&locked, nullptr, devicekit::lock::kReadOnly) != devicekit::kOk) return false;
  // The signed compare also refuses a negative pitch, and a pitch shorter than a row would make
  // the copy read into the next one.
  const bool usable = locked.bits != nullptr && locked.pitch >= static_cast<int32_t>(width * 4);
  if (usable) CopyRows(locked, width, height, pixels, rowBytes);
  // Once the lock has succeeded the surface is unlocked whether or not the rows were usable,
  // because the step uses the same surface again.
  destination->UnlockRect();
  return usable;
}

}  // namespace

CaptureView MakeFaceView(const RigidTransform& camera, uint32_t edge, float nearZ, float farZ) {
  CaptureView view;
  view.camera = camera;
  view.size = ViewPair{1.0f, 1.0f};
  // The rectangle covers the whole square, so a face fills its target to the edge.
  view.rect = PixelRect{0, 0, static_cast<int32_t>(edge), static_cast<int32_t>(edge)};
  view.mode = ViewMode::kPerspective;
  view.nearZ = nearZ;
  view.farZ = farZ;
  return view;
}

// The state is read again before each test, so a step that closes its view falls through to the
// target and then the frame. If one end fails, the state stays put, the later tests do not match
// and the answer is false. With nothing open it calls no end function and answers true.
bool CloseCaptureBrackets(ICaptureRenderStep& step) {
  if (step.GetState() == RenderMachineState::kViewSet) step.EndView();
  if (step.GetState() == RenderMachineState::kTargetBound) step.EndTarget();
  if (step.GetState() == RenderMachineState::kInFrame) step.EndFrame();
  return step.GetState() == RenderMachineState::kDeviceReady;
}

bool ReadBackTargetSurface(devicekit::ISurface* target, uint32_t width, uint32_t height, uint8_t* pixels,
                           uint32_t rowBytes) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  // Rows may be further apart than width * 4 bytes but not closer, or each would overwrite the end
  // of the one before.
  if (device == nullptr || target == nullptr || pixels == nullptr || rowBytes < width * 4) return false;
  devicekit::ISurface* destination = nullptr;
  if (device->CreateOffscreenPlainSurface(width, height, devicekit::Format::A8R8G8B8,
                                          devicekit::Pool::SystemMem, &destination) != devicekit::kOk ||
      destination == nullptr) {
    return false;
  }
  const bool copied = CopyTargetThroughSurface(*device, target, destination, width, height, pixels, rowBytes);
  // Released whether or not the copy worked, since the surface serves this call only.
  destination->Release();
  return copied;
}

CDeviceCaptureRenderStep::~CDeviceCaptureRenderStep() { ReleaseTarget(); }

RenderMachineState CDeviceCaptureRenderStep::GetState() const { return GetRenderStateMachine().GetState(); }

bool CDeviceCaptureRenderStep::CreateTarget(uint32_t width, uint32_t height, uint32_t flags) {
  // The old target goes first, so the step never holds two sets at once.
  ReleaseTarget();
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return false;
  if (!CreateRenderTargetSet(width, height, flags, devicekit::Format::A8R8G8B8, set_)) return false;
  if (device->CreateOffscreenPlainSurface(width, height, devicekit::Format::A8R8G8B8,
                                          devicekit::Pool::SystemMem, &readback_) != devicekit::kOk ||
      readback_ == nullptr) {
    // Set to null so that ReleaseTarget does not release a surface after a failed creation; it
    // then gives back the set made just before.
    readback_ = nullptr;
    ReleaseTarget();
    return false;
  }
  // The size is recorded only when both the set and the surface exist; ReadBack takes its row
  // length and row count from it.
  width_ = width;
  height_ = height;
  return true;
}

// Each pointer is nulled after its release, so calling this again, as the destructor may after an
// explicit release, does nothing.
void CDeviceCaptureRenderStep::ReleaseTarget() {
  if (readback_ != nullptr) readback_->Release();
  readback_ = nullptr;
  if (set_ != nullptr) set_->Release();
  set_ = nullptr;
  width_ = height_ = 0;
}

bool CDeviceCaptureRenderStep::BeginFrame(double seconds) {
  return GetRenderStateMachine().BeginFrame(seconds);
}

bool CDeviceCaptureRenderStep::EndFrame() { return GetRenderStateMachine().EndFrame(); }

bool CDeviceCaptureRenderStep::BindTarget() {
  if (set_ == nullptr) return false;
  // Binding clears colour, depth and stencil in the same call, so a frame starts without the
  // contents of the last one.
  return GetRenderStateMachine().SetTarget(set_, kColourLayout, kClearAll, IntPair{}, 0);
}

bool CDeviceCaptureRenderStep::EndTarget() { return GetRenderStateMachine().EndTarget(0); }

bool CDeviceCaptureRenderStep::SetView(const CaptureView& view) {
  return GetRenderStateMachine().SetView(view.camera, view.size, view.offset, view.rect, view.mode,
                                         view.nearZ, view.farZ);
}

bool CDeviceCaptureRenderStep::ClearView(uint32_t colour) {
  // The state is tested here because ClearTarget is called directly and not through the state
  // machine.
  if (set_ == nullptr || GetState() != RenderMachineState::kViewSet) return false;
  return ClearTarget(kClearAll, colour, *set_, nullptr);
}

bool CDeviceCaptureRenderStep::DrawScene(const RenderSceneParams& params) {
  return RenderSceneView(nullptr, 0, nullptr, params);
}

bool CDeviceCaptureRenderStep::EndView() { return GetRenderStateMachine().EndView(); }

bool CDeviceCaptureRenderStep::ReadBack(uint8_t* pixels, uint32_t rowBytes) {
  const RenderMachineState state = GetState();
  // An open view is refused, so callers end the view first; the target and the frame may still be
  // open.
  if (state != RenderMachineState::kDeviceReady && state != RenderMachineState::kInFrame &&
      state != RenderMachineState::kTargetBound) {
    return false;
  }
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  // The row length is checked against the created width: a target 640 pixels wide needs at least
  // 2560 bytes per row.
  if (set_ == nullptr || readback_ == nullptr || device == nullptr || pixels == nullptr ||
      rowBytes < width_ * 4) {
    return false;
  }
  devicekit::ISurface* colour = set_->GetColorSurface();
  if (colour == nullptr) return false;
  const bool copied = CopyTargetThroughSurface(*device, colour, readback_, width_, height_, pixels, rowBytes);
  // The set hands out its colour surface with a reference, which is given back here on success and
  // failure alike.
  colour->Release();
  return copied;
}

}  // namespace qv
