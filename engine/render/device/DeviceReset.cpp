// The render device around a reset: the reset itself with its wait for a lost device, and the
// release and rebuild of every device-memory resource of the renderer in their fixed orders.
#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/device/RenderDeviceClock.h"

namespace qv {

namespace {

constexpr uint32_t kLostPolls = 21;
constexpr uint32_t kLostPollSleepMs = 100;

void ReleaseList(DeviceResourceList list) {
  if (auto release = GetDeviceResourceHandlers(list).release) release();
}

void RestoreList(DeviceResourceList list) {
  // A list that could not rebuild everything has told why; the reset goes on without it.
  if (auto restore = GetDeviceResourceHandlers(list).restore) restore();
}

}  // namespace

// Tries the reset at once, and after a failure waits for the device to stop being lost before one
// last try. It uses device_ without a test, so a device must exist.
bool CRenderDevice::ResetWithRetry() {
  if (devicekit::Succeeded(device_->Reset(present_))) return true;
  const RenderDeviceClock clock = GetRenderDeviceClock();
  for (uint32_t poll = 0; poll < kLostPolls; ++poll) {
    clock.sleepMs(kLostPollSleepMs);
    // An answer other than "lost" ends the wait early. If all the polls say "lost", the last reset
    // is still tried.
    if (device_->TestCooperativeLevel() != devicekit::kErrDeviceLost) break;
  }
  return device_->Reset(present_) == devicekit::kOk;
}

void CRenderDevice::OnLostDevice() {
  ReleaseList(DeviceResourceList::kEffects);
  ReleaseList(DeviceResourceList::kTargetTextures);
  ReleaseList(DeviceResourceList::kMovies);
  ReleaseList(DeviceResourceList::kOcclusionQueries);
  if (device_ != nullptr) {
    // The device is told to let go of target 0 and the depth surface before the references held
    // here are dropped, so that neither stays bound into the reset.
    device_->SetRenderTarget(0, nullptr);
    device_->SetDepthStencilSurface(nullptr);
  }
  DropDefaultSurfaces();
  ReleaseList(DeviceResourceList::kDynamicBuffers);
  ReleaseEventQuery();
}

void CRenderDevice::OnResetDevice() {
  EvictManagedResources();
  // The lists are released a second time so that anything made since OnLostDevice is freed before
  // the handlers build its replacement.
  ReleaseList(DeviceResourceList::kTargetTextures);
  ReleaseList(DeviceResourceList::kEffects);
  ReleaseList(DeviceResourceList::kDynamicBuffers);
  ReleaseList(DeviceResourceList::kMovies);
  ReleaseList(DeviceResourceList::kOcclusionQueries);
  RestoreList(DeviceResourceList::kTargetTextures);
  RestoreList(DeviceResourceList::kEffects);
  RestoreList(DeviceResourceList::kDynamicBuffers);
  RestoreList(DeviceResourceList::kMovies);
  RestoreList(DeviceResourceList::kOcclusionQueries);
  // This records whatever target and depth surface are bound now as the defaults, so a restore
  // handler must not leave its own target bound.
  TakeDefaultSurfaces();
}

// Takes one reference to each bound surface, which DropDefaultSurfaces gives back. Dropping the
// old pair first keeps repeated calls from leaking references.
void CRenderDevice::TakeDefaultSurfaces() {
  DropDefaultSurfaces();
  if (device_ == nullptr) return;
  // A failed call leaves null here, which DropDefaultSurfaces skips; the other surface is still
  // taken.
  if (devicekit::Failed(device_->GetRenderTarget(0, &defaultBackBuffer_))) defaultBackBuffer_ = nullptr;
  if (devicekit::Failed(device_->GetDepthStencilSurface(&defaultDepthSurface_))) defaultDepthSurface_ = nullptr;
}

void CRenderDevice::DropDefaultSurfaces() {
  if (defaultBackBuffer_ != nullptr) defaultBackBuffer_->Release();
  if (defaultDepthSurface_ != nullptr) defaultDepthSurface_->Release();
  // Cleared so that a second drop releases nothing twice.
  defaultBackBuffer_ = nullptr;
  defaultDepthSurface_ = nullptr;
}

// Leaves a null pointer, so repeated calls are harmless.
void CRenderDevice::ReleaseEventQuery() {
  if (eventQuery_ != nullptr) eventQuery_->Release();
  eventQuery_ = nullptr;
}

}  // namespace qv
