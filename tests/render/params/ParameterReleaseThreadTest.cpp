// Objects that must die on the render thread but may lose their last reference anywhere: parameter
// blocks and texture references dropped on the game thread or a worker wait for the render thread,
// and a command that carries the last reference destroys the object at once on the render thread.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/texture/TextureRef.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/params/ProcessRenderThread.h"
#include "tests/render/params/TextureSourceFakes.h"

namespace qv {
namespace {

using test::FakeDynamicTexture;
using test::PostOnProcessRing;
using test::ProcessRenderThread;
using test::RenderGate;

// Runs on the render thread: reads the count the probe watches when the commands before it are
// done.
struct CountProbe {
  std::function<int()> count;
  std::atomic<int> seen{-1};
  void Read() { seen.store(count()); }
};

template <class T>
void CarryLastReference(const TRenderRef<T>&) {}

// How the last reference of an object goes: on the test's (game) thread, on a worker, or inside a
// command on the render thread (then a probe posted right after sees the object gone).
enum class Dropper { kGameThread, kWorker, kCommand };

struct DropRow {
  const char* label;
  Dropper dropper;
};
constexpr DropRow kDropRows[] = {
    {"GameThread", Dropper::kGameThread},
    {"Worker", Dropper::kWorker},
    {"CommandOnTheRenderThread", Dropper::kCommand},
};

template <class T>
void DropLastReference(Dropper dropper, T* object) {
  switch (dropper) {
    case Dropper::kGameThread: object->Release(); break;
    case Dropper::kWorker: std::thread([object] { object->Release(); }).join(); break;
    case Dropper::kCommand:
      PostOnProcessRing([&](CRenderCommandQueue& ring) {
        ring.PostCall(&CarryLastReference<T>, TRenderRef<T>(object));
      });
      object->Release();  // the command's reference is the last now
      break;
  }
}

TEST(ParameterBlockRelease, TheLastReferenceDroppedAnywhereDestroysTheBlockOnTheRenderThread) {
  for (const DropRow& row : kDropRows) {
    SCOPED_TRACE(row.label);
    FakeDynamicTexture texture;
    auto* block = new CParameterBlock;
    block->SetDynamicTexture(1, &texture);
    CountProbe probe{[&] { return texture.Count(); }};
    ProcessRenderThread render;
    RenderGate gate;
    gate.Post();
    DropLastReference(row.dropper, block);
    PostOnProcessRing([&](CRenderCommandQueue& ring) { ring.PostCall(&probe, &CountProbe::Read); });
    EXPECT_EQ(texture.Count(), 2) << "destroyed before the render thread got to it";
    gate.Open();
    render.Stop();
    EXPECT_EQ(probe.seen.load(), 1);
    EXPECT_EQ(texture.Count(), 1);
    EXPECT_EQ(texture.LastReleaseThread(), render.Id());
  }
}

TEST(TextureRefRelease, TheLastReferenceDroppedAnywhereDestroysTheReferenceOnTheRenderThread) {
  for (const DropRow& row : kDropRows) {
    SCOPED_TRACE(row.label);
    ResourceHandleRef lookup;
    ASSERT_TRUE(GetResourceHandle("walls\\brick.tex", lookup));
    ResourceHandle* handle = lookup.Get();
    handle->AddRef();  // the test's own, beside the one the texture reference takes over
    auto* texture = new CTextureRef(std::move(lookup), false);
    CountProbe probe{[&] { return handle->GetRefCount(); }};
    ProcessRenderThread render;
    RenderGate gate;
    gate.Post();
    DropLastReference(row.dropper, texture);
    PostOnProcessRing([&](CRenderCommandQueue& ring) { ring.PostCall(&probe, &CountProbe::Read); });
    EXPECT_EQ(handle->GetRefCount(), 2) << "destroyed before the render thread got to it";
    gate.Open();
    render.Stop();
    EXPECT_EQ(probe.seen.load(), 1);
    EXPECT_EQ(handle->GetRefCount(), 1);
    handle->Release();
  }
  EXPECT_EQ(CountResourceHandles(), 0u);
}

}  // namespace
}  // namespace qv
