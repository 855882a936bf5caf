// The custom-draw interface ("IRenderCustomDraw.Default"): its registration, shared layouts,
// static buffers filled through a callback, hostile sizes, and reservations reaching the manager.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/dynamic/RenderCustomDraw.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "tests/render/dynamic/DynamicBufferFixture.h"

namespace qv::test {
namespace {

using devicekit::BufferDesc;

// The device is the first member, so it exists before the constructor body creates the buffers.
// The destructor body runs before any member is destroyed, so the cached layouts and the buffers
// are released while the device is still there.
class CustomDrawInterfaceTest : public ::testing::Test {
 protected:
  CustomDrawInterfaceTest() {
    EXPECT_TRUE(device_.Created());
    EXPECT_TRUE(GetDynamicBufferManager().Create());
  }
  ~CustomDrawInterfaceTest() override {
    GetVertexLayoutCache().Free();
    GetDynamicBufferManager().ReleaseAll();
  }

  IRenderCustomDraw& Interface() { return *holder_.GetInterface(); }

  NullRenderDevice device_;
  TInterfaceHolder<IRenderCustomDraw> holder_{kRenderCustomDrawName};
};

TEST_F(CustomDrawInterfaceTest, RegisteredUnderItsName) {
  ASSERT_NE(holder_.GetInterface(), nullptr);
  EXPECT_EQ(holder_.GetInterface(), &GetWin32CustomRender());
  EXPECT_STREQ(holder_->GetClassName(), "CWin32CustomRender");
}

TEST_F(CustomDrawInterfaceTest, EqualElementListsShareOneLayout) {
  const EngineVertexElement a[] = {{0, 2, 0, 0}, {0, 1, 4, 0}};
  const EngineVertexElement sameAsA[] = {{0, 2, 0, 0}, {0, 1, 4, 0}};
  const EngineVertexElement reordered[] = {{0, 1, 4, 0}, {0, 2, 0, 0}};
  CVertexLayout* first = Interface().GetVertexLayout(2, a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetRefCount(), 2);  // the cache's and ours
  CVertexLayout* second = Interface().GetVertexLayout(2, sameAsA);
  EXPECT_EQ(second, first);
  // The second request returned the same object with one more reference, so every pointer handed
  // out needs a release of its own.
  EXPECT_EQ(first->GetRefCount(), 3);
  // Reads the same array with a count of 1, so the count must be part of the comparison; the
  // reordered list shows that the order of elements is too.
  CVertexLayout* prefix = Interface().GetVertexLayout(1, a);
  CVertexLayout* other = Interface().GetVertexLayout(2, reordered);
  ASSERT_NE(prefix, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(prefix, first);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->GetDeclaration().GetStride(0), 20);
  EXPECT_EQ(GetVertexLayoutCache().GetSize(), 3u);
  // The first two pointers are one object, which is released twice here, once for each request.
  // The cache's own references remain until the fixture frees the cache.
  for (CVertexLayout* layout : {first, second, prefix, other}) layout->Release();
}

TEST_F(CustomDrawInterfaceTest, RefusedElementListsAnswerNullAndAreNotKept) {
  const std::vector<EngineVertexElement> seventeen(17, EngineVertexElement{0, 0, 4, 0});
  const EngineVertexElement streamTwo[] = {{2, 2, 0, 0}};
  const EngineVertexElement duplicate[] = {{0, 2, 0, 0}, {0, 2, 0, 0}};  // the device refuses it
  struct Case {
    const char* name;
    uint32_t count;
    const EngineVertexElement* elements;
  };
  // Each case has one thing wrong: the empty list still passes a valid pointer, and the null list
  // asks for one element.
  const Case cases[] = {
      {"no elements", 0, streamTwo}, {"17 elements", 17, seventeen.data()},   {"stream 2", 1, streamTwo},
      {"null list", 1, nullptr},     {"refused by the device", 2, duplicate},
  };
  // Taken before the refusals, so a device object left behind by a refused layout shows up as a
  // higher count at the end.
  const uint32_t live = device_.Control()->CountLiveObjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Interface().GetVertexLayout(c.count, c.elements), nullptr);
    EXPECT_EQ(GetVertexLayoutCache().GetSize(), 0u);
  }
  EXPECT_EQ(device_.Control()->CountLiveObjects(), live);
}

TEST_F(CustomDrawInterfaceTest, DynamicBufferSizesNow) {
  uint32_t vertexBytes = 1;
  uint32_t indexBytes = 1;
  Interface().GetDynamicBufferSizes(&vertexBytes, &indexBytes);
  EXPECT_EQ(vertexBytes, 4194304u);
  EXPECT_EQ(indexBytes, 1048576u);
  Interface().GetDynamicBufferSizes(nullptr, nullptr);
  GetDynamicBufferManager().ReleaseAll();
  Interface().GetDynamicBufferSizes(&vertexBytes, &indexBytes);
  // The variables still hold the sizes read earlier, so the zeros prove that the call writes its
  // outputs even when there are no buffers.
  EXPECT_EQ(vertexBytes, 0u);
  EXPECT_EQ(indexBytes, 0u);
}

TEST_F(CustomDrawInterfaceTest, ReservationsReachTheManager) {
  CDynamicBufferManager& manager = GetDynamicBufferManager();
  manager.BeginFrame();
  // No render thread runs: each post runs at once on this thread.
  Interface().ReserveVertexBytes(1000);
  Interface().ReserveIndexBytes(300);
  Interface().ReleaseVertexBytes(400);
  Interface().ReleaseIndexBytes(500);
  // 1000 reserved less 400 released leaves 600, and the vertex limit falls by the same amount:
  // 4194304 - 600 = 4193704. The index side releases 500 of only 300 reserved and must stop at 0
  // instead of wrapping round to a huge unsigned value.
  EXPECT_EQ(manager.GetReservedVertexBytes(), 600u);
  EXPECT_EQ(manager.GetVertexLimit(), manager.GetVertexBufferSize() - 600);
  EXPECT_EQ(manager.GetReservedIndexBytes(), 0u);
  EXPECT_EQ(manager.GetIndexLimit(), manager.GetIndexBufferSize());
}

// Handed to the fill callbacks as their user pointer. It starts at zero calls, so a callback that
// never ran can be told from one given a size of 0.
struct FillRecord {
  int calls = 0;
  uint32_t size = 0;
  void* data = nullptr;
};

void FillVertices(uint32_t bytes, void* data, void* user) {
  auto* record = static_cast<FillRecord*>(user);
  ++record->calls;
  record->size = bytes;
  record->data = data;
  // The pattern is cut to eight bits, so byte 37 holds 259 - 256 = 3. The test narrows its
  // expected value in the same way.
  for (uint32_t i = 0; i < bytes; ++i) static_cast<uint8_t*>(data)[i] = static_cast<uint8_t>(i * 7);
}

void FillIndices(uint32_t count, uint16_t* indices, void* user) {
  auto* record = static_cast<FillRecord*>(user);
  ++record->calls;
  record->size = count;
  record->data = indices;
  // The callback receives a count of indices, not bytes. Counting down makes 5 indices read 5, 4,
  // 3, 2, 1, so a shifted or reversed copy would show.
  for (uint32_t i = 0; i < count; ++i) indices[i] = static_cast<uint16_t>(count - i);
}

// Serves vertex and index buffers alike, since both have the same GetDesc, Lock and Unlock. The
// length comes from the buffer's own description and not from the size asked for, and the bytes
// are copied before Unlock() ends access to them.
template <typename Buffer>
std::vector<uint8_t> ReadBack(Buffer* buffer, BufferDesc* desc) {
  EXPECT_EQ(buffer->GetDesc(desc), devicekit::kOk);
  void* data = nullptr;
  EXPECT_EQ(buffer->Lock(0, 0, &data, devicekit::lock::kReadOnly), devicekit::kOk);
  std::vector<uint8_t> bytes(desc->size);
  std::memcpy(bytes.data(), data, desc->size);
  buffer->Unlock();
  return bytes;
}

TEST_F(CustomDrawInterfaceTest, StaticBuffersAreManagedAndFilledByTheCallback) {
  FillRecord vertexFill;
  devicekit::IVertexBuffer* vertices = Interface().CreateVertexBuffer(48, &FillVertices, &vertexFill);
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(vertexFill.calls, 1);
  EXPECT_EQ(vertexFill.size, 48u);
  BufferDesc desc;
  std::vector<uint8_t> bytes = ReadBack(vertices, &desc);
  EXPECT_EQ(desc.size, 48u);
  EXPECT_EQ(desc.pool, devicekit::Pool::Managed);
  EXPECT_EQ(desc.usage, devicekit::usage::kWriteOnly);
  for (uint32_t i = 0; i < 48; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7));

  FillRecord indexFill;
  devicekit::IIndexBuffer* indices = Interface().CreateIndexBuffer(5, &FillIndices, &indexFill);
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indexFill.calls, 1);
  EXPECT_EQ(indexFill.size, 5u);
  bytes = ReadBack(indices, &desc);
  // Five 16-bit indices take 10 bytes, so the interface turns the count into bytes before it
  // creates the buffer.
  EXPECT_EQ(desc.size, 10u);
  EXPECT_EQ(desc.format, devicekit::Format::Index16);
  EXPECT_EQ(desc.pool, devicekit::Pool::Managed);
  const uint16_t expected[] = {5, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);

  // The counted forms; null is allowed.
  const uint32_t live = device_.Control()->CountLiveObjects();
  // Each added reference is given back by the matching release, so both buffers survive on the
  // reference they were created with and the live count does not move.
  Interface().AddRefVertexBuffer(vertices);
  Interface().AddRefBuffer(indices);
  Interface().ReleaseVertexBuffer(vertices);
  Interface().ReleaseIndexBuffer(indices);
  EXPECT_EQ(device_.Control()->CountLiveObjects(), live);
  Interface().AddRefVertexBuffer(nullptr);
  Interface().AddRefBuffer(nullptr);
  Interface().ReleaseVertexBuffer(nullptr);
  Interface().ReleaseIndexBuffer(nullptr);
  // These give up the creation references, so both buffers are destroyed and the live count falls
  // by two.
  Interface().ReleaseVertexBuffer(vertices);
  Interface().ReleaseIndexBuffer(indices);
  EXPECT_EQ(device_.Control()->CountLiveObjects(), live - 2);
}

TEST_F(CustomDrawInterfaceTest, HostileSizesAreRefusedWithoutTheCallback) {
  struct Case {
    const char* name;
    bool index;
    uint32_t size;  // bytes, or indices
  };
  // Doubled in 32 bits, 0x80000000 indices would come to 0 bytes and 0xFFFFFFFF to 0xFFFFFFFE, so
  // the count has to be checked before it is turned into a byte size.
  const Case cases[] = {
      {"no vertex bytes", false, 0},
      {"no indices", true, 0},
      {"an index count whose bytes pass 32 bits", true, 0x80000000u},
      {"an index count of 2^32 - 1", true, 0xFFFFFFFFu},
      {"more vertex bytes than the device makes", false, 0xFFFFFFFFu},
  };
  const uint32_t live = device_.Control()->CountLiveObjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillRecord fill;
    if (c.index) {
      EXPECT_EQ(Interface().CreateIndexBuffer(c.size, &FillIndices, &fill), nullptr);
    } else {
      EXPECT_EQ(Interface().CreateVertexBuffer(c.size, &FillVertices, &fill), nullptr);
    }
    // A refused buffer has no memory to fill, so the callback must not run, and nothing may stay
    // alive on the device.
    EXPECT_EQ(fill.calls, 0);
    EXPECT_EQ(device_.Control()->CountLiveObjects(), live);
  }
  // Without a fill callback the buffer is made and left as the device made it.
  devicekit::IVertexBuffer* unfilled = Interface().CreateVertexBuffer(16, nullptr, nullptr);
  ASSERT_NE(unfilled, nullptr);
  // The caller owns the reference it was given and may release it on the buffer itself as well as
  // through the interface.
  unfilled->Release();
}

// Uses plain TEST so that no fixture makes a device; googletest does not allow TEST and TEST_F in
// one suite, hence the separate suite name.
TEST(CustomDrawInterfaceWithoutDeviceTest, NothingIsMade) {
  // A device left over from another test would make the checks below meaningless, so the test
  // stops here. The arguments that follow are ordinary ones, which leaves the missing device as
  // the only cause for refusal.
  ASSERT_EQ(GetRenderDevice().GetDevice(), nullptr);
  FillRecord fill;
  EXPECT_EQ(GetWin32CustomRender().CreateVertexBuffer(16, &FillVertices, &fill), nullptr);
  EXPECT_EQ(GetWin32CustomRender().CreateIndexBuffer(4, &FillIndices, &fill), nullptr);
  const EngineVertexElement position{0, 2, 0, 0};
  EXPECT_EQ(GetWin32CustomRender().GetVertexLayout(1, &position), nullptr);
  EXPECT_EQ(fill.calls, 0);
}

}  // namespace
}  // namespace qv::test
