// Reading collision elements from their stream: a good element lands in the caller's blocks,
// and every index, count and link that could walk out of an array or loop is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>

#include "engine/core/string/NameHash.h"
#include "tests/world/segment/ElementTestSupport.h"

namespace qv::test {
namespace {

using tools::ElementRecord;

// The renderer's named-instance table as a locked map.
class FakeNameRegistry final : public ICollisionNameRegistry {
 public:
  // Size is read before the insertion, so the first pair gets index 1, the next new one 2, and a
  // known pair gets its earlier index back. 0 is not handed out here, so a test can tell a
  // registered name from the default render index of 0.
  int32_t Register(uint32_t nameHash, uint32_t value) override {
    std::lock_guard lock(mutex_);
    auto [at, added] = indices_.try_emplace({nameHash, value}, static_cast<int32_t>(indices_.size() + 1));
    return at->second;
  }

 private:
  std::mutex mutex_;
  // The key is hash and value together: one name with two values takes two indices.
  std::map<std::pair<uint32_t, uint32_t>, int32_t> indices_;
};

// A registry that gives every name the same answer.
class FixedNameRegistry final : public ICollisionNameRegistry {
 public:
  // The answer is signed and passed through unchanged, so a test can supply a refusal such as -1
  // or a number wider than 16 bits.
  explicit FixedNameRegistry(int32_t answer) : answer_(answer) {}
  int32_t Register(uint32_t, uint32_t) override { return answer_; }

 private:
  int32_t answer_;
};

// Two boxes, ten units on a side with a gap of ten between them in x, give 12 polygons and an
// element flag of 1. The second box starts its ids at 6, after the six of the first. The normals
// the polygons refer to go into the caller's vector, and the same vector must be passed to the
// read.
ElementRecord TwoBoxRecord(std::vector<Vec3>& normals) {
  auto polygons = tools::BoxPolygons({0, 0, 0}, {10, 10, 10});
  auto more = tools::BoxPolygons({20, 0, 0}, {30, 10, 10}, 6);
  polygons.insert(polygons.end(), more.begin(), more.end());
  return tools::BuildElement(polygons, normals, 1);
}

TEST(CollisionElementReadTest, GoodElementFillsTheBlocksAndNamesItself) {
  std::vector<Vec3> normals;
  ElementRecord record = TwoBoxRecord(normals);
  record.name = "crate_a";
  record.nameValue = 7;
  record.nameDistance = 3.0f;
  ElementBlocks blocks = ElementBlocks::For(record);
  FakeNameRegistry registry;
  CollisionElement element;
  ASSERT_TRUE(ReadElementBytes(tools::WriteElementStream(record), element, normals, blocks, &registry));

  EXPECT_EQ(element.flags, 1);
  EXPECT_EQ(element.nodeCount, record.nodes.size());
  EXPECT_EQ(element.polygonCount, 12u);
  // The blocks were sized by ElementBlocks::For, so used equal to capacity shows that the read
  // takes exactly the computed bytes and wastes none on padding.
  EXPECT_EQ(blocks.polygonBlock.used, blocks.polygonBlock.capacity);
  EXPECT_EQ(blocks.nodeBlock.used, blocks.nodeBlock.capacity);
  EXPECT_EQ(blocks.vertexBlock.used, blocks.vertexBlock.capacity);
  EXPECT_TRUE(element.resource);
  // Registering the same pair again only looks it up. The read should have been given index 1; had
  // it registered another hash or value, this call would add a new entry and return 2.
  EXPECT_EQ(element.renderIndex, registry.Register(ComputeNameHash("crate_a", 0), 7));
  // The file holds a distance of 3, while the element keeps its square, 9, for comparisons without
  // a square root.
  EXPECT_FLOAT_EQ(element.distanceSquared, 9.0f);
  EXPECT_EQ(element.nameValue, 7u);  // as the file gives them, for tools
  EXPECT_EQ(element.nameDistance, 3.0f);
  // In x the boxes reach from 0 to 30 together, so the half extent and the centre are both 15.
  EXPECT_FLOAT_EQ(element.halfExtents.x, 15.0f);
  EXPECT_FLOAT_EQ(element.boxCenter.x, 15.0f);
  // Each node's polygon is a real record; its bounding sphere covers its face with the margin.
  const CollisionPolygon& first = element.NodePolygon(element.root[0]);
  EXPECT_EQ(first.vertexCount, 4);
  // A face is a 10 by 10 square, so its corners lie sqrt(5*5 + 5*5) = sqrt(50) from its centre.
  EXPECT_NEAR(first.sphereRadius, std::sqrt(50.0f) + kCollisionSphereMargin, 1e-4f);

  // A second element continues from the cursors.
  std::vector<uint8_t> bytes = tools::WriteElementStream(record);
  CollisionElement second;
  EXPECT_FALSE(ReadElementBytes(bytes, second, normals, blocks));  // no room left
  EXPECT_EQ(second.root, nullptr);
}

// A refused name must not borrow index 0, which belongs to another instance of that name; an
// answer that a 16-bit index cannot carry is a refusal too.
TEST(CollisionElementReadTest, RefusedRegistrationLeavesNoRenderIndex) {
  // 0 and 0xFFFE are the ends of the accepted range. Cut to 16 bits, 0x10000 would turn into 0 and
  // point at another instance, so the range has to be checked before narrowing.
  const struct {
    int32_t answer;
    uint16_t renderIndex;
  } cases[] = {
      {0, 0}, {0xFFFE, 0xFFFE}, {-1, kCollisionNoRenderIndex}, {0xFFFF, kCollisionNoRenderIndex},
      {0x10000, kCollisionNoRenderIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::vector<Vec3> normals;
    ElementRecord record = TwoBoxRecord(normals);
    record.name = "crate_b";
    ElementBlocks blocks = ElementBlocks::For(record);
    FixedNameRegistry registry(c.answer);
    CollisionElement element;
    // A refused name does not refuse the element: the read still succeeds and only the render
    // index shows the refusal.
    ASSERT_TRUE(ReadElementBytes(tools::WriteElementStream(record), element, normals, blocks, &registry));
    EXPECT_EQ(element.renderIndex, c.renderIndex);
  }
}

// BuiltElement passes no registry, so an unnamed element has to read without one. Its render index
// stays 0, which differs from the marker for a refused name, and FLT_MAX as squared distance sets
// no practical limit.
TEST(CollisionElementReadTest, NoNameKeepsDefaults) {
  BuiltElement built(tools::BoxPolygons({0, 0, 0}, {1, 1, 1}));
  ASSERT_TRUE(built.ok);
  EXPECT_FALSE(built.element.resource);
  EXPECT_EQ(built.element.renderIndex, 0);
  EXPECT_EQ(built.element.distanceSquared, FLT_MAX);
  EXPECT_EQ(built.element.nameValue, 0u);
  EXPECT_EQ(built.element.nameDistance, 0.0f);
}

TEST(CollisionElementReadTest, RefusesIndicesLinksAndCountsThatDoNotFit) {
  struct Case {
    const char* what;
    // Applied to a valid record before it is written, so each case differs from a readable stream
    // in one respect.
    std::function<void(ElementRecord&)> corrupt;
    size_t polygonRoom = 0;  // 0: the element's own size
  };
  // In a node's link the low 25 bits hold the front child's index, a set bit 29 means no front
  // child and a set bit 30 no back child. A back child has no index of its own, as it is the node
  // right after its parent. Clearing bit 29 with index 0 therefore makes node 0 its own child, and
  // clearing bit 30 on the last node points past the array. With 12 polygons, numbered 0 to 11, 12
  // is the first bad index.
  const Case cases[] = {
      {"node polygon past the end", [](ElementRecord& r) { r.nodes[1].polygon = 12; }},
      {"self-referencing node", [](ElementRecord& r) { r.nodes[0].link = (r.nodes[0].link & ~0x1FFFFFFu) & ~(1u << 29); }},
      {"front child past the end",
       [](ElementRecord& r) { r.nodes[0].link = (r.nodes[0].link & ~(0x1FFFFFFu | (1u << 29))) | uint32_t(r.nodes.size()); }},
      {"back child of the last node", [](ElementRecord& r) { r.nodes.back().link &= ~(1u << 30); }},
      {"node with two parents",
       [](ElementRecord& r) {
         // The root's front child made the node just after it, which is already its back child.
         r.nodes[0].link = (r.nodes[0].link & ~(0x1FFFFFFu | (1u << 29) | (1u << 30))) | 1u;
       }},
      {"normal index past the table", [](ElementRecord& r) { r.polygons[3].normal = 1000; }},
      {"vertex index past the vertices", [](ElementRecord& r) { r.polygons[5].vertices[2] = uint32_t(r.vertices.size()); }},
      {"polygon of two vertices", [](ElementRecord& r) { r.polygons[2].vertices.resize(2); }},
      {"polygon block too small", [](ElementRecord&) {}, 100},
      {"name too long", [](ElementRecord& r) { r.name.assign(300, 'n'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vec3> normals;
    ElementRecord record = TwoBoxRecord(normals);
    // Sized before the record is corrupted, so room matches the valid element and a refusal comes
    // from the check under test, not from a block that shrank with the data.
    ElementBlocks blocks = ElementBlocks::For(record);
    // Only the stated capacity drops; the storage behind it keeps its full size.
    if (c.polygonRoom != 0) blocks.polygonBlock.capacity = c.polygonRoom;
    c.corrupt(record);
    CollisionElement element;
    EXPECT_FALSE(ReadElementBytes(tools::WriteElementStream(record), element, normals, blocks));
    // A refused read must leave no trace: the element keeps its defaults and all three cursors are
    // back at 0, even where the bad value comes after data that was already placed. Otherwise a
    // failed element would use up room meant for the next one.
    EXPECT_EQ(element.root, nullptr);
    EXPECT_EQ(element.flags, 0);
    EXPECT_EQ(blocks.polygonBlock.used, 0u);
    EXPECT_EQ(blocks.nodeBlock.used, 0u);
    EXPECT_EQ(blocks.vertexBlock.used, 0u);
  }
}

TEST(CollisionElementReadTest, TruncatedStreamIsRefusedAtEveryLength) {
  std::vector<Vec3> normals;
  const ElementRecord record = TwoBoxRecord(normals);
  const std::vector<uint8_t> bytes = tools::WriteElementStream(record);
  // Runs from the empty stream to one byte short of the whole, so the cut falls inside every field
  // and on every boundary between fields.
  for (size_t length = 0; length < bytes.size(); ++length) {
    // Fresh blocks for each length keep a failure from being caused by room that an earlier round
    // used up.
    ElementBlocks blocks = ElementBlocks::For(record);
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
    CollisionElement element;
    EXPECT_FALSE(ReadElementBytes(cut, element, normals, blocks)) << length;
  }
}

TEST(CollisionElementReadTest, HugeCountsAreRefusedBeforeAnythingIsSized) {
  // Five 32-bit counts followed by 26 zero bytes: far too little data for the counts claimed.
  std::vector<uint8_t> bytes(5 * 4 + 2 + 24, 0);
  // Sizes worked out in 32 bits would wrap here: 0x40000000 records of 4 or 8 bytes come to 0 and
  // would seem to fit. The refusal has to come from comparing the counts without such overflow.
  const uint32_t counts[5] = {0, 0xFFFFFFFFu, 0x40000000u, 0xFFFFFFFFu, 0x1000000u};
  std::memcpy(bytes.data(), counts, sizeof(counts));
  ElementBlocks blocks(1u << 20, 1u << 20, 1u << 20);
  CollisionElement element;
  EXPECT_FALSE(ReadElementBytes(bytes, element, {}, blocks));
}

}  // namespace
}  // namespace qv::test
