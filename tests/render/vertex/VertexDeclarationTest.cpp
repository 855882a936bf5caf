// Engine vertex elements become device declarations: per-stream running offsets, the strides of
// streams 0 and 1, the type and usage tables, the end marker, and the lists that are refused.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/vertex/VertexDeclaration.h"
#include "engine/render/vertex/VertexLayout.h"
#include "kits/device/DeviceTypes.h"
#include "tests/render/dynamic/NullRenderDevice.h"

namespace qv::test {
namespace {

namespace dt = devicekit::decltype_;
namespace du = devicekit::declusage;

// One row of what the device must hold, checked field by field against the copy that ReadBack
// returns. The method has no column, because each row expects the default one. The offsets are
// written out by hand in the tables, so they check the running sums that Create makes.
struct ExpectedElement {
  uint16_t stream;
  uint16_t offset;
  uint8_t type;
  uint8_t usage;
  uint8_t usageIndex;
};

// A declaration built from `elements` must read back as `expected` plus the end marker. An engine
// element lists stream, type, usage and usage index, with no offset: {0, 2, 4, 1} is a float3 on
// stream 0, texture coordinate 1.
struct DeclarationCase {
  const char* name;
  std::vector<EngineVertexElement> elements;
  std::vector<ExpectedElement> expected;
  uint16_t stride0;
  uint16_t stride1;
};

// Reads the device's copy of the declaration back (end marker included).
std::vector<devicekit::VertexElement> ReadBack(devicekit::IVertexDeclaration* declaration) {
  // One slot more than the element limit, so a full declaration still has room for its end marker.
  // `count` starts as the size of the buffer and comes back as the number of entries, to which the
  // vector is then cut.
  std::vector<devicekit::VertexElement> elements(devicekit::kMaxVertexElements + 1);
  uint32_t count = static_cast<uint32_t>(elements.size());
  EXPECT_EQ(declaration->GetDeclaration(elements.data(), &count), devicekit::kOk);
  elements.resize(count);
  return elements;
}

// The null device is a member, so each test gets a new one and it outlives the declarations that
// the test creates on the stack.
class VertexDeclarationTest : public ::testing::Test {
 protected:
  NullRenderDevice device_;
};

TEST_F(VertexDeclarationTest, OffsetsStridesTypesAndUsagesReachTheDevice) {
  ASSERT_TRUE(device_.Created());
  // An offset is the sum of the sizes before it on the same stream, and the stride is the sum of
  // them all. In the second case stream 0 holds 12 + 4 = 16 bytes and stream 1 holds 8 + 4 = 12,
  // though their elements alternate. An unused type adds nothing, so in the third case the float2
  // after it also starts at 12 and the stride is 12 + 8 = 20.
  const std::vector<DeclarationCase> cases = {
      {"three float3 on stream 0",
       {{0, 2, 0, 0}, {0, 2, 4, 0}, {0, 2, 4, 1}},
       {{0, 0, dt::kFloat3, du::kPosition, 0},
        {0, 12, dt::kFloat3, du::kTexCoord, 0},
        {0, 24, dt::kFloat3, du::kTexCoord, 1}},
       36,
       0},
      {"stream 1 counts its own offsets",
       {{0, 2, 0, 0}, {1, 1, 4, 0}, {0, 4, 5, 0}, {1, 0, 4, 1}},
       {{0, 0, dt::kFloat3, du::kPosition, 0},
        {1, 0, dt::kFloat2, du::kTexCoord, 0},
        {0, 12, dt::kColor, du::kColor, 0},
        {1, 8, dt::kFloat1, du::kTexCoord, 1}},
       16,
       12},
      {"type 6 takes no bytes and is unused",
       {{0, 2, 0, 0}, {0, 6, 4, 0}, {0, 1, 4, 1}},
       {{0, 0, dt::kFloat3, du::kPosition, 0},
        {0, 12, dt::kUnused, du::kTexCoord, 0},
        {0, 12, dt::kFloat2, du::kTexCoord, 1}},
       20,
       0},
      {"types 11 and above are unused; usages 8 and above are texture coordinates",
       {{0, 3, 0, 0}, {0, 11, 9, 3}, {0, 200, 255, 4}},
       {{0, 0, dt::kFloat4, du::kPosition, 0},
        {0, 16, dt::kUnused, du::kTexCoord, 3},
        {0, 16, dt::kUnused, du::kTexCoord, 4}},
       16,
       0},
      {"every other type and usage",
       {{0, 5, 1, 0}, {0, 7, 2, 0}, {0, 8, 3, 0}, {0, 9, 6, 0}, {0, 10, 7, 0}, {1, 3, 4, 7}},
       {{0, 0, dt::kDec3N, du::kNormal, 0},
        {0, 4, dt::kShort2, du::kTangent, 0},
        {0, 8, dt::kShort2N, du::kBinormal, 0},
        {0, 12, dt::kFloat16x2, du::kBlendWeight, 0},
        {0, 16, dt::kFloat16x4, du::kBlendIndices, 0},
        {1, 0, dt::kFloat4, du::kTexCoord, 7}},
       24,
       16},
  };
  for (const DeclarationCase& c : cases) {
    SCOPED_TRACE(c.name);
    CVertexDeclaration declaration;
    ASSERT_TRUE(declaration.Create(static_cast<uint32_t>(c.elements.size()), c.elements.data()));
    EXPECT_EQ(declaration.GetStride(0), c.stride0);
    EXPECT_EQ(declaration.GetStride(1), c.stride1);
    // Has to stop the test on null, since ReadBack calls through this pointer.
    ASSERT_NE(declaration.GetDeclaration(), nullptr);
    const std::vector<devicekit::VertexElement> got = ReadBack(declaration.GetDeclaration());
    // The extra entry is the end marker. A wrong size stops here, before the loop indexes `got` by
    // the expected count.
    ASSERT_EQ(got.size(), c.expected.size() + 1);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].stream, c.expected[i].stream);
      EXPECT_EQ(got[i].offset, c.expected[i].offset);
      EXPECT_EQ(got[i].type, c.expected[i].type);
      EXPECT_EQ(got[i].method, devicekit::kDeclMethodDefault);
      EXPECT_EQ(got[i].usage, c.expected[i].usage);
      EXPECT_EQ(got[i].usageIndex, c.expected[i].usageIndex);
    }
    EXPECT_EQ(got.back(), devicekit::kDeclEnd);
  }
}

TEST_F(VertexDeclarationTest, RefusedListsHoldNothing) {
  ASSERT_TRUE(device_.Created());
  // Each element would be acceptable by its stream and type, so it is the count that is one over
  // the limit of 16.
  const std::vector<EngineVertexElement> seventeen(17, EngineVertexElement{0, 0, 4, 0});
  std::vector<EngineVertexElement> sixteen;
  // A full list that must be accepted: the streams alternate and the usage index runs from 0 to
  // 15, so no two elements share a usage and index.
  for (uint8_t i = 0; i < 16; ++i) sixteen.push_back({static_cast<uint8_t>(i % 2), 0, 4, i});
  // The good first element makes the refusal come after a stream 0 stride of 12 could have been
  // counted; the strides must still read 0 afterwards.
  const EngineVertexElement streamTwoLast[] = {{0, 2, 0, 0}, {2, 2, 4, 0}};
  const EngineVertexElement streamTwoFirst[] = {{2, 2, 0, 0}};
  struct Case {
    const char* name;
    uint32_t count;
    const EngineVertexElement* elements;
  };
  // The empty case passes a valid pointer and the null case a count of 3, so each has just one
  // thing wrong with it.
  const Case cases[] = {
      {"no elements", 0, sixteen.data()},
      {"17 elements", 17, seventeen.data()},
      {"a stream above 1 after a good element", 2, streamTwoLast},
      {"a stream above 1 first", 1, streamTwoFirst},
      {"a null list", 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A declaration already held goes with the refused replacement.
    CVertexDeclaration declaration;
    ASSERT_TRUE(declaration.Create(16, sixteen.data()));
    // Counted with the first declaration alive. One less after the refusal means that it was
    // released and that the failed attempt left no object behind.
    const uint32_t liveWithOne = device_.Control()->CountLiveObjects();
    EXPECT_FALSE(declaration.Create(c.count, c.elements));
    EXPECT_EQ(declaration.GetDeclaration(), nullptr);
    EXPECT_EQ(declaration.GetStride(0), 0);
    EXPECT_EQ(declaration.GetStride(1), 0);
    EXPECT_EQ(device_.Control()->CountLiveObjects(), liveWithOne - 1);

    // Layouts are reference counted and start with one reference, so this one lives on the heap
    // and goes through Release, not delete.
    CVertexLayout* layout = new CVertexLayout();
    EXPECT_FALSE(layout->Create(c.count, c.elements));
    EXPECT_EQ(layout->GetElementCount(), 0u);
    EXPECT_EQ(layout->GetDeclaration().GetDeclaration(), nullptr);
    layout->Release();
  }
}

// A plain TEST, because the fixture would bring up a device. The assertion on the global render
// device guards the premise: a device left by another test would let the valid one-element list
// succeed.
TEST(VertexDeclarationWithoutDeviceTest, NoDeviceNoDeclaration) {
  ASSERT_EQ(GetRenderDevice().GetDevice(), nullptr);
  const EngineVertexElement position{0, 2, 0, 0};
  CVertexDeclaration declaration;
  EXPECT_FALSE(declaration.Create(1, &position));
  EXPECT_EQ(declaration.GetStride(0), 0);
}

TEST_F(VertexDeclarationTest, LayoutKeepsItsElementsAndCountsReferences) {
  ASSERT_TRUE(device_.Created());
  // A float3 on stream 0 and a colour on stream 1, hence the strides 12 and 4 below.
  const EngineVertexElement elements[] = {{0, 2, 0, 0}, {1, 4, 5, 0}};
  CVertexLayout* layout = new CVertexLayout();
  EXPECT_EQ(layout->GetRefCount(), 1);
  EXPECT_EQ(layout->GetElementCount(), 0u);
  ASSERT_TRUE(layout->Create(2, elements));
  EXPECT_EQ(layout->GetElementCount(), 2u);
  EXPECT_EQ(layout->GetElements()[0], elements[0]);
  EXPECT_EQ(layout->GetElements()[1], elements[1]);
  EXPECT_EQ(layout->GetDeclaration().GetStride(0), 12);
  EXPECT_EQ(layout->GetDeclaration().GetStride(1), 4);
  layout->AddRef();
  EXPECT_EQ(layout->GetRefCount(), 2);
  // Taken while two references are held. The first Release must leave this count alone, and the
  // second must lower it by one, for the declaration inside the layout.
  const uint32_t live = device_.Control()->CountLiveObjects();
  layout->Release();
  EXPECT_EQ(device_.Control()->CountLiveObjects(), live);
  // The last release on this thread runs inline (single-thread ring): the declaration goes.
  layout->Release();
  EXPECT_EQ(device_.Control()->CountLiveObjects(), live - 1);
}

}  // namespace
}  // namespace qv::test
