// A handle's buffer replaced on one thread while another writes through the handle and acquires
// the buffer: every buffer that was handed out stays alive until its taker is done, and every
// buffer is freed once (ASan, LSan and TSan runs).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/render/world/PoseBuffer.h"

namespace qv {
namespace {

TEST(PoseBufferHandleThreads, AcquireAndWritesSurviveAConcurrentReplace) {
  constexpr int kRounds = 2000;
  auto* handle = new CPoseBufferHandle();
  std::atomic<bool> done{false};

  std::thread replacer([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto* buffer = new CPoseBuffer();
      buffer->Resize(static_cast<uint32_t>(1 + i % 4), 64);
      handle->SetBuffer(buffer);
      buffer->Release();
    }
    handle->SetBuffer(nullptr);
    done.store(true, std::memory_order_release);
  });

  const RigidTransform transforms[4];
  const uint32_t bits[2] = {0x5u, 0x0u};
  while (!done.load(std::memory_order_acquire)) {
    handle->WriteTransforms(transforms, 4);
    handle->WriteBits(bits, 2);
    handle->Flip();
    if (CPoseBuffer* buffer = handle->AcquireBuffer()) {
      EXPECT_LE(buffer->GetNodeCount(), 4u);
      EXPECT_GE(buffer->GetRefCount(), 1);
      buffer->Release();
    }
  }
  replacer.join();
  EXPECT_FALSE(handle->HasBuffer());
  handle->Release();
}

// Before its first flip a fresh buffer's game side fills the current half while the render side
// reads the previous one: the two must be different memory (TSan run).
TEST(PoseBufferHandleThreads, TheFirstFrameIsWrittenApartFromWhatTheRenderSideReads) {
  constexpr int kRounds = 2000;
  auto* handle = new CPoseBufferHandle();
  auto* fresh = new CPoseBuffer();
  ASSERT_TRUE(fresh->Resize(4, 64));
  handle->SetBuffer(fresh);
  fresh->Release();
  CPoseBuffer* buffer = handle->AcquireBuffer();
  std::atomic<bool> written{false};

  std::thread game([&] {
    RigidTransform transforms[4];
    const uint32_t bits[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int i = 0; i < kRounds; ++i) {
      transforms[i % 4].position.x = static_cast<float>(i);
      handle->WriteTransforms(transforms, 4);
      handle->WriteBits(bits, 2);
    }
    written.store(true, std::memory_order_release);
  });

  bool sawPose = false;
  while (!written.load(std::memory_order_acquire)) {
    const RigidTransform* read = buffer->GetTransforms(buffer->GetPreviousIndex());
    for (uint32_t node = 0; node < 4; ++node) sawPose |= read[node].position.x != 0.0f;
    sawPose |= buffer->IsPreviousBitSet(0) || buffer->IsPreviousBitSet(63);
  }
  game.join();
  EXPECT_FALSE(sawPose) << "the render side saw the frame being written";
  handle->Flip();
  EXPECT_TRUE(buffer->IsPreviousBitSet(63));
  buffer->Release();
  handle->Release();
}

}  // namespace
}  // namespace qv
