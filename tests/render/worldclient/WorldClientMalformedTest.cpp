// Damaged world client files: each is refused for its own reason, leaving no object, handle or
// allocation behind (the sanitizer build's leak check sees the rest).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "engine/resource/core/HandleTable.h"
#include "tests/render/worldclient/WorldClientTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

using test::LoadWorldClient;
using tools::WorldFileLayout;

// Rooms 0-3 with doors, room 0 owning a child alcove (section 4), a pillar occluder in room 1, a
// crate instance and a polygon in room 0's content, a tree of several nodes.
tools::WorldDescription BaseWorld() {
  // The index cases below hard-code values for exactly this world: 1 for a mesh, instance or
  // occluder, 4 for a portal, 5 for a section. Adding an element here can turn one of those into a
  // valid index, and its case would then no longer be refused.
  tools::WorldDescription world = tools::GridOfRooms(2);
  world.occluders.push_back({{12, 0, 2}, {13, 4, 3}, 0.0f});
  world.sections[1].occluders = {0};
  tools::WorldSection alcove;
  alcove.boundsMin = {1, 0, 1};
  alcove.boundsMax = {3, 2, 3};
  alcove.portals = {0};
  world.sections.push_back(alcove);
  // The alcove was pushed after rooms 0 to 3, so its index is 4. The parent cases rely on that
  // when they list section 4 a second time or give it an aggregation key.
  world.sections[0].children = {4};
  tools::WorldInstance crate;
  crate.prefab = "prefabs\\crate.inst";
  tools::AddPrefabInstance(world, 0, crate);
  world.contents[0].polygons.push_back({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  world.meshes[0].materials.push_back("materials\\last.mat");
  // One section to a leaf forces inner nodes. The tree cases rewrite nodes[0].lower and
  // nodes.back(), which takes a root with children; RefuseAll checks for at least three nodes.
  world.leafSections = 1;
  return world;
}

// One row of a refusal table. The damage edits the laid-out world before it is turned into bytes,
// so a row can state what the writer would not produce from a description.
struct Case {
  const char* name;
  std::function<void(WorldFileLayout&)> damage;
  const char* reason;   // a part of the refusal's text
  // Rows that falsify a header count set this to false and call FillWorldCounts themselves before
  // the edit, since a later recount would overwrite the false value.
  bool recount = true;  // recompute the header counts after the damage
};

// Lays out the base world once, then for each row damages a copy, writes it, loads it, and checks
// the refusal text and that the live object and handle counts are back where they were.
void RefuseAll(const std::vector<Case>& cases) {
  const WorldFileLayout base = tools::LayoutWorld(BaseWorld());
  // The undamaged world must load, or a refusal below would prove nothing about the damage. The
  // returned pointer is a temporary, so that world is destroyed again before the handles are
  // counted.
  ASSERT_NE(nullptr, LoadWorldClient(tools::WriteWorldLayout(base)));
  ASSERT_GE(base.nodes.size(), 3u);
  const size_t handles = CountResourceHandles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row keeps one row's damage from reaching the next.
    WorldFileLayout layout = base;
    c.damage(layout);
    // Damage that lengthens or shortens a list would also disagree with the header. Recounting
    // brings the two back in step, so the load gets as far as the fault the row is about.
    if (c.recount) tools::FillWorldCounts(layout);
    const char* why = nullptr;
    EXPECT_EQ(nullptr, LoadWorldClient(tools::WriteWorldLayout(layout), &why));
    // A null reason would crash strstr. This assertion returns from RefuseAll, so the remaining
    // rows are skipped, but the calling test carries on after its table.
    ASSERT_NE(nullptr, why);
    EXPECT_NE(nullptr, std::strstr(why, c.reason)) << why;
    EXPECT_EQ(0u, WorldClientStore::CountLive());
    EXPECT_EQ(handles, CountResourceHandles());
  }
}

// The index of the tree node that lists a section.
uint32_t NodeListing(const WorldFileLayout& layout, uint32_t section) {
  for (uint32_t n = 0; n < layout.nodes.size(); ++n) {
    for (uint32_t s : layout.nodes[n].sections) {
      if (s == section) return n;
    }
  }
  // No node lists the section. The caller below only compares the result with 0, so it would then
  // pick node 0.
  return tools::kWorldNone;
}

TEST(WorldClientMalformed, IndicesOutOfRange) {
  // Where a row uses a small number, it is the first invalid index, which catches a check written
  // with > in place of >=. A content with items needs a mesh, so even the "none" value is refused
  // there.
  RefuseAll({
      {"mesh", [](WorldFileLayout& l) { l.contents[1].meshIndex = 1; }, "mesh index out of range"},
      {"no mesh with items", [](WorldFileLayout& l) { l.contents[1].meshIndex = tools::kWorldNone; },
       "mesh index out of range"},
      {"content", [](WorldFileLayout& l) { l.sections[2].contentIndex = 5; }, "content index out of range"},
      {"instance", [](WorldFileLayout& l) { l.contents[0].instanceRefs[0] = 1; },
       "instance reference out of range"},
      {"listed portal", [](WorldFileLayout& l) { l.sections[3].listedPortals[0] = 4; },
       "portal index out of range"},
      {"attached portal", [](WorldFileLayout& l) { l.sections[3].attachedPortals = {0xFFFFFFFFu}; },
       "portal index out of range"},
      {"occluder", [](WorldFileLayout& l) { l.sections[1].occluders[0] = 1; }, "occluder index out of range"},
      {"child section", [](WorldFileLayout& l) { l.sections[0].children[0] = 5; },
       "child section index out of range"},
      {"tree child", [](WorldFileLayout& l) { l.nodes[0].lower = static_cast<uint32_t>(l.nodes.size()); },
       "tree child index out of range"},
      {"tree section", [](WorldFileLayout& l) { l.nodes.back().sections.push_back(5); },
       "node's section index out of range"},
  });
}

TEST(WorldClientMalformed, StringsOutsideTheTable) {
  // An offset equal to the table's size is the first one outside it. 0xFFFFFFF0 would wrap to a
  // small number if 16 or more were added in 32 bits. The last two rows match only the words
  // shared by the mesh, material and instance messages, so they don't depend on which kind of name
  // fails first.
  RefuseAll({
      {"mesh name past the table",
       [](WorldFileLayout& l) { l.meshes[0].nameOffset = static_cast<uint32_t>(l.strings.size()); },
       "mesh name outside the string table"},
      {"material name far past the table",
       [](WorldFileLayout& l) { l.meshes[0].materialOffsets[0] = 0xFFFFFFF0u; },
       "material name outside the string table"},
      {"instance name past the table",
       [](WorldFileLayout& l) { l.instances[0].nameOffset = static_cast<uint32_t>(l.strings.size()) + 3; },
       "instance name outside the string table"},
      // The last name is the one whose terminator goes: the table ends inside it.
      {"unterminated last name", [](WorldFileLayout& l) { l.strings.back() = 'x'; },
       "name outside the string table"},
      {"table cut short of its names", [](WorldFileLayout& l) { l.strings.resize(l.strings.size() - 4); },
       "name outside the string table"},
  });
}

TEST(WorldClientMalformed, ReservesThatDoNotCoverTheLists) {
  using tools::WorldSectionCount;
  // Builds a damage function that leaves one reserve exactly one entry short. The base world needs
  // at least one entry of each kind, such as room 1's occluder: 0 minus 1 would wrap to
  // 0xFFFFFFFF, and the end of this test shows that large reserves are accepted. The inner lambda
  // copies its argument because it outlives this call.
  auto shorten = [](WorldSectionCount which) {
    return [which](WorldFileLayout& l) {
      tools::FillWorldCounts(l);
      l.sectionCounts[which] -= 1;
    };
  };
  RefuseAll({
      {"portal lists", shorten(tools::kPortalListReserve), "list reserves", false},
      {"occluder lists", shorten(tools::kOccluderListReserve), "list reserves", false},
      {"node lists", shorten(tools::kNodeListReserve), "list reserves", false},
      {"query stack", shorten(tools::kQueryStackReserve), "list reserves", false},
      {"all zero",
       [](WorldFileLayout& l) {
         tools::FillWorldCounts(l);
         // These are raw positions in the header's section counts, so this row has to follow any
         // reordering of them.
         for (uint32_t r : {1u, 4u, 7u, 9u}) l.sectionCounts[r] = 0;
       },
       "list reserves", false},
  });
  // Reserves larger than needed are fine, however large: the list space is our own count.
  WorldFileLayout generous = tools::LayoutWorld(BaseWorld());
  generous.sectionCounts[tools::kPortalListReserve] = 0xFFFFFFFFu;
  generous.sectionCounts[tools::kNodeListReserve] = 0xFFFFFFFFu;
  // Written without a recount, which would put the true reserves back.
  test::WorldClientPtr data = LoadWorldClient(tools::WriteWorldLayout(generous));
  ASSERT_NE(nullptr, data);
  // Space for 0xFFFFFFFF list entries would run to gigabytes, so an arena under 64 KiB shows that
  // the reserves did not size it.
  EXPECT_LT(data->GetArenaBytes(), 64u * 1024u);
}

TEST(WorldClientMalformed, TreeAndParentShapes) {
  RefuseAll({
      {"tree cycle to the root",
       [](WorldFileLayout& l) {
         // An axis below 3 makes the node an inner one, so its child links are followed; here the
         // lower link leads back to the root.
         l.nodes.back().axis = 0;
         l.nodes.back().lower = 0;
       },
       "tree node reached twice"},
      {"tree cycle below the root",
       [](WorldFileLayout& l) {
         // The root already reaches this child, so the link from the last node is a second arrival
         // that does not involve the root itself.
         const uint32_t child = l.nodes[0].lower;
         l.nodes.back().axis = 0;
         l.nodes.back().upper = child;
       },
       "tree node reached twice"},
      {"tree node shared by both sides", [](WorldFileLayout& l) { l.nodes[0].upper = l.nodes[0].lower; },
       "tree node reached twice"},
      {"section in two nodes",
       [](WorldFileLayout& l) { l.nodes[NodeListing(l, 3) == 0 ? 1 : 0].sections.push_back(3); },
       "listed by the tree twice"},
      {"parent cycle",
       [](WorldFileLayout& l) {
         // With room 0's child list emptied, the only parent links left are the two between
         // sections 1 and 2.
         l.sections[0].children.clear();
         l.sections[1].children = {2};
         l.sections[2].children = {1};
       },
       "cycle in the section parents"},
      {"own child", [](WorldFileLayout& l) { l.sections[3].children = {3}; }, "cycle in the section parents"},
      {"child of two sections", [](WorldFileLayout& l) { l.sections[2].children = {4}; },
       "listed as a child twice"},
      {"aggregation key on a child", [](WorldFileLayout& l) { l.sections[4].aggregationKey = 9; },
       "aggregation key on a section with a parent"},
  });
}

TEST(WorldClientMalformed, CapsCountsAndValues) {
  // The point and plane rows go one past their limits, 65 against 64 and 256 against 255. Their
  // totals are recounted, so it is the limit that refuses them and not the header.
  RefuseAll({
      {"65 portal points", [](WorldFileLayout& l) { l.portals[1].points.resize(65, l.portals[1].points[0]); },
       "more than 64 points"},
      {"256 section planes",
       [](WorldFileLayout& l) {
         l.sections[2].planes.resize(256, {0, 1, 0, -5});
       },
       "more than 255"},
      {"shadow item after a drawn one",
       [](WorldFileLayout& l) {
         // Appended at the end, so it follows the items the content already draws; the item's
         // position is what gets refused.
         l.contents[2].items.push_back({{0, 0, 0}, {1, 1, 1}, 3, 0});
       },
       "shadow-only item after a drawn one"},
      {"items beyond the total",
       [](WorldFileLayout& l) {
         tools::FillWorldCounts(l);
         l.contentCounts[tools::kItemTotal] -= 1;
       },
       "beyond the header's totals", false},
      {"portal points beyond the total",
       [](WorldFileLayout& l) {
         tools::FillWorldCounts(l);
         l.sectionCounts[tools::kPortalPointTotal] -= 1;
       },
       "portal points beyond", false},
      {"planes beyond the total",
       [](WorldFileLayout& l) {
         // Adding a plane first makes the true total at least 1, so taking one off cannot wrap to
         // a huge number.
         l.sections[1].planes.push_back({0, 1, 0, -5});
         tools::FillWorldCounts(l);
         l.sectionCounts[tools::kSectionPlaneTotal] -= 1;
       },
       "section planes beyond", false},
      {"huge item count",
       [](WorldFileLayout& l) {
         tools::FillWorldCounts(l);
         // At 32 bytes an item this claims about 64 GiB, far more than the file holds.
         l.contentCounts[tools::kItemTotal] = 0x7FFFFFFFu;
       },
       "content counts exceed the file", false},
      {"huge section count",
       [](WorldFileLayout& l) {
         tools::FillWorldCounts(l);
         l.sectionCounts[tools::kSectionCount] = 0xFFFFFFFFu;
       },
       "section counts exceed the file", false},
      {"not a float",
       [](WorldFileLayout& l) { l.sections[2].boundsMax.y = std::numeric_limits<float>::quiet_NaN(); },
       "not a finite float"},
      {"infinite split",
       [](WorldFileLayout& l) { l.nodes[0].split = std::numeric_limits<float>::infinity(); },
       "not a finite float"},
      {"bad magic", [](WorldFileLayout& l) { l.magic[3] = 'D'; }, "magic"},
      {"version 2", [](WorldFileLayout& l) { l.version = 2; }, "version"},
  });
}

// A section's attached-portal count is a full 32-bit field: one that wraps the listed count
// to 0 (listed + attached = 2^32) must not leave the listed portals unread, their list entries
// unwritten and the stream read out of step. The file below stays in step: section 1's one listed
// index is taken out, so only the counts lie.
TEST(WorldClientMalformed, AttachedPortalCountWrappingTheListedOnes) {
  constexpr uint32_t kMarker = 0x5EC7A7A1u;
  WorldFileLayout layout = tools::LayoutWorld(tools::TwoRoomsAndDoor());
  ASSERT_EQ(1u, layout.sections[1].listedPortals.size());
  ASSERT_TRUE(layout.sections[1].attachedPortals.empty());
  // The key is the first field of a section's record, so finding the marker in the bytes gives the
  // record's start.
  layout.sections[1].groupKey = kMarker;
  std::vector<uint8_t> bytes = tools::WriteWorldLayout(layout);
  ASSERT_NE(nullptr, LoadWorldClient(bytes));
  size_t head = 0;
  // The search moves one byte at a time because the string table leaves later records unaligned:
  // in this world it is 58 bytes long from offset 44, so the next record starts at 102. Copying
  // with memcpy avoids a misaligned read.
  while (head + 4 <= bytes.size()) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + head, 4);
    if (word == kMarker) break;
    ++head;
  }
  // If the marker is not found, head stops at size - 3 and this fails. Otherwise it keeps the
  // write at head + 36 inside the buffer.
  ASSERT_LT(head + 56, bytes.size());
  const uint32_t wrapping = 0xFFFFFFFFu;  // listed 1 + this = 0 in 32 bits
  std::memcpy(bytes.data() + head + 36, &wrapping, 4);
  // The listed indices come after the record's 56 fixed bytes and 16 bytes for each plane.
  const size_t listed = head + 56 + 16 * layout.sections[1].planes.size();
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(listed),
              bytes.begin() + static_cast<std::ptrdiff_t>(listed + 4));
  const char* why = nullptr;
  EXPECT_EQ(nullptr, LoadWorldClient(bytes, &why));
  ASSERT_NE(nullptr, why);
  // The text matters here: a reader that accepted the wrapped sum of 0 might still fail later, for
  // some other reason.
  EXPECT_NE(nullptr, std::strstr(why, "section lists exceed the file")) << why;
  EXPECT_EQ(0u, WorldClientStore::CountLive());
}

// Cuts the file at each length from 0 to one byte short of whole, so the end falls inside every
// field and between every two records. Each cut must also give a reason.
TEST(WorldClientMalformed, EveryTruncationIsRefused) {
  const std::vector<uint8_t> whole = tools::WriteWorld(BaseWorld());
  ASSERT_NE(nullptr, LoadWorldClient(whole));
  for (size_t length = 0; length < whole.size(); ++length) {
    // The cut bytes get a vector of their own, so a read past the end leaves that buffer and does
    // not quietly find the rest of the file.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const char* why = nullptr;
    EXPECT_EQ(nullptr, LoadWorldClient(cut, &why)) << length;
    EXPECT_NE(nullptr, why) << length;
  }
  EXPECT_EQ(0u, WorldClientStore::CountLive());
}

}  // namespace
}  // namespace qv
