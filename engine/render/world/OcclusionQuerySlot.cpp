/*
 * Estimates visibility by dividing the sample counts of two occlusion queries. Flip selects the
 * pair to draw into, Begin and End bracket the two draws, ClearPending marks them finished, and
 * Update polls the pair that is not being drawn into. Making and releasing queries both go through
 * ClearState, so counts from before a device reset never reach the result.
 */
#include "engine/render/world/OcclusionQuerySlot.h"

#include "engine/render/device/RenderDevice.h"
#include "kits/device/Device.h"

namespace qv {

COcclusionQuerySlot::~COcclusionQuerySlot() { ReleaseQueries(); }

void COcclusionQuerySlot::ClearState() {
  result_.store(0.0f, std::memory_order_relaxed);
  pending_ = 0;
  issued_[0] = issued_[1] = 0;
  parity_ = 0;
}

void COcclusionQuerySlot::Reset(uint32_t index) {
  ReleaseQueries();
  index_ = index;
  CreateQueries();
}

devicekit::IQuery* COcclusionQuerySlot::MakeQuery() {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return nullptr;
  devicekit::IQuery* query = nullptr;
  if (devicekit::Failed(device->CreateQuery(devicekit::QueryType::Occlusion, &query))) return nullptr;
  return query;
}

bool COcclusionQuerySlot::CreateQueries() {
  ClearState();
  bool all = true;
  for (auto& pair : queries_) {
    for (devicekit::IQuery*& query : pair) {
      if (query == nullptr) query = MakeQuery();
      if (query == nullptr) all = false;
    }
  }
  return all;
}

void COcclusionQuerySlot::ReleaseQueries() {
  for (auto& pair : queries_) {
    for (devicekit::IQuery*& query : pair) {
      if (query != nullptr) query->Release();
      query = nullptr;
    }
  }
  ClearState();
}

bool COcclusionQuerySlot::HasQueries() const {
  for (const auto& pair : queries_) {
    for (const devicekit::IQuery* query : pair) {
      if (query == nullptr) return false;
    }
  }
  return true;
}

void COcclusionQuerySlot::Flip() {
  // From parity 0 the first Flip selects pair 1, so Update looks at pair 0, finds it not issued
  // and gives 0. The second Flip selects pair 0, and Update can then read pair 1.
  parity_ = 1 - parity_;
  pending_ = 1;
  issued_[parity_] = 1;
}

void COcclusionQuerySlot::Begin(uint32_t n) {
  if (n > 1) return;
  devicekit::IQuery*& query = queries_[parity_][n];
  if (query == nullptr) query = MakeQuery();
  if (query != nullptr) query->Issue(devicekit::issue::kBegin);
}

void COcclusionQuerySlot::End(uint32_t n) {
  if (n > 1) return;
  // Unlike Begin, this makes no missing query: one made here would have no begin to match its end.
  devicekit::IQuery* query = queries_[parity_][n];
  if (query != nullptr) query->Issue(devicekit::issue::kEnd);
}

void COcclusionQuerySlot::ClearPending() { pending_ = 0; }

void COcclusionQuerySlot::Update() {
  const uint32_t p = 1 - parity_;
  if (issued_[p] == 0) {
    result_.store(0.0f, std::memory_order_relaxed);
    return;
  }
  if (pending_ != 0) return;
  devicekit::IQuery* first = queries_[p][0];
  devicekit::IQuery* second = queries_[p][1];
  if (first == nullptr || second == nullptr) return;
  // Polled without a flush: a pair not ready yet is asked again next frame.
  uint32_t count0 = 0;
  uint32_t count1 = 0;
  const devicekit::HResult r0 = first->GetData(&count0, sizeof(count0), 0);
  const devicekit::HResult r1 = second->GetData(&count1, sizeof(count1), 0);
  // Leaves issued_[p] set and the old result in place, so the same pair can be polled again.
  if (r0 == devicekit::kFalse || r1 == devicekit::kFalse) return;
  if (devicekit::Failed(r0) || devicekit::Failed(r1)) {
    result_.store(0.0f, std::memory_order_relaxed);
  } else {
    // For example, 50 samples passed out of 200 give 0.25.
    result_.store(count1 == 0 ? 1.0f : static_cast<float>(count0) / static_cast<float>(count1),
                  std::memory_order_relaxed);
  }
  // The pair is used up: another Update without a new Flip finds nothing issued and sets the
  // result to 0.
  issued_[p] = 0;
}

}  // namespace qv
