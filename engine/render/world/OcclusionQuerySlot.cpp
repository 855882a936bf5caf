#include "engine/render/world/OcclusionQuerySlot.h"

#include "engine/render/device/RenderDevice.h"
#include "kits/device/Device.h"

namespace qv {

COcclusionQuerySlot::~COcclusionQuerySlot() { ReleaseQueries(); }

void COcclusionQuerySlot::Reset(uint32_t index) {
  ReleaseQueries();
  index_ = index;
  result_ = 1.0f;
  CreateQueries();
}

bool COcclusionQuerySlot::CreateQueries() {
  if (query_ != nullptr) return true;
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return false;
  devicekit::IQuery* query = nullptr;
  if (devicekit::Failed(device->CreateQuery(devicekit::QueryType::Occlusion, &query)) || query == nullptr) {
    return false;
  }
  query_ = query;
  return true;
}

void COcclusionQuerySlot::ReleaseQueries() {
  if (query_ == nullptr) return;
  query_->Release();
  query_ = nullptr;
}

void COcclusionQuerySlot::Update() {}

}  // namespace qv
