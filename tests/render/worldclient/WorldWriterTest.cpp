// The world writer on its own: the bytes of a small world read back by hand at their offsets, and
// the median tree's placement rule on generated and random worlds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "tools/worldbuild/WorldGenerators.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv::tools {
namespace {

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

float F32At(const std::vector<uint8_t>& bytes, size_t at) {
  const uint32_t bits = U32At(bytes, at);
  float f = 0;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST(WorldWriter, TwoRoomsLaidOutAtTheirOffsets) {
  const std::vector<uint8_t> bytes = WriteWorld(TwoRoomsAndDoor());
  ASSERT_GE(bytes.size(), 8u + 36u);
  EXPECT_EQ(0, std::memcmp(bytes.data(), "WDSC", 4));
  EXPECT_EQ(3u, U32At(bytes, 4));
  // Content counts: 2 contents, 2 items, 0 instances, 1 material, 1 mesh, 0 refs, 0 polygons.
  const uint32_t expectedContent[8] = {2, 2, 0, 1, 1, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expectedContent[i], U32At(bytes, 8 + 4 * i)) << "c" << i;
  const uint32_t stringBytes = U32At(bytes, 40);
  const std::string mesh = "worlds\\generated\\room.wldmsh";
  const std::string material = "materials\\generated\\wall.mat";
  ASSERT_EQ(mesh.size() + material.size() + 2, stringBytes);
  EXPECT_EQ(mesh, std::string(reinterpret_cast<const char*>(bytes.data() + 44)));
  size_t at = 44 + stringBytes;
  // The mesh record: one material, its name at 0, tag 0, the material's name after the mesh's.
  EXPECT_EQ(1u, U32At(bytes, at));
  EXPECT_EQ(0u, U32At(bytes, at + 4));
  EXPECT_EQ(mesh.size() + 1, U32At(bytes, at + 12));
  at += 16;
  // Two contents of one 32-byte item each.
  for (int room = 0; room < 2; ++room) {
    EXPECT_EQ(1u, U32At(bytes, at));
    EXPECT_EQ(0u, U32At(bytes, at + 12));
    EXPECT_EQ(room == 0 ? -10.0f : 0.0f, F32At(bytes, at + 16));
    at += 16 + 32;
  }
  // Section counts: 2 sections, 1 portal, 1 tree node (a leaf), 4 portal points, 2 listed
  // portals, 2 node entries and one pending-node entry.
  EXPECT_EQ(2u, U32At(bytes, at));
  EXPECT_EQ(2u, U32At(bytes, at + 4));
  EXPECT_EQ(1u, U32At(bytes, at + 8));
  EXPECT_EQ(1u, U32At(bytes, at + 12));
  EXPECT_EQ(0u, U32At(bytes, at + 16));
  EXPECT_EQ(4u, U32At(bytes, at + 20));
  EXPECT_EQ(0u, U32At(bytes, at + 24));
  EXPECT_EQ(2u, U32At(bytes, at + 28));
  EXPECT_EQ(0u, U32At(bytes, at + 32));
  EXPECT_EQ(1u, U32At(bytes, at + 36));
  at += 48;
  // The door: 4 points in the plane x = 0, normal +x, centre (0, 1.5, 0), radius sqrt(1 + 2.25).
  EXPECT_EQ(4u, U32At(bytes, at));
  EXPECT_FLOAT_EQ(1.0f, F32At(bytes, at + 4));
  EXPECT_FLOAT_EQ(0.0f, F32At(bytes, at + 16));
  EXPECT_FLOAT_EQ(1.5f, F32At(bytes, at + 24));
  EXPECT_FLOAT_EQ(std::sqrt(3.25f), F32At(bytes, at + 32));
  at += 36 + 4 * 12;
  // Two sections listing portal 0, each with its content; then the leaf holding both.
  for (uint32_t room = 0; room < 2; ++room) {
    EXPECT_EQ(1u, U32At(bytes, at + 32)) << room;
    EXPECT_EQ(room, U32At(bytes, at + 48));
    EXPECT_EQ(0u, U32At(bytes, at + 56));
    at += 60;
  }
  EXPECT_EQ(2u, U32At(bytes, at));
  EXPECT_EQ(3u, U32At(bytes, at + 4));
  EXPECT_EQ(kWorldNone, U32At(bytes, at + 12));
  EXPECT_EQ(kWorldNone, U32At(bytes, at + 16));
  EXPECT_EQ(at + 28, bytes.size());
}

// Every section sits in exactly one node; those under a node's lower child lie wholly at or
// below its split, those under the upper child wholly at or above it.
void ExpectSoundTree(const std::vector<WorldSection>& sections,
                     const std::vector<WorldTreeNodeLayout>& nodes) {
  std::multiset<uint32_t> placed;
  struct Bound {
    uint32_t axis;
    float split;
    bool lower;
  };
  std::vector<std::pair<uint32_t, std::vector<Bound>>> pending = {{0, {}}};
  std::set<uint32_t> visited;
  while (!pending.empty()) {
    auto [node, bounds] = pending.back();
    pending.pop_back();
    ASSERT_LT(node, nodes.size());
    ASSERT_TRUE(visited.insert(node).second);
    for (uint32_t s : nodes[node].sections) {
      placed.insert(s);
      for (const Bound& b : bounds) {
        const Vec3& lo = sections[s].boundsMin;
        const Vec3& hi = sections[s].boundsMax;
        const float low = b.axis == 0 ? lo.x : b.axis == 1 ? lo.y : lo.z;
        const float high = b.axis == 0 ? hi.x : b.axis == 1 ? hi.y : hi.z;
        if (b.lower) {
          EXPECT_LE(high, b.split);
        } else {
          EXPECT_GE(low, b.split);
        }
      }
    }
    if (nodes[node].axis >= 3) continue;
    for (bool lower : {true, false}) {
      const uint32_t child = lower ? nodes[node].lower : nodes[node].upper;
      if (child == kWorldNone) continue;
      auto childBounds = bounds;
      childBounds.push_back({nodes[node].axis, nodes[node].split, lower});
      pending.push_back({child, childBounds});
    }
  }
  EXPECT_EQ(visited.size(), nodes.size());
  ASSERT_EQ(placed.size(), sections.size());
  for (uint32_t s = 0; s < sections.size(); ++s) EXPECT_EQ(1u, placed.count(s)) << s;
}

TEST(WorldWriter, MedianTreePlacesEverySectionOnceOnItsSide) {
  const WorldDescription grid = GridOfRooms(8);
  const auto gridTree = BuildMedianTree(grid.sections, 2);
  EXPECT_GT(gridTree.size(), 8u);
  ExpectSoundTree(grid.sections, gridTree);

  std::mt19937 random(7);
  std::uniform_real_distribution<float> at(-50.0f, 50.0f);
  std::uniform_real_distribution<float> extent(0.0f, 20.0f);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<WorldSection> sections(1 + trial * 7);
    for (WorldSection& s : sections) {
      s.boundsMin = {at(random), at(random), at(random)};
      s.boundsMax = s.boundsMin + Vec3{extent(random), extent(random), extent(random)};
    }
    ExpectSoundTree(sections, BuildMedianTree(sections, 1 + trial % 4));
  }
}

TEST(WorldWriter, RefusesWhatNoSoundFileHolds) {
  auto refused = [](void (*damage)(WorldDescription&)) {
    WorldDescription world = GridOfRooms(2);
    damage(world);
    EXPECT_THROW(LayoutWorld(world), std::invalid_argument);
  };
  refused([](WorldDescription& w) { w.sections[0].portals.push_back(99); });
  refused([](WorldDescription& w) { w.sections[0].children = {1, 1}; });
  refused([](WorldDescription& w) {
    w.sections[0].children = {1};
    w.sections[1].children = {0};
  });
  refused([](WorldDescription& w) { w.sections[3].content = 4; });
  refused([](WorldDescription& w) { w.contents[0].mesh = kWorldNone; });
  refused([](WorldDescription& w) { w.portals[0].polygon.resize(2); });
}

}  // namespace
}  // namespace qv::tools
