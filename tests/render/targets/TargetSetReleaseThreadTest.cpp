// A render-target set's last reference may go on any thread: dropped on the game thread or a
// worker its destruction waits for the render thread; carried by a command it dies at once there.
// A set made empty on the game thread gets its targets from a posted command.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/render/params/RenderRef.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/targets/SharedTargetPools.h"
#include "tests/render/params/ProcessRenderThread.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::Format;
using test::PostOnProcessRing;
using test::ProcessRenderThread;
using test::RenderGate;

void CarryLastReference(const TRenderRef<CRenderTargetSet>&) {}

// Read on the render thread once the commands before it are done.
struct PoolProbe {
  std::atomic<int> seen{-1};
  void Read() { seen.store(static_cast<int>(GetSharedTargetCount(SharedTargetPool::kRenderTarget))); }
};

class TargetSetReleaseThreadTest : public test::NullRenderDeviceTest {};

TEST_F(TargetSetReleaseThreadTest, TheLastReferenceDroppedAnywhereDestroysTheSetOnTheRenderThread) {
  enum class Dropper { kGameThread, kWorker, kCommand };
  struct Row {
    const char* label;
    Dropper dropper;
  };
  const Row rows[] = {{"GameThread", Dropper::kGameThread},
                      {"Worker", Dropper::kWorker},
                      {"CommandOnTheRenderThread", Dropper::kCommand}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CRenderTargetSet* set = nullptr;
    ASSERT_TRUE(CreateRenderTargetSet(32, 32, 0x2, Format::A8R8G8B8, set));
    ASSERT_EQ(GetSharedTargetCount(SharedTargetPool::kRenderTarget), 5u);
    PoolProbe probe;
    {
      ProcessRenderThread render;
      RenderGate gate;
      gate.Post();
      switch (row.dropper) {
        case Dropper::kGameThread:
          set->Release();
          break;
        case Dropper::kWorker:
          std::thread([set] { set->Release(); }).join();
          break;
        case Dropper::kCommand:
          PostOnProcessRing([&](CRenderCommandQueue& ring) {
            ring.PostCall(&CarryLastReference, TRenderRef<CRenderTargetSet>(set));
          });
          set->Release();  // the command's reference is the last now
          break;
      }
      PostOnProcessRing([&](CRenderCommandQueue& ring) { ring.PostCall(&probe, &PoolProbe::Read); });
      EXPECT_EQ(GetSharedTargetCount(SharedTargetPool::kRenderTarget), 5u)
          << "destroyed before the render thread got to it";
      gate.Open();
      render.Stop();
    }
    EXPECT_EQ(probe.seen.load(), 0) << "destroyed by the time the next command ran";
  }
}

TEST_F(TargetSetReleaseThreadTest, AnEmptySetMadeOnTheGameThreadIsCreatedByAPostedCommand) {
  CRenderTargetSet* set = nullptr;
  ASSERT_TRUE(CreateEmptyRenderTargetSet(set));
  EXPECT_EQ(set->GetRefCount(), 1);
  EXPECT_EQ(set->GetColorTexture(), nullptr);
  {
    ProcessRenderThread render;
    RenderGate gate;
    gate.Post();
    CRenderCommandQueue& ring = GetRenderCommandQueue();
    ring.ClaimProducer();
    ASSERT_TRUE(PostCreateTargetsOfEmptySet(set, 48, 24, 0x1));
    ring.ReleaseProducer();
    EXPECT_EQ(FirstTargetTexture(), nullptr) << "made before the render thread got to it";
    gate.Open();
    render.Stop();
  }
  ASSERT_NE(set->GetColorTexture(), nullptr);
  EXPECT_EQ(set->GetWidth(), 48u);
  EXPECT_EQ(set->GetColorFormat(), Format::A8R8G8B8);
  EXPECT_NE(set->GetDepthSurface(0), nullptr);
  EXPECT_EQ(set->GetRefCount(), 1) << "the command gave its reference back";
  set->Release();
}

}  // namespace
}  // namespace qv
