// Pose buffers: the layout of the one allocation, the flip between the game side's half and the
// render side's, the clamps on what the handle copies in, and node transforms stored in the
// instance's space.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/render/world/PoseBuffer.h"

namespace qv {
namespace {

// A handle holding a fresh buffer; the test's own reference to the buffer is dropped.
struct HandleWithBuffer {
  explicit HandleWithBuffer(uint32_t nodes, uint32_t bits) {
    auto* buffer = new CPoseBuffer();
    EXPECT_TRUE(buffer->Resize(nodes, bits));
    handle->SetBuffer(buffer);
    buffer->Release();
  }
  ~HandleWithBuffer() { handle->Release(); }
  CPoseBuffer& Buffer() {
    CPoseBuffer* buffer = handle->AcquireBuffer();
    buffer->Release();  // the handle still holds it
    return *buffer;
  }
  CPoseBufferHandle* handle = new CPoseBufferHandle();
};

RigidTransform At(float x) { return RigidTransform({x, 0.0f, 0.0f}, Quaternion()); }

TEST(PoseBuffer, BitSetsAndArraysShareOneBlockInOrder) {
  struct Case {
    uint32_t nodes;
    uint32_t bits;
    uint32_t setBytes;
  };
  // 0-31 bits still get a 4-byte set; a count that is not a multiple of 8 keeps its last bits.
  const Case cases[] = {{4, 64, 8}, {4, 16, 4}, {0, 0, 4}, {3, 33, 5}, {1, 65, 9}, {7, 256, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nodes << " nodes, " << c.bits << " bits");
    auto* buffer = new CPoseBuffer();
    ASSERT_TRUE(buffer->Resize(c.nodes, c.bits));
    EXPECT_EQ(buffer->GetBitSetBytes(), c.setBytes);
    EXPECT_EQ(buffer->GetBitCount(), c.bits);
    EXPECT_EQ(buffer->GetNodeCount(), c.nodes);
    const auto* start = reinterpret_cast<const uint8_t*>(buffer->GetTransforms(0));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(buffer->GetTransforms(1)), start + c.nodes * sizeof(RigidTransform));
    EXPECT_EQ(buffer->GetBits(0), start + 2 * c.nodes * sizeof(RigidTransform));
    const uint8_t* second = buffer->GetBits(1);
    EXPECT_GE(second, buffer->GetBits(0) + c.setBytes);
    EXPECT_LT(second, buffer->GetBits(0) + c.setBytes + 4);
    EXPECT_EQ((second - start) % 4, 0);
    // Every byte of both sets is in the block (ASan) and starts clear.
    for (uint8_t half = 0; half < 2; ++half) {
      for (uint32_t i = 0; i < c.setBytes; ++i) EXPECT_EQ(buffer->GetBits(half)[i], 0);
    }
    for (uint32_t b = 0; b < c.bits; ++b) EXPECT_FALSE(buffer->IsPreviousBitSet(b));
    buffer->Release();
  }
}

TEST(PoseBuffer, ResizeAndResetGiveIdentityTransforms) {
  HandleWithBuffer held(3, 64);
  std::vector<RigidTransform> moved(3, RigidTransform({1, 2, 3}, Quaternion{0.0f, 1.0f, 0.0f, 0.0f}));
  held.handle->WriteTransforms(moved.data(), 3);
  held.handle->Flip();
  held.handle->WriteTransforms(moved.data(), 3);
  held.handle->Reset();
  for (uint8_t half = 0; half < 2; ++half) {
    for (uint32_t i = 0; i < 3; ++i) {
      const RigidTransform& t = held.Buffer().GetTransforms(half)[i];
      EXPECT_EQ(t.position, (Vec3{0, 0, 0}));
      EXPECT_EQ(t.rotation.x, 0.0f);
      EXPECT_EQ(t.rotation.y, 0.0f);
      EXPECT_EQ(t.rotation.z, 0.0f);
      EXPECT_EQ(t.rotation.w, 1.0f);
    }
  }
  // A second Resize replaces the block.
  CPoseBuffer& buffer = held.Buffer();
  ASSERT_TRUE(buffer.Resize(5, 16));
  EXPECT_EQ(buffer.GetNodeCount(), 5u);
  EXPECT_EQ(buffer.GetTransforms(0)[4].rotation.w, 1.0f);
}

TEST(PoseBuffer, FlipHandsTheWrittenHalfToTheRenderSide) {
  HandleWithBuffer held(1, 64);
  CPoseBuffer& buffer = held.Buffer();
  // A fresh buffer's halves start apart: the render side never reads the half being written.
  EXPECT_EQ(buffer.GetCurrentIndex(), 0);
  EXPECT_EQ(buffer.GetPreviousIndex(), 1);

  // Frame 1: the game side writes half 0; before its flip the render side still sees no pose
  // (identity, no hidden piece), not a half-written one.
  const RigidTransform first = At(1.0f);
  const uint32_t firstBits[2] = {0x1u, 0x0u};
  held.handle->WriteTransforms(&first, 1);
  held.handle->WriteBits(firstBits, 2);
  EXPECT_EQ(buffer.GetTransforms(buffer.GetPreviousIndex())[0].position.x, 0.0f);
  EXPECT_FALSE(buffer.IsPreviousBitSet(0));
  // The flip hands half 0 over.
  held.handle->Flip();
  EXPECT_EQ(buffer.GetPreviousIndex(), 0);
  EXPECT_EQ(buffer.GetCurrentIndex(), 1);
  EXPECT_EQ(buffer.GetTransforms(buffer.GetPreviousIndex())[0].position.x, 1.0f);
  EXPECT_TRUE(buffer.IsPreviousBitSet(0));
  EXPECT_FALSE(buffer.IsPreviousBitSet(33));

  // Frame 2 goes into the other half; until its flip the render side still sees frame 1.
  const RigidTransform second = At(2.0f);
  const uint32_t secondBits[2] = {0x0u, 0x2u};
  held.handle->WriteTransforms(&second, 1);
  held.handle->WriteBits(secondBits, 2);
  EXPECT_EQ(buffer.GetTransforms(buffer.GetPreviousIndex())[0].position.x, 1.0f);
  EXPECT_TRUE(buffer.IsPreviousBitSet(0));
  held.handle->Flip();
  EXPECT_EQ(buffer.GetPreviousIndex(), 1);
  EXPECT_EQ(buffer.GetCurrentIndex(), 0);
  EXPECT_EQ(buffer.GetTransforms(buffer.GetPreviousIndex())[0].position.x, 2.0f);
  EXPECT_FALSE(buffer.IsPreviousBitSet(0));
  EXPECT_TRUE(buffer.IsPreviousBitSet(33));
}

TEST(PoseBuffer, BitsAtOrPastTheCountReadFalse) {
  // Piece indices come from mesh files as 0-255; a 16-bit buffer answers false past bit 15 even
  // where its 4-byte set has the bit on.
  HandleWithBuffer held(1, 16);
  const uint32_t all = 0xFFFFFFFFu;
  held.handle->WriteBits(&all, 1);
  held.handle->Flip();
  CPoseBuffer& buffer = held.Buffer();
  EXPECT_TRUE(buffer.IsPreviousBitSet(15));
  for (uint32_t b : {16u, 31u, 32u, 255u, 0xFFFFFFFFu}) EXPECT_FALSE(buffer.IsPreviousBitSet(b)) << b;

  auto* empty = new CPoseBuffer();
  ASSERT_TRUE(empty->Resize(2, 0));
  EXPECT_FALSE(empty->IsPreviousBitSet(0));
  empty->Release();
}

TEST(PoseBuffer, WritesAreClampedToTheBuffer) {
  HandleWithBuffer held(2, 16);
  CPoseBuffer& buffer = held.Buffer();
  // More transforms and words than the buffer holds: only what fits is copied (ASan sees any
  // write past the block).
  const std::vector<RigidTransform> many{At(1), At(2), At(3), At(4), At(5)};
  held.handle->WriteTransforms(many.data(), static_cast<uint32_t>(many.size()));
  EXPECT_EQ(buffer.GetTransforms(0)[0].position.x, 1.0f);
  EXPECT_EQ(buffer.GetTransforms(0)[1].position.x, 2.0f);
  EXPECT_EQ(buffer.GetTransforms(1)[0].position.x, 0.0f) << "spilled into the other half";

  const uint32_t words[3] = {0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu};
  held.handle->WriteBits(words, 3);
  EXPECT_EQ(buffer.GetBits(0)[3], 0xAA);
  EXPECT_EQ(buffer.GetBits(1)[0], 0x00) << "spilled into the other set";
  // A count whose byte size wraps 32 bits copies no more than the set either.
  held.handle->WriteBits(words, 0x40000001u);
  EXPECT_EQ(buffer.GetBits(1)[0], 0x00);

  // Fewer transforms than nodes leave the rest as they were.
  const RigidTransform one = At(9);
  held.handle->WriteTransforms(&one, 1);
  EXPECT_EQ(buffer.GetTransforms(0)[0].position.x, 9.0f);
  EXPECT_EQ(buffer.GetTransforms(0)[1].position.x, 2.0f);
}

TEST(PoseBuffer, NodeTransformsAreStoredInTheScaledInstancesSpace) {
  HandleWithBuffer held(2, 64);
  const float h = std::sqrt(0.5f);
  // The instance: at (10, 0, 0), turned 90 degrees about y (x goes to -z, z to x), scale 2.
  const ScaledTransform instance({10, 0, 0}, Quaternion{0, h, 0, h}, 2.0f);
  // Node 0 sits at (1, 2, 3) in the instance's space, unturned: in the world that is
  // (10, 0, 0) + 2 x (3, 2, -1). Node 1 is the instance's own origin turned a further 90 degrees.
  const ScaledTransform nodes[2] = {
      ScaledTransform({16, 4, -2}, Quaternion{0, h, 0, h}, 2.0f),
      ScaledTransform({10, 0, 0}, Quaternion{0, 1, 0, 0}, 2.0f),
  };
  held.handle->StoreNodeTransforms(instance, nodes, 2);
  const RigidTransform* out = held.Buffer().GetTransforms(0);
  EXPECT_NEAR(out[0].position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(out[0].position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(out[0].position.z, 3.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(out[0].rotation.w), 1.0f, 1e-5f);
  EXPECT_NEAR(out[1].position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(out[1].position.z, 0.0f, 1e-5f);
  // conjugate(90 about y) x (180 about y) = 90 about y.
  EXPECT_NEAR(out[1].rotation.y, h, 1e-5f);
  EXPECT_NEAR(out[1].rotation.w, h, 1e-5f);

  // More nodes than the buffer holds are clamped.
  const ScaledTransform three[3] = {nodes[0], nodes[1], nodes[0]};
  held.handle->StoreNodeTransforms(instance, three, 3);
}

TEST(PoseBufferHandle, WithoutABufferEveryOperationDoesNothing) {
  auto* handle = new CPoseBufferHandle();
  EXPECT_FALSE(handle->HasBuffer());
  EXPECT_EQ(handle->AcquireBuffer(), nullptr);
  const RigidTransform t;
  const uint32_t word = 1;
  handle->WriteTransforms(&t, 1);
  handle->StoreNodeTransforms(ScaledTransform(), nullptr, 4);
  handle->WriteBits(&word, 1);
  handle->Flip();
  handle->Reset();
  EXPECT_EQ(handle->Release(), 0);
}

TEST(PoseBufferHandle, ReplacingTheBufferMovesTheHandlesReference) {
  auto* handle = new CPoseBufferHandle();
  auto* first = new CPoseBuffer();
  auto* second = new CPoseBuffer();
  ASSERT_TRUE(first->Resize(1, 64));
  ASSERT_TRUE(second->Resize(1, 64));

  handle->SetBuffer(first);
  EXPECT_EQ(first->GetRefCount(), 2);
  CPoseBuffer* acquired = handle->AcquireBuffer();
  EXPECT_EQ(acquired, first);
  EXPECT_EQ(first->GetRefCount(), 3);
  acquired->Release();

  handle->SetBuffer(second);
  EXPECT_EQ(first->GetRefCount(), 1);
  EXPECT_EQ(second->GetRefCount(), 2);
  handle->SetBuffer(second);  // the same buffer again keeps one reference
  EXPECT_EQ(second->GetRefCount(), 2);
  handle->SetBuffer(nullptr);
  EXPECT_FALSE(handle->HasBuffer());
  EXPECT_EQ(second->GetRefCount(), 1);

  // The handle's last release drops the buffer it holds.
  handle->SetBuffer(first);
  first->Release();
  second->Release();
  EXPECT_EQ(handle->Release(), 0);  // frees `first` with it (LSan)
}

}  // namespace
}  // namespace qv
