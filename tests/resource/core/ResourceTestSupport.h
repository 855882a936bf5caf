// A deterministic single-thread harness for the resource core: a fake kind of text resources
// ("txt", with hooks into its load and finalisation), files in a private folder mounted into the
// file manager, and steps that run the loader and the finaliser on the test's own thread. Every
// test ends with no handle left in the table and no text object alive.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "engine/core/stream/Stream.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv::test {

// What a text resource turns into. The magic shows a read of destroyed data.
struct FakeText {
  static constexpr uint32_t kMagic = 0x54455854;
  explicit FakeText(std::string t) : text(std::move(t)) {}
  ~FakeText() { magic = 0; }
  uint32_t magic = kMagic;
  std::string text;
};

// Text "bad" fails to load; "unfinishable" fails to finalise.
class FakeTextType final : public CResourceType {
 public:
  std::atomic<int> loads{0};
  std::atomic<int> live{0};
  std::atomic<bool> refuseRelease{false};
  // Run inside Load (loader thread) and Finalize (finalising thread).
  std::function<void(const std::string& text)> onLoad;
  std::function<void(const std::string& text, const char* name)> onFinalize;

  void* Load(IStreamIn& stream) override {
    ++loads;
    std::string text(static_cast<size_t>(stream.Size()), '\0');
    if (stream.Read(text.data(), text.size()) != 0) return nullptr;
    if (onLoad) onLoad(text);
    if (text == "bad") return nullptr;
    ++live;
    return new FakeText(text);
  }
  void* Finalize(void* data, const char* name) override {
    auto* object = static_cast<FakeText*>(data);
    if (onFinalize) onFinalize(object->text, name);
    if (object->text == "unfinishable") {
      Delete(object);
      return nullptr;
    }
    return object;
  }
  void Discard(void* data) override { Delete(static_cast<FakeText*>(data)); }
  bool CanRelease(void*) override { return !refuseRelease; }
  void Destroy(void* data) override { Delete(static_cast<FakeText*>(data)); }
  uint32_t GetSize(void* data) override { return static_cast<uint32_t>(static_cast<FakeText*>(data)->text.size()); }

 private:
  void Delete(FakeText* object) {
    if (object == nullptr) return;
    EXPECT_EQ(object->magic, FakeText::kMagic) << "destroyed twice";
    --live;
    delete object;
  }
};

// The text attached to a handle, "" without data.
inline std::string AttachedText(ResourceHandle* handle) {
  const auto* object = static_cast<const FakeText*>(handle->PeekData());
  return object != nullptr ? object->text : std::string();
}

class ResourceCoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Valid());
    mount = GetFileMgr().Mount(folder.Engine().c_str());
    ASSERT_NE(mount, nullptr);
    text = new FakeTextType;  // the test's reference; the registry takes its own
    ASSERT_TRUE(GetResourceTypeRegistry().Add("txt", text, kFinalizeQueueMain));
    render = new FakeTextType;
    ASSERT_TRUE(GetResourceTypeRegistry().Add("rtx", render, kFinalizeQueueRender));
  }

  void TearDown() override {
    for (ResourceHandle* handle : locks) handle->Unlock();
    locks.clear();
    GetResourceMgr().SetAcceptRequests(false);
    GetResourceMgr().Shutdown();
    GetResourceMgr().SetBundleEvents(nullptr);
    GetResourceTypeRegistry().Remove("txt");
    GetResourceTypeRegistry().Remove("rtx");
    GetFileMgr().Unmount(mount);
    EXPECT_EQ(CountResourceHandles(), 0u) << "a handle reference was not given back";
    EXPECT_EQ(text->live.load(), 0) << "text objects leaked";
    EXPECT_EQ(render->live.load(), 0) << "text objects leaked";
    text->Release();
    render->Release();
  }

  // A lock the test holds (given back at the end unless Unlock takes it first).
  ResourceHandle* Lock(const char* name) {
    ResourceHandleRef lookup;
    EXPECT_TRUE(GetResourceHandle(name, lookup));
    lookup->LockAndQueue();
    locks.push_back(lookup.Get());
    return lookup.Get();
  }
  void Unlock(ResourceHandle* handle) {
    for (auto it = locks.begin(); it != locks.end(); ++it) {
      if (*it == handle) {
        locks.erase(it);
        handle->Unlock();
        return;
      }
    }
    ADD_FAILURE() << "no lock held on " << handle->GetName();
  }

  // The loader's work, on this thread.
  static void Serve() {
    while (GetResourceMgr().ServeNextRequest()) {
    }
  }
  static void Finalise(double budgetMs = -1.0, int queue = kFinalizeQueueMain) {
    GetResourceMgr().FinalizePendingResources(queue, budgetMs);
  }
  // Waits (bounded, so a fault fails instead of hanging) until the loader has served everything.
  static bool WaitForLoader() {
    for (int i = 0; i < 30000; ++i) {
      if (GetResourceMgr().GetPendingCount() == 0) return true;
      SleepMs(1);
    }
    return false;
  }

  TempTestFolder folder;
  FileMount* mount = nullptr;
  FakeTextType* text = nullptr;
  FakeTextType* render = nullptr;
  std::vector<ResourceHandle*> locks;
};

}  // namespace qv::test
