// A bundle file from arbitrary bytes, loaded by a real bundle as the loader thread loads it and
// completed as the main thread completes it, then closed. The load must answer true exactly when
// the bundle file reader takes the whole file (contents and every embedded record), install what
// it read only then, and give back every handle and bundle it took.

#include <cstdint>
#include <string>

#include "engine/core/stream/Stream.h"
#include "engine/resource/bundlefile/BundleFile.h"
#include "engine/resource/bundles/ResourceBundles.h"
#include "engine/resource/core/ResourceCore.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

// Embedded "txt" resources: reads a few bytes, sometimes all, sometimes past the record's end.
class ProbeType final : public qv::CResourceType {
 public:
  void* Load(qv::IStreamIn& stream) override {
    uint8_t bytes[16];
    const size_t want = stream.Size() % 3 == 0 ? sizeof(bytes) : static_cast<size_t>(stream.Size() % sizeof(bytes));
    stream.Read(bytes, want);
    return new int(1);
  }
  void* Finalize(void* data, const char*) override { return data; }
  void Discard(void* data) override { delete static_cast<int*>(data); }
  bool CanRelease(void*) override { return true; }
  void Destroy(void* data) override { delete static_cast<int*>(data); }
  uint32_t GetSize(void*) override { return 4; }
};

bool ReaderTakesAll(const uint8_t* data, size_t size) {
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  qv::BundleContents contents;
  std::string error;
  if (!qv::ReadBundleContents(*stream, contents, error)) return false;
  for (const std::string& folder : contents.folders) {
    if (!qv::CheckBundleFolderPath(folder.c_str(), error)) return false;
  }
  return qv::ReadBundleEmbedded(*stream, contents, nullptr, error) == qv::BundleWalk::kDone;
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  qv::InstallBundleHooks();
  static ProbeType* probe = new ProbeType;  // keeps its own reference for the whole run
  qv::GetResourceTypeRegistry().Add("txt", probe, qv::kFinalizeQueueMain);
  qv::GetResourceLoaderRegistry().Add("txt", qv::GetDefaultResourceLoader());
  qv::GetResourceLoaderRegistry().Add("bndl", qv::GetBundleLoader());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  SetUpOnce();
  qv::CResourceMgr& manager = qv::GetResourceMgr();
  qv::CBundleCollection& collection = qv::GetBundleCollection();
  qv::CResourceBundle* bundle = collection.OpenBundle("fuzz.bndl");
  Check(bundle != nullptr);
  // The open queued a request for a file that does not exist; the test loads the bytes instead.
  manager.CancelBundleRequests(bundle);
  bundle->SetState(qv::IResourceBundle::kLoading);

  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  const bool loaded = bundle->Load(*stream);
  Check(loaded == ReaderTakesAll(data, size));
  manager.FinalizePendingResources(qv::kFinalizeQueueMain, -1.0);
  Check(loaded == (bundle->GetState() == qv::IResourceBundle::kLoaded));
  if (!loaded) Check(bundle->GetState() == qv::IResourceBundle::kFailed);
  uint32_t members = 0, ready = 0, bytes = 0;
  Check(bundle->GetCounts(&members, &ready, &bytes) == loaded);
  Check(*bundle->GetItemName(members) == '\0');

  bundle->Close();
  bundle->Release();
  manager.Shutdown();
  collection.FlushReleased();
  Check(collection.Count() == 0);
  Check(qv::CountResourceHandles() == 0);
  return 0;
}
