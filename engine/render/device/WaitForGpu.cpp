#include "engine/render/device/RenderDevice.h"
#include "engine/render/device/RenderDeviceClock.h"

namespace qv {

namespace {

// Past this the wait gives up: a GPU that never answers must not stop the renderer.
constexpr uint32_t kGiveUpMs = 1000;

}  // namespace

void CRenderDevice::WaitForGpu() {
  if (device_ == nullptr || queryFailed_) return;
  if (eventQuery_ == nullptr) {
    devicekit::IQuery* query = nullptr;
    if (devicekit::Failed(device_->CreateQuery(devicekit::QueryType::Event, &query)) || query == nullptr) {
      queryFailed_ = true;
      return;
    }
    eventQuery_ = query;
  }
  const RenderDeviceClock clock = GetRenderDeviceClock();
  const uint32_t firstPoll = clock.milliseconds();
  for (;;) {
    uint32_t signalled = 0;
    const devicekit::HResult answer = eventQuery_->GetData(&signalled, sizeof signalled, devicekit::kGetDataFlush);
    if (devicekit::Failed(answer) || (answer == devicekit::kOk && signalled != 0)) break;
    if (clock.milliseconds() - firstPoll > kGiveUpMs) break;
    clock.sleepMs(0);
  }
  // The next present waits for this frame.
  eventQuery_->Issue(devicekit::issue::kEnd);
}

}  // namespace qv
