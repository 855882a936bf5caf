// Loading a bundle whose members sit in one archive, from the open to every member finalised
// (the loader thread reads, the main thread finalises), against reading the same archive's bytes
// with one plain read loop. Two shapes: 2,000 small members, and 50 members of 4 MB. The ratio
// of the two times is the cost of the resource path over the bare bytes.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "engine/resource/bundles/ResourceBundles.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/resource/files/FileMgr.h"
#include "tools/archive/ArchiveWriter.h"
#include "tools/bundle/BundleWriter.h"

namespace {

using namespace qv;

// "blob" resources: the member's bytes, read whole into memory of their own (not zeroed first,
// as a real handler would not).
struct Blob {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

class BlobType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    auto* blob = new Blob{std::unique_ptr<uint8_t[]>(new uint8_t[stream.Size()]), static_cast<size_t>(stream.Size())};
    if (stream.Read(blob->bytes.get(), blob->size) != 0) {
      delete blob;
      return nullptr;
    }
    return blob;
  }
  void* Finalize(void* data, const char*) override { return data; }
  void Discard(void* data) override { delete static_cast<Blob*>(data); }
  bool CanRelease(void*) override { return true; }
  void Destroy(void* data) override { delete static_cast<Blob*>(data); }
  uint32_t GetSize(void* data) override { return static_cast<uint32_t>(static_cast<Blob*>(data)->size); }
};

struct Content {
  std::string folder;   // native
  std::string archive;  // native path of the archive
  FileMount* mount = nullptr;
  FileMount* archiveMount = nullptr;
};

std::string EnginePath(std::string native) {
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  return native;
}

// An archive of `count` members of `size` bytes and a bundle naming them all.
Content MakeContent(int count, size_t size) {
  Content content;
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-bundle-bench-XXXXXX").string();
  content.folder = mkdtemp(pattern.data());
  tools::ArchiveWriter archive;
  archive.SetStore(true);
  tools::BundleWriter bundle;
  std::vector<uint8_t> bytes(size);
  for (int i = 0; i < count; ++i) {
    for (size_t b = 0; b < size; b += 64) bytes[b] = static_cast<uint8_t>(i + b);
    const std::string name = "data\\m" + std::to_string(i) + ".blob";
    archive.AddMember(name, bytes);
    bundle.AddMember(name);
  }
  content.archive = content.folder + "/content.Arch04";
  archive.Write(content.archive);
  bundle.Write(content.folder + "/set.bndl");
  InvalidatePathCache();
  content.mount = GetFileMgr().Mount(EnginePath(content.folder).c_str());
  content.archiveMount = GetFileMgr().Mount(EnginePath(content.archive).c_str());
  return content;
}

void DropContent(Content& content) {
  GetFileMgr().Unmount(content.archiveMount);
  GetFileMgr().Unmount(content.mount);
  std::error_code ignored;
  std::filesystem::remove_all(content.folder, ignored);
}

void MainThreadStep() {
  GetBundleCollection().FlushReleased();
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
}

void LoadBundle(benchmark::State& state, int count, size_t size) {
  static BlobType* blob = new BlobType;  // the registry holds its own reference
  GetResourceTypeRegistry().Add("blob", blob, kFinalizeQueueMain);
  GetResourceLoaderRegistry().Add("blob", GetDefaultResourceLoader());
  InstallBundleHooks();
  Content content = MakeContent(count, size);
  GetResourceMgr().StartLoader();
  TInterfaceHolder<IResourceMgr> resources(kResourceMgrInterfaceName);
  uint32_t bytes = 0;
  for (auto _ : state) {
    IResourceBundle* bundle = resources->OpenBundle("set.bndl");
    while (resources->GetBundleStatus(bundle) != kBundleStatusComplete) {
      MainThreadStep();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    uint32_t members = 0, loaded = 0;
    resources->GetBundleContents(bundle, &members, &loaded, &bytes);
    state.PauseTiming();
    resources->CloseBundle(bundle);
    MainThreadStep();
    MainThreadStep();
    state.ResumeTiming();
  }
  if (bytes != count * size) state.SkipWithError("not every member was loaded");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * static_cast<int64_t>(size));
  GetResourceMgr().Shutdown();
  GetBundleCollection().FlushReleased();
  GetResourceTypeRegistry().Remove("blob");
  GetResourceLoaderRegistry().Remove("blob");
  DropContent(content);
}

void ReadLoop(benchmark::State& state, int count, size_t size) {
  Content content = MakeContent(count, size);
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    const int fd = open(content.archive.c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(got);
    close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * static_cast<int64_t>(size));
  DropContent(content);
}

// The same bytes read with one read loop, each member's share into memory of its own: what the
// resource path costs beyond allocating and filling the members' memory.
void ReadLoopIntoNewBuffers(benchmark::State& state, int count, size_t size) {
  Content content = MakeContent(count, size);
  std::vector<std::unique_ptr<uint8_t[]>> members(static_cast<size_t>(count));
  for (auto _ : state) {
    const int fd = open(content.archive.c_str(), O_RDONLY);
    size_t total = 0;
    for (auto& member : members) {
      member.reset(new uint8_t[size]);
      for (size_t done = 0; done < size;) {
        const ssize_t got = read(fd, member.get() + done, size - done);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
      }
      total += size;
    }
    close(fd);
    benchmark::DoNotOptimize(total);
    state.PauseTiming();
    for (auto& member : members) member.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * static_cast<int64_t>(size));
  DropContent(content);
}

void BM_Bundle2000Small(benchmark::State& state) { LoadBundle(state, 2000, 4096); }
void BM_Read2000Small(benchmark::State& state) { ReadLoop(state, 2000, 4096); }
void BM_Read2000SmallIntoNewBuffers(benchmark::State& state) { ReadLoopIntoNewBuffers(state, 2000, 4096); }
void BM_Bundle50Large(benchmark::State& state) { LoadBundle(state, 50, 4u << 20); }
void BM_Read50Large(benchmark::State& state) { ReadLoop(state, 50, 4u << 20); }
void BM_Read50LargeIntoNewBuffers(benchmark::State& state) { ReadLoopIntoNewBuffers(state, 50, 4u << 20); }

BENCHMARK(BM_Bundle2000Small)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read2000Small)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read2000SmallIntoNewBuffers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bundle50Large)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read50Large)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read50LargeIntoNewBuffers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
