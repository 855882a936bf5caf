// Overlay handles: the item's defaults and setters, the layer order of insertion, and the final
// release, which deletes the handle at once and leaves the item's destruction to the render
// thread, after every command posted before it.
#include <atomic>
#include <thread>

#include "engine/render/handles/OverlayHandle.h"
#include "engine/render/handles/SceneHandleFactories.h"
#include "engine/render/overlay/OverlayItem.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/TextureSources.h"
#include "engine/render/proxy/RenderProxy.h"
#include "tests/render/handles/HandleTestSupport.h"

namespace qv::test {
namespace {

// Counts its references and notes the thread of its last release.
class CountedTexture final : public ICountedTextureObject {
 public:
  void AddRef() override { ++references; }
  void Release() override {
    --references;
    releasedOn = std::this_thread::get_id();
  }
  std::atomic<int> references{1};
  std::thread::id releasedOn;
};

// An overlay handle that notes when it was deleted.
class NotingOverlayHandle final : public COverlayHandle {
 public:
  NotingOverlayHandle(COverlayItem* item, std::atomic<bool>* deleted) : COverlayHandle(item), deleted_(deleted) {}

 private:
  ~NotingOverlayHandle() override { deleted_->store(true); }
  std::atomic<bool>* deleted_;
};

std::vector<uint32_t> LayerValues(uint32_t layer) {
  std::vector<uint32_t> values;
  for (const COverlayItem& item : *GetOverlayList().GetLayer(layer)) values.push_back(item.GetValue());
  return values;
}

using OverlayHandle = HandleTest;

TEST_F(OverlayHandle, ItemsTakeTheirDefaultsSettersAndLayerOrder) {
  CountedTexture texture;
  CRenderProxy* proxy = new CRenderProxy();
  // Priorities 5, 1, 5 and one beyond the six layers; each item's value is its creation order.
  const uint8_t priorities[] = {5, 1, 5};
  COverlayHandle* handles[3] = {};
  for (uint32_t i = 0; i < 3; ++i) {
    handles[i] = CreateOverlayHandle(&texture, proxy, 2, priorities[i]);
    handles[i]->SetValue(i + 1);
  }
  COverlayHandle* outside = CreateOverlayHandle(nullptr, nullptr, 6, 0);
  EXPECT_EQ(LayerValues(2), (std::vector<uint32_t>{2, 3, 1})) << "ascending priority; newer before older equals";
  EXPECT_EQ(texture.references, 4);
  EXPECT_EQ(proxy->GetBlock()->GetRefCount(), 4);

  const COverlayItem& item = *handles[0]->GetItem();
  EXPECT_EQ(item.GetDestRect().right, 1.0f);
  EXPECT_EQ(item.GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(item.GetFlag(), 0);
  EXPECT_EQ(item.GetLayer(), 2);
  handles[0]->SetDestRect(0.25f, 0.25f, 0.75f, 0.5f);
  handles[0]->SetSourceRect(0.0f, 0.5f, 0.5f, 1.0f);
  handles[0]->SetColor(0x80FF0000u);
  handles[0]->SetFlag(1);
  EXPECT_EQ(item.GetDestRect().bottom, 0.5f);
  EXPECT_EQ(item.GetSourceRect().top, 0.5f);
  EXPECT_EQ(item.GetColor(), 0x80FF0000u);
  EXPECT_EQ(item.GetFlag(), 1);

  handles[1]->AddRef();
  handles[1]->Release();
  EXPECT_EQ(LayerValues(2).size(), 3u) << "a reference remains";
  for (COverlayHandle* handle : handles) handle->Release();
  outside->Release();
  EXPECT_TRUE(LayerValues(2).empty());
  EXPECT_EQ(texture.references, 1);
  EXPECT_EQ(proxy->GetBlock()->GetRefCount(), 1);
  proxy->Release();
}

TEST_F(OverlayHandle, ReleaseDeletesTheHandleNowAndTheItemOnTheRenderThread) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  CountedTexture texture;
  std::atomic<bool> deleted{false};
  auto* item = new COverlayItem(&texture, nullptr, 0, 0);
  ring.PostCall(&COverlayList::Insert, item);
  ring.Kick();
  COverlayHandle* handle = new NotingOverlayHandle(item, &deleted);

  static std::atomic<bool> gateOpen;
  gateOpen = false;
  ring.SetSingleThreadMode(false);
  std::thread::id renderId;
  std::thread render([&] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    renderId = std::this_thread::get_id();
    while (ring.ExecuteOne()) {
    }
  });
  // Hold the render thread in a command, so the destruction posted next must wait behind it.
  ring.PostCall(+[] {
    while (!gateOpen.load()) std::this_thread::yield();
  });
  ring.Kick();
  handle->SetValue(42);
  handle->Release();
  EXPECT_TRUE(deleted.load()) << "the handle goes at once";
  EXPECT_EQ(texture.references.load(), 2) << "the item still holds its texture source";
  gateOpen = true;
  ring.PostStop();
  render.join();
  EXPECT_EQ(texture.references.load(), 1);
  EXPECT_EQ(texture.releasedOn, renderId) << "the item died on the render thread";
  EXPECT_TRUE(LayerValues(0).empty());
}

}  // namespace
}  // namespace qv::test
