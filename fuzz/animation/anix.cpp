// Property-track data ("anix") accepted from arbitrary bytes, then every plan it allows: for each
// clip, one request per track of its stream and of its second stream with every slot's property,
// executed at several times (forward and wrapped). Beyond never crashing or reading out of bounds:
// a plan's size is the bytes BuildPlan writes, and once the plans and the data are released the
// table is empty again.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/animation/engineanim/EngineAnimationImpl.h"
#include "engine/animation/engineanim/TrackEvaluators.h"
#include "engine/core/memory/EngineMemory.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr uint32_t kOutputSlots = 200;
constexpr uint32_t kOutputStride = 64;

// Requests for every slot of a stream's tracks (at most 256 tracks in all).
void AddRequests(const qv::AnixDataView& data, uint32_t streamOffset, std::vector<qv::TrackRequest>& tracks,
                 std::vector<qv::PropertyRequest>& properties) {
  const qv::AnixStreamView stream = data.Stream(streamOffset);
  uint32_t slot = 0;
  for (uint32_t t = 0; t < stream.trackCount && tracks.size() < 256; ++t) {
    const uint32_t count = stream.tracks[2 * t + 1];
    qv::TrackRequest track{data.TrackNameHash(stream.tracks[2 * t]), 0};
    for (uint32_t s = 0; s < count && track.propertyCount < 255; ++s, ++slot) {
      const auto offset = static_cast<uint32_t>(properties.size() % kOutputSlots * kOutputStride);
      properties.push_back({data.PropertyNameHash(stream.slotProperties[slot]), 0, offset});
      ++track.propertyCount;
    }
    tracks.push_back(track);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  qv::CEngineAnimationImpl impl;
  auto* block = static_cast<uint8_t*>(qv::MemAlloc(size == 0 ? 1 : size));
  if (size > 0) std::memcpy(block, data, size);
  qv::CAnimationData* entry = impl.Table().Accept(block, static_cast<uint32_t>(size));
  if (entry == nullptr) {
    Check(impl.Table().EntryCount() == 0);
    return 0;
  }
  const qv::AnixDataView view = entry->View();
  const uint32_t id = entry->Id();
  std::vector<uint8_t> planBytes(1 << 16);
  std::vector<uint8_t> output(kOutputSlots * kOutputStride + 64);
  const uint32_t clips = view.ClipCount() < 64 ? view.ClipCount() : 64;
  for (uint32_t c = 0; c < clips; ++c) {
    std::vector<qv::TrackRequest> tracks;
    std::vector<qv::PropertyRequest> properties;
    const uint32_t stream = view.ClipStreamOffset(c);
    AddRequests(view, stream, tracks, properties);
    if (view.SecondStreamOffset(stream) != stream) AddRequests(view, view.SecondStreamOffset(stream), tracks, properties);
    const uint32_t clipId = view.ClipId(c);
    const uint32_t planSize =
        impl.GetPlanSize(id, clipId, static_cast<uint32_t>(tracks.size()), tracks.data(), properties.data());
    qv::PlanBlockAllocator allocator{planBytes.data(), static_cast<uint32_t>(planBytes.size()), 0};
    qv::TrackEvaluationPlan* plan = impl.BuildPlan(id, clipId, static_cast<uint32_t>(tracks.size()), tracks.data(),
                                                   properties.data(), &allocator);
    if (planSize == 0 || planSize > planBytes.size()) {
      Check(plan == nullptr);
      continue;
    }
    Check(plan != nullptr && allocator.used == planSize && plan->planSize == planSize);
    uint32_t start = 0;
    uint32_t end = 0;
    impl.GetClipRange(*plan, &start, &end);
    const uint32_t times[] = {0, start, start + (end - start) / 2, end, end + 1000, 0xFFFFFFFFu};
    for (uint32_t previous : times) {
      for (uint32_t current : {start, end, (start + end) / 3}) {
        impl.EvaluateRange(plan, previous, current, nullptr, output.data());
      }
    }
    impl.ReleasePlan(plan);
  }
  impl.Table().ReleaseAccepted(entry, entry->Generation());
  Check(impl.Table().EntryCount() == 0);
  return 0;
}
