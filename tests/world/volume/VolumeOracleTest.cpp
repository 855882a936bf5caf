// The grid against a brute-force scan: 10,000 brushes of mixed sizes, some oversized, some across
// the grid's period boundaries, some turned and scaled, some disabled; random queries of every kind,
// some spanning 128 cells or more. Both sides use the same exact test, so any difference is a
// candidate the grid lost (or invented).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/string/NameHash.h"
#include "tests/world/volume/VolumeTestSupport.h"

namespace qv::test {
namespace {

constexpr int kTypes = 40;
constexpr int kBrushes = 10000;
constexpr float kPeriod = kGridCells * kVolumeGridCellSize;

struct Oracle {
  ScopedMgr s;
  std::vector<uint32_t> typeIds;
  std::vector<VolumeBrush*> brushes;
  std::mt19937 rng{20240611};

  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

  Oracle() {
    // Half the types on the manager's shared grid, half on grids of their own.
    std::vector<VolumeTypeListEntry> list(kTypes);
    for (int t = 0; t < kTypes; ++t) {
      const std::string name = "Type" + std::to_string(t);
      list[t].id = ComputeNameHash(name.c_str(), 0);
      list[t].gridMode = t % 2 == 0 ? kVolumeGridShared : kVolumeGridOwn;
      typeIds.push_back(list[t].id);
    }
    s.mgr.AddVolumeTypes(list.data(), kTypes);
    for (int i = 0; i < kBrushes; ++i) {
      const uint32_t typeId = typeIds[rng() % kTypes];
      const int kind = static_cast<int>(rng() % 20);
      Vec3 size{Uniform(20, 1500), Uniform(20, 1500), Uniform(20, 1500)};
      Vec3 position{Uniform(-400000, 400000), Uniform(-2000, 2000), Uniform(-400000, 400000)};
      float scale = 1.0f;
      Quaternion rotation;
      if (kind == 0) size.x = Uniform(64, 90) * kVolumeGridCellSize;           // oversized on x
      if (kind == 1) size.z = Uniform(64, 90) * kVolumeGridCellSize;           // oversized on z
      if (kind == 2) size = {Uniform(2, 6) * kVolumeGridCellSize, 500, Uniform(2, 6) * kVolumeGridCellSize};
      if (kind == 3) position.x = kPeriod * static_cast<float>(static_cast<int>(rng() % 5) - 2) + Uniform(-800, 800);
      if (kind == 4) position.z = kPeriod * static_cast<float>(static_cast<int>(rng() % 5) - 2) + Uniform(-800, 800);
      if (kind == 5) position.x = Uniform(-1500, 1500);  // around the double-wide cell at 0
      if (kind >= 6 && kind <= 11) rotation = RandomRotation(rng);
      if (kind == 12) scale = Uniform(0.5f, 3.0f);
      VolumeBrush* brush = MakeBox(s.mgr, typeId, size, At(position, scale, rotation), rng() % 2 == 0);
      EXPECT_NE(brush, nullptr);
      if (kind == 13) {
        brush->AddRef();
        s.mgr.SetBrushEnabled(brush, false);
      }
      brushes.push_back(brush);
    }
  }
  ~Oracle() {
    for (VolumeBrush* brush : brushes) brush->Release();
  }

  VolumeQueryShape RandomQuery() {
    const int size = static_cast<int>(rng() % 10);
    float reach = size < 5 ? Uniform(0, 3000) : size < 8 ? Uniform(3000, 40000) : Uniform(66000, 140000);
    Vec3 centre{Uniform(-420000, 420000), Uniform(-3000, 3000), Uniform(-420000, 420000)};
    if (rng() % 4 == 0) centre.x = kPeriod * static_cast<float>(static_cast<int>(rng() % 5) - 2) + Uniform(-2000, 2000);
    switch (rng() % 4) {
      case 0:
        return VolumeQueryShape::MakePoint(centre);
      case 1: {
        const Vec3 half{reach, Uniform(0, 3000), Uniform(0, reach)};
        return VolumeQueryShape::MakeBox(centre - half, centre + half);
      }
      case 2:
        return VolumeQueryShape::MakeSphere(centre, reach);
      default:
        return VolumeQueryShape::MakeCylinder(centre, reach, Uniform(0, 3000));
    }
  }

  std::set<VolumeBrush*> BruteForce(uint32_t typeId, const VolumeQueryShape& shape) {
    std::set<VolumeBrush*> found;
    for (uint32_t i = 0; i < s.mgr.GetBrushRecordCount(); ++i) {
      const BrushRecord* record = s.mgr.GetBrushRecord(static_cast<int32_t>(i));
      VolumeBrush* brush = record->brush;
      if (brush->GetTypeId() == typeId && brush->IsEnabled() && TestBrushRecord(*record, shape)) found.insert(brush);
    }
    return found;
  }

  // The most keys any query of a type can gather on an axis: every matching key of every cell.
  uint32_t MostKeys(uint32_t typeId, bool columns) {
    CVolumeGrid* grid = s.mgr.GetTypeGrid(typeId);
    const uint32_t typeKey = static_cast<uint32_t>(s.mgr.GetVolumeTypeIndex(typeId)) << 16;
    uint32_t total = 0;
    for (uint32_t c = 0; c < kGridCells; ++c) {
      const SortedKeyArray& keys = columns ? grid->Column(c) : grid->Row(c);
      for (uint32_t key : keys) total += (key & 0xFFFF0000u) == typeKey ? 1 : 0;
    }
    for (uint32_t key : grid->Oversized()) total += (key & 0xFFFF0000u) == typeKey ? 1 : 0;
    return total;
  }
};

TEST(VolumeGridOracle, QueriesOfEveryKindMatchABruteForceScan) {
  Oracle oracle;
  // Below the 2048-candidate cap for any query, so the grid may not drop anything.
  for (uint32_t typeId : oracle.typeIds) {
    ASSERT_LT(oracle.MostKeys(typeId, true), kMaxQueryCandidates);
    ASSERT_LT(oracle.MostKeys(typeId, false), kMaxQueryCandidates);
  }
  uint32_t nonEmpty = 0;
  uint32_t wide = 0;
  VolumeQuery* query = nullptr;
  oracle.s.mgr.CreateQuery(&query, oracle.typeIds[0], VolumeQueryShape::MakePoint({}), 0);
  for (int q = 0; q < 3000; ++q) {
    const uint32_t typeId = oracle.typeIds[oracle.rng() % kTypes];
    const VolumeQueryShape shape = oracle.RandomQuery();
    VolumeQuery* run = nullptr;
    oracle.s.mgr.CreateQuery(&run, typeId, shape, 0);
    const std::set<VolumeBrush*> expected = oracle.BruteForce(typeId, shape);
    ASSERT_EQ(Reported(*run), expected) << "query " << q << " kind " << static_cast<int>(shape.kind) << " from "
                                        << shape.boundsMin.x << "," << shape.boundsMin.z << " to "
                                        << shape.boundsMax.x << "," << shape.boundsMax.z;
    ASSERT_EQ(run->GetResultCount(), expected.size());
    nonEmpty += expected.empty() ? 0 : 1;
    wide += shape.boundsMax.x - shape.boundsMin.x >= kPeriod ? 1 : 0;
    run->Release();
  }
  query->Release();
  // The queries exercised something.
  EXPECT_GT(nonEmpty, 300u);
  EXPECT_GT(wide, 100u);
}

}  // namespace
}  // namespace qv::test
