// The loader thread registers a database's types while the main thread queries and looks types
// up: run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "engine/core/string/NameHash.h"
#include "tests/world/volume/VolumeTestSupport.h"

namespace qv::test {
namespace {

TEST(VolumeTypeRace, LoaderRegistrationAgainstMainThreadQueries) {
  ScopedMgr s;
  s.mgr.RegisterVolumeType("Main");
  const uint32_t main = ComputeNameHash("Main", 0);
  std::vector<VolumeBrush*> brushes;
  for (int i = 0; i < 50; ++i) brushes.push_back(MakeBox(s.mgr, main, {100, 100, 100}, At({i * 50.0f, 0, 0})));

  constexpr uint32_t kBatches = 200;
  constexpr uint32_t kPerBatch = 8;
  std::atomic<bool> done{false};
  std::thread loader([&] {
    VolumeTypeRecord records[kPerBatch];
    for (uint32_t batch = 0; batch < kBatches; ++batch) {
      for (uint32_t i = 0; i < kPerBatch; ++i) {
        records[i] = VolumeTypeRecord{};
        records[i].id = 1000 + batch * kPerBatch + i;
        records[i].flags = 0x2 | ((i % 2) << 2);  // client side, shared or own grid
      }
      s.mgr.AddVolumeTypesFiltered(records, kPerBatch);
    }
    done.store(true, std::memory_order_release);
  });

  uint32_t rounds = 0;
  while (!done.load(std::memory_order_acquire) || rounds < 100) {
    EXPECT_EQ(QueryOnce(s.mgr, main, VolumeQueryShape::MakePoint({1010, 0, 0})).size(), 2u);
    // Types the loader may or may not have added yet: either answer is fine, no race is.
    const uint32_t probe = 1000 + rounds % (kBatches * kPerBatch);
    QueryOnce(s.mgr, probe, VolumeQueryShape::MakeBox({-5000, -5000, -5000}, {5000, 5000, 5000}));
    s.mgr.GetVolumeTypeIndex(probe);
    s.mgr.GetVolumeTypeCount();
    // What the lookups answer is read after the lock is gone, while the loader keeps inserting.
    const char* name = s.mgr.GetVolumeTypeName(probe);
    EXPECT_LT(std::strlen(name), kTypeNameLength);
    uint32_t colour = 0;
    s.mgr.GetVolumeTypeColor(&colour, probe);
    if (const VolumeType* type = s.mgr.GetVolumeTypeAt(rounds % s.mgr.GetVolumeTypeCount())) {
      EXPECT_EQ(s.mgr.GetVolumeTypeIndex(type->id), static_cast<int32_t>(type->index));
      EXPECT_LT(std::strlen(type->name), kTypeNameLength);
    }
    // Brushes of a loader type enter and leave its grid (shared or own) as it is being made.
    if (VolumeBrush* brush = MakeBox(s.mgr, probe, {10, 10, 10}, At({rounds * 1.0f, 0, 0}))) {
      s.mgr.SetBrushTransform(brush, At({-100, 0, rounds * 1.0f}));
      brush->Release();
    }
    ++rounds;
  }
  loader.join();
  EXPECT_EQ(s.mgr.GetVolumeTypeCount(), 1 + kBatches * kPerBatch);
  EXPECT_EQ(s.mgr.GetVolumeTypeIndex(1000 + kBatches * kPerBatch - 1), static_cast<int32_t>(kBatches * kPerBatch));
  for (VolumeBrush* brush : brushes) brush->Release();
}

}  // namespace
}  // namespace qv::test
