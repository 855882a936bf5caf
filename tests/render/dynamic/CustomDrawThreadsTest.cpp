// Custom draw across threads: static buffers made, filled and read back on a game thread while
// the render thread draws frames from the dynamic buffers, with reservations posted from the game
// thread; and the frame memory's new frame number reaching the render thread in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/dynamic/DeviceSceneBracket.h"
#include "engine/render/dynamic/RenderCustomDraw.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "tests/render/dynamic/DynamicBufferFixture.h"
#include "tests/render/params/ProcessRenderThread.h"

namespace qv::test {
namespace {

const EngineVertexElement kPosition[] = {{0, 2, 0, 0}};

// Written on the render thread and read by the test once that thread has stopped. The counters are
// atomic because another thread than their owner adds to them.
struct FrameResults {
  std::atomic<int> drawn{0};
  std::atomic<int> failures{0};
};

// One frame on the render thread: vertices through a dynamic lock, a triangle list, a shape.
void DrawFrame(CVertexLayout* layout, FrameResults* results) {
  CDynamicBufferManager& manager = GetDynamicBufferManager();
  // Failures are added up rather than asserted, as this runs on the render thread; the test checks
  // the sum at the end.
  int failures = BeginDeviceScene() ? 0 : 1;
  manager.SetVertexLayout(layout);
  DynamicVertexLock lock;
  // A granularity of 3 means that even a shortened lock holds whole triangles.
  if (manager.LockVertices(3, 30, 3, &lock) == kDrawOk) {
    // Widened to size_t before the multiplication, so the product is not formed in 32 bits.
    std::memset(lock.data, 0, size_t{lock.count} * lock.stride);
    // Start and count are copied first because unlocking clears the record, and the draw below
    // still needs them.
    const uint32_t start = lock.startVertex;
    const uint32_t count = lock.count;
    failures += manager.UnlockVertices(&lock) != kDrawOk;
    failures += manager.DrawPrimitive(primitive::kTriangleList, start, count) != kDrawOk;
  } else {
    ++failures;
  }
  failures += manager.DrawSphereShape() != kDrawOk;
  manager.UnbindStreams();
  failures += EndDeviceScene() ? 0 : 1;
  results->failures += failures;
  ++results->drawn;
}

// `user` carries a number and not an address: the seed is cast into the pointer and back. Byte i
// becomes seed + i, so seed 5 gives 5, 6, 7 and so on, and a buffer filled for another seed is
// told apart.
void FillPattern(uint32_t bytes, void* data, void* user) {
  const auto seed = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(user));
  for (uint32_t i = 0; i < bytes; ++i) static_cast<uint8_t*>(data)[i] = static_cast<uint8_t>(seed + i);
}

// The same pattern in 16-bit steps; `count` is in indices here, not in bytes.
void FillIndexPattern(uint32_t count, uint16_t* indices, void* user) {
  const auto seed = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(user));
  for (uint32_t i = 0; i < count; ++i) indices[i] = static_cast<uint16_t>(seed + i);
}

// Offset 0 and size 0 lock the whole buffer. `bytes` is a byte count for both kinds of buffer. For
// indices only even bytes are compared: i = 4 checks element 2 against seed + 2, while odd i pass.
template <typename Buffer>
bool HoldsPattern(Buffer* buffer, uint32_t bytes, uint8_t seed, bool index) {
  void* data = nullptr;
  if (buffer->Lock(0, 0, &data, devicekit::lock::kReadOnly) != devicekit::kOk || data == nullptr)
    return false;
  bool ok = true;
  for (uint32_t i = 0; i < bytes && ok; ++i) {
    if (index) {
      ok = i % 2 != 0 || static_cast<uint16_t*>(data)[i / 2] == static_cast<uint16_t>(seed + i / 2);
    } else {
      ok = static_cast<uint8_t*>(data)[i] == static_cast<uint8_t>(seed + i);
    }
  }
  buffer->Unlock();
  return ok;
}

TEST(CustomDrawThreadsTest, GameThreadMakesStaticBuffersWhileTheRenderThreadDraws) {
  NullRenderDevice device;
  ASSERT_TRUE(device.Created());
  ASSERT_TRUE(GetDynamicBufferManager().Create());
  ASSERT_TRUE(NullRenderDevice::BindEmptyProgram());
  CWin32CustomRender& customDraw = GetWin32CustomRender();
  // The test holds this reference until the end, so the game thread's get and release pairs below
  // do not drop the last one and must keep finding the same layout.
  CVertexLayout* layout = customDraw.GetVertexLayout(1, kPosition);
  ASSERT_NE(layout, nullptr);
  FrameResults results;
  std::atomic<int> gameFailures{0};
  constexpr int kFrames = 60;
  {
    ProcessRenderThread render;
    std::thread game([&] {
      for (uintptr_t i = 0; i < 120; ++i) {
        // Sizes run from 16 to 135 bytes. At 17 bytes the index buffer gets 17 / 2 = 8 indices,
        // which is why the check below covers 17 / 2 * 2 = 16 bytes.
        const uint32_t bytes = 16 + static_cast<uint32_t>(i);
        devicekit::IVertexBuffer* vertices =
            customDraw.CreateVertexBuffer(bytes, &FillPattern, reinterpret_cast<void*>(i));
        devicekit::IIndexBuffer* indices =
            customDraw.CreateIndexBuffer(bytes / 2, &FillIndexPattern, reinterpret_cast<void*>(i));
        if (vertices == nullptr || indices == nullptr ||
            !HoldsPattern(vertices, bytes, static_cast<uint8_t>(i), false) ||
            !HoldsPattern(indices, bytes / 2 * 2, static_cast<uint8_t>(i), true)) {
          ++gameFailures;
        }
        customDraw.ReleaseVertexBuffer(vertices);
        customDraw.ReleaseIndexBuffer(indices);
        // The shared layout, found again and dropped here; reservations posted from here.
        CVertexLayout* again = customDraw.GetVertexLayout(1, kPosition);
        if (again != layout) ++gameFailures;
        if (again != nullptr) again->Release();
        // Equal amounts are reserved and released, so the pair takes no lasting room from the
        // frames being drawn meanwhile.
        customDraw.ReserveVertexBytes(64);
        customDraw.ReleaseVertexBytes(64);
        uint32_t vertexSize = 0;
        customDraw.GetDynamicBufferSizes(&vertexSize, nullptr);
        if (vertexSize != 4194304u) ++gameFailures;
      }
    });
    for (int frame = 0; frame < kFrames; ++frame) {
      // The command carries bare pointers to the layout and the results. Both must stay alive
      // until the render thread has stopped.
      PostOnProcessRing([&](CRenderCommandQueue& ring) { ring.PostCall(&DrawFrame, layout, &results); });
    }
    // The game thread posts reservations to the render thread, so it has to finish before that
    // thread is stopped. The later check for all 60 frames also needs `Stop` to let the posted
    // commands run out.
    game.join();
    render.Stop();
  }
  EXPECT_EQ(gameFailures.load(), 0);
  EXPECT_EQ(results.drawn.load(), kFrames);
  EXPECT_EQ(results.failures.load(), 0);
  // The test's own reference goes before the cache is freed, and all of this happens while the
  // device still exists.
  layout->Release();
  GetVertexLayoutCache().Free();
  GetDynamicBufferManager().ReleaseAll();
}

TEST(CustomDrawThreadsTest, FlippedFrameNumberReachesTheRenderThreadInOrder) {
  CCustomDrawMemory memory;
  ASSERT_TRUE(memory.Allocate(64));
  uint32_t seenAfterGate = 0;
  {
    ProcessRenderThread render;
    RenderGate gate;
    // Holds the render thread at the gate, so both flips below are queued behind it and cannot be
    // carried out early.
    gate.Post();
    memory.Flip();
    memory.Flip();
    // Posted behind the held command: the game side is at frame 2 at once.
    EXPECT_EQ(memory.GetGameFrame(), 2u);
    gate.Open();
    render.Stop();
    // Read after the stop, when both posted frame numbers have arrived. Were they applied in the
    // wrong order, this would be 1.
    seenAfterGate = memory.GetRenderFrame();
  }
  EXPECT_EQ(seenAfterGate, 2u);
}

}  // namespace
}  // namespace qv::test
