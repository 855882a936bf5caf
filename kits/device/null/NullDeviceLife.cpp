// The null device's life: creation, loss, Reset, Present, scenes, the swap surfaces and gamma.
#include <cstring>

#include "kits/device/core/CpuCopy.h"
#include "kits/device/core/LockRules.h"
#include "kits/device/null/NullDeviceObject.h"

namespace devicekit::null {

namespace {

constexpr uint32_t kLockableBackBuffer = 0x1;

GammaRamp IdentityRamp() {
  GammaRamp ramp;
  for (uint32_t i = 0; i < 256; ++i) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit entry, so 0 stays 0, 128
    // becomes 32896 (0x8080) and 255 becomes 65535, the full range.
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(i * 257);
  }
  return ramp;
}

}  // namespace

NullDevice::NullDevice(std::shared_ptr<NullControlState> control, const NullAdapter& adapter,
                       uint32_t adapterIndex, uint32_t behaviorFlags)
    : shared_(std::make_shared<NullDeviceShared>(std::move(control))),
      adapterIndex_(adapterIndex),
      behaviorFlags_(behaviorFlags),
      createdAdapter_(adapter),
      gamma_(IdentityRamp()) {
  softwareVertexProcessing_ = (behaviorFlags & create::kSoftwareVertexProcessing) != 0;
  // The control keeps only a weak pointer and this call replaces the previous one, so LoseDevice
  // and CountResetBlockers act on the device registered last.
  shared_->control->SetCurrentDevice(shared_);
}

// Has to succeed before Present or GetBackBuffer is called, since both rely on the back buffer
// made here.
HResult NullDevice::Start(const PresentParameters& parameters) {
  std::lock_guard<std::mutex> guard(mutex_);
  return MakeSwapSurfaces(parameters);
}

NullDevice::~NullDevice() = default;

void NullDevice::OnFinalRelease() {
  {
    // The lock lives in its own scope because mutex_ is a member: it must be released before
    // delete this destroys it.
    std::lock_guard<std::mutex> guard(mutex_);
    state_.ClearBindings();
    DropSwapSurfaces();
  }
  delete this;
}

NullObjectSetup NullDevice::Setup(std::optional<ResetBlockerKind> blocker) const {
  return NullObjectSetup{shared_, blocker, true, 1, 0};
}

NullAdapter NullDevice::CurrentAdapter() {
  // The adapter is returned by value, so the caller's copy stays as it was read even if the script
  // changes afterwards.
  return Control().ReadScript([this](const NullScript& script) {
    return adapterIndex_ < script.adapters.size() ? script.adapters[adapterIndex_] : createdAdapter_;
  });
}

NullSurface* NullDevice::OwnSurface(ISurface* surface) const { return Own<NullSurface>(surface); }

NullTextureParts* NullDevice::OwnTexture(IBaseTexture* texture) const {
  auto* parts = dynamic_cast<NullTextureParts*>(texture);
  return parts != nullptr && parts->TextureOwner() == shared_ ? parts : nullptr;
}

void NullDevice::DropSwapSurfaces() {
  // Walks the addresses of the two members so that each can be set to null. A null entry is
  // skipped, which covers a device without an automatic depth surface and one whose surfaces were
  // not made yet.
  for (NullPlainSurface** surface : {&backBuffer_, &autoDepth_}) {
    if (*surface == nullptr) continue;
    // A surface the caller still holds outlives the device as an object of its own.
    (*surface)->StartCounting();
    (*surface)->ReleaseInternalRef();
    *surface = nullptr;
  }
}

HResult NullDevice::MakeSwapSurfaces(const PresentParameters& parameters) {
  // The state record lets go of its bindings before the device gives up its own references, so the
  // old surfaces are not kept by a binding.
  state_.ClearBindings();
  DropSwapSurfaces();
  // The device's own surfaces: only references the caller takes keep Reset from succeeding.
  const NullObjectSetup own{shared_, ResetBlockerKind::SurfaceReference, false, 0, 1};
  auto memory = std::make_unique<TextureMemory>();
  HResult result = memory->Init(TextureShape::Plain, parameters.backBufferFormat, parameters.backBufferWidth,
                                parameters.backBufferHeight, 1, 1);
  if (Failed(result)) return result;
  backBuffer_ = new NullPlainSurface(own, SurfaceKind::BackBuffer, Pool::Default, usage::kRenderTarget,
                                     (parameters.flags & kLockableBackBuffer) != 0, std::move(memory));
  if (parameters.enableAutoDepthStencil != 0) {
    memory = std::make_unique<TextureMemory>();
    result = memory->Init(TextureShape::Plain, parameters.autoDepthStencilFormat, parameters.backBufferWidth,
                          parameters.backBufferHeight, 1, 1);
    if (Failed(result)) return result;
    autoDepth_ =
        new NullPlainSurface(own, SurfaceKind::DepthStencil, Pool::Default, usage::kDepthStencil,
                             IsLockableDepthFormat(parameters.autoDepthStencilFormat), std::move(memory));
  }
  parameters_ = parameters;
  // The bindings below have to follow PowerOn, which puts the record in its starting state.
  state_.PowerOn(parameters.enableAutoDepthStencil != 0, parameters.backBufferWidth,
                 parameters.backBufferHeight);
  state_.renderTargets[0].Set(backBuffer_);
  if (autoDepth_ != nullptr) state_.depthStencil.Set(autoDepth_);
  frontWidth_ = parameters.backBufferWidth;
  frontHeight_ = parameters.backBufferHeight;
  // The cast widens the product before it is formed, so it does not wrap at 32 bits where size_t
  // is larger. The image is all zero until a Present copies into it.
  frontBuffer_.assign(static_cast<size_t>(frontWidth_) * frontHeight_, 0);
  // A Reset in the middle of a scene ends that scene, so an EndScene after it fails.
  inScene_ = false;
  return kOk;
}

HResult NullDevice::TestCooperativeLevel() {
  // Poll has a side effect: each call uses up one scripted lost poll. With lostPolls 2, the first
  // two calls after a loss answer kErrDeviceLost and the third kErrDeviceNotReset.
  const DeviceLife life = shared_->Poll();
  const HResult result =
      life == DeviceLife::Ok ? kOk : (life == DeviceLife::Lost ? kErrDeviceLost : kErrDeviceNotReset);
  Control().Log(CallKind::TestCooperativeLevel, Self(), {static_cast<uint32_t>(result)});
  return result;
}

HResult NullDevice::Reset(PresentParameters& parameters) {
  std::lock_guard<std::mutex> guard(mutex_);
  HResult result = kOk;
  // Resolving works on a copy, so the caller's parameters change only when the Reset succeeds.
  PresentParameters resolved = parameters;
  const bool refused = Control().ReadScript([](const NullScript& script) { return script.refuseReset; });
  // Life does not count polls down, so repeating Reset alone never ends the Lost state;
  // TestCooperativeLevel has to be called until it answers kErrDeviceNotReset. The scripted
  // refusal is tested last, so it shows only when the parameters and the blockers would have let
  // the Reset through.
  if (shared_->Life() == DeviceLife::Lost) {
    result = kErrDeviceLost;  // not resettable yet
  } else if (Failed(ResolvePresentParameters(CurrentAdapter(), nullptr, &resolved)) ||
             shared_->blockers.Total() > 0) {
    result = kErrInvalidCall;
  } else if (refused) {
    result = kErrDeviceLost;
  } else {
    result = MakeSwapSurfaces(resolved);
  }
  if (Succeeded(result)) {
    parameters = resolved;
    shared_->SetLife(DeviceLife::Ok);
  } else if (shared_->Life() == DeviceLife::Ok) {
    // A failed Reset leaves the device waiting for a successful one.
    shared_->SetLife(DeviceLife::NotReset);
  }
  Control().Log(CallKind::Reset, Self(), {static_cast<uint32_t>(result)});
  return result;
}

HResult NullDevice::Present() {
  std::lock_guard<std::mutex> guard(mutex_);
  HResult result = kOk;
  // Counted before the life check, so presents on a lost device also move the count towards
  // lostAtPresent. If the chosen call comes while the device is already lost, the first branch
  // wins and no new loss starts.
  const bool loseNow = Control().CountPresentCall();
  if (shared_->Life() != DeviceLife::Ok) {
    // Lost and NotReset give the same answer here; TestCooperativeLevel tells them apart.
    result = kErrDeviceLost;
  } else if (loseNow) {
    // The script is read before Lose is entered, so lifeMutex_ is not held during the read.
    shared_->Lose(Control().ReadScript([](const NullScript& script) { return script.lostPolls; }));
    result = kErrDeviceLost;
  } else {
    // Keep the image as a front buffer would show it (A8R8G8B8, opaque for an X format).
    SurfaceRegion front{reinterpret_cast<uint8_t*>(frontBuffer_.data()), frontWidth_ * 4, frontWidth_,
                        frontHeight_, Format::A8R8G8B8};
    // A format that cannot be converted leaves the previous front image in place; the present
    // still succeeds and is counted.
    if (CanStretchFormats(backBuffer_->GetFormat(), Format::A8R8G8B8)) {
      CpuStretchRect(backBuffer_->Region(), nullptr, front, nullptr, TextureFilter::None);
      if (backBuffer_->GetFormat() == Format::X8R8G8B8) {
        // The unused byte of an X pixel may hold anything, so it is forced to full alpha:
        // 0x00336699 becomes 0xFF336699.
        for (uint32_t& pixel : frontBuffer_) pixel |= 0xFF000000u;
      }
    }
    Control().CountPresented();
  }
  Control().Log(CallKind::Present, Self(), {static_cast<uint32_t>(result)});
  return result;
}

HResult NullDevice::GetDeviceCaps(DeviceCaps* caps) {
  if (caps == nullptr) return kErrInvalidCall;
  if (Control().ReadScript([](const NullScript& script) { return script.refuseDeviceCaps; })) {
    return kErrNotAvailable;
  }
  *caps = CurrentAdapter().caps;
  // The ordinal and type come from this device and overwrite whatever the scripted caps hold.
  caps->adapterOrdinal = adapterIndex_;
  caps->deviceType = DeviceType::Hal;
  return kOk;
}

uint32_t NullDevice::GetAvailableTextureMem() {
  return Control().ReadScript([](const NullScript& script) { return script.availableTextureMem; });
}

HResult NullDevice::EvictManagedResources() {
  Control().Log(CallKind::EvictManagedResources, Self(), {});
  return kOk;
}

HResult NullDevice::SetSoftwareVertexProcessing(bool software) {
  std::lock_guard<std::mutex> guard(mutex_);
  softwareVertexProcessing_ = software;
  Control().Log(CallKind::SetSoftwareVertexProcessing, Self(), {software ? 1u : 0u});
  return kOk;
}

bool NullDevice::GetSoftwareVertexProcessing() {
  std::lock_guard<std::mutex> guard(mutex_);
  return softwareVertexProcessing_;
}

HResult NullDevice::BeginScene() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Scenes do not nest: a second BeginScene before EndScene fails and is not logged.
  if (inScene_) return kErrInvalidCall;
  inScene_ = true;
  Control().Log(CallKind::BeginScene, Self(), {});
  return kOk;
}

HResult NullDevice::EndScene() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!inScene_) return kErrInvalidCall;
  inScene_ = false;
  Control().Log(CallKind::EndScene, Self(), {});
  return kOk;
}

HResult NullDevice::GetBackBuffer(ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  // The caller owns this reference and has to release it, as holding it keeps Reset from
  // succeeding.
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return kOk;
}

HResult NullDevice::GetFrontBufferData(ISurface* destination) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A null destination and a surface of another device both come back as null and are refused
  // below. The size must match exactly because the copy takes whole surfaces and does not scale.
  NullSurface* target = OwnSurface(destination);
  if (target == nullptr || target->GetPool() != Pool::SystemMem || target->GetFormat() != Format::A8R8G8B8 ||
      target->Width() != frontWidth_ || target->Height() != frontHeight_) {
    return kErrInvalidCall;
  }
  const SurfaceRegion front{reinterpret_cast<uint8_t*>(frontBuffer_.data()), frontWidth_ * 4, frontWidth_,
                            frontHeight_, Format::A8R8G8B8};
  const HResult result = CpuCopyRect(front, nullptr, target->Region(), nullptr);
  if (Succeeded(result)) target->MarkChanged();
  return result;
}

void NullDevice::SetGammaRamp(uint32_t flags, const GammaRamp& ramp) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The ramp is kept for GetGammaRamp only; Present does not apply it to the front image.
  gamma_ = ramp;
  Control().Log(CallKind::SetGammaRamp, Self(), {flags});
}

void NullDevice::GetGammaRamp(GammaRamp* ramp) {
  if (ramp == nullptr) return;
  std::lock_guard<std::mutex> guard(mutex_);
  *ramp = gamma_;
}

void NullDevice::BeginMarker(const char* name) {
  // Leaves before the name is copied into a string when logging is off. A null name is logged as
  // empty text.
  if (!Control().IsLogging()) return;
  Call call;
  call.kind = CallKind::BeginMarker;
  call.object = Self();
  call.text = name != nullptr ? name : "";
  Control().Log(std::move(call));
}

void NullDevice::EndMarker() { Control().Log(CallKind::EndMarker, Self(), {}); }

}  // namespace devicekit::null
