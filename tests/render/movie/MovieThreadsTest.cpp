// The movie manager with a render thread running the process ring (also run under
// ThreadSanitizer): a lookup that meets a movie whose last reference is going on the render
// thread, a movie opened while the render thread finalises its resource through the resource
// manager's own handle, and a game thread opening, controlling, finding and closing movies while
// the render thread decodes them and the device is lost and restored.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/stream/Stream.h"
#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/dynamic/PostToRenderThread.h"
#include "engine/render/movie/MovieInstance.h"
#include "engine/render/movie/MovieSound.h"
#include "engine/render/movie/MovieUpdate.h"
#include "engine/render/movie/ZTMovieMgr.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/resource/core/ResourceType.h"
#include "tests/render/movie/MovieFixture.h"
#include "tools/video/VidWriter.h"

namespace qv::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);

// The resource manager's stand-in, safe to ask from both threads.
class SharedResources final : public IMovieResourceSource {
 public:
  SharedResources() : type_(CreateMovieResourceType()) {}
  ~SharedResources() {
    for (auto& [hash, data] : loaded_) type_->Destroy(data);
    type_->Release();
  }
  const CMovieResource* AcquireData(ResourceHandle* handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = loaded_.find(handle->GetNameHash());
    return found != loaded_.end() ? static_cast<const CMovieResource*>(found->second) : nullptr;
  }
  void ReleaseData(ResourceHandle* /*handle*/) override {}
  // Loads and finalises the file as the resource manager would (the manager hears of it).
  bool Arrive(const char* name, const std::vector<uint8_t>& bytes) {
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    void* data = type_->Load(*stream);
    stream->Release();
    if (data == nullptr) return false;
    data = type_->Finalize(data, name);
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_[static_cast<CMovieResource*>(data)->nameHash] = data;
    return true;
  }

 private:
  std::mutex mutex_;
  CResourceType* type_;
  std::map<uint32_t, void*> loaded_;
};

// A render-thread command that holds the thread until the test lets it go.
class Gate {
 public:
  void Hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait_for(lock, kPatience, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A sound sink that, once armed, runs a routine when a track opens (on the opening thread).
class HookSink final : public videokit::ISoundSink {
 public:
  uint32_t OpenTrack(uint32_t, int, int) override {
    if (hook) std::exchange(hook, nullptr)();
    return ++handles_;
  }
  void Queue(uint32_t, const int16_t*, size_t) override {}
  void SetGain(uint32_t, float) override {}
  void Pause(uint32_t, bool) override {}
  void CloseTrack(uint32_t) override {}
  std::function<void()> hook;

 private:
  std::atomic<uint32_t> handles_{0};
};

class MovieThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.created);
    ASSERT_TRUE(StartMovieManager());
    movies.SetResourceSource(&resources);
    SetMovieSoundSink(&sink);
    CRenderCommandQueue& ring = GetRenderCommandQueue();
    ring.ClaimProducer();
    ring.SetSingleThreadMode(false);
    render_ = std::thread([&ring] {
      CRenderCommandQueue::SetThreadKind(kThreadKindRender);
      while (ring.ExecuteOne()) {
      }
    });
  }
  void TearDown() override {
    StopRenderThread();
    GetRenderCommandQueue().ReleaseProducer();
    SetMovieSoundSink(nullptr);
    movies.SetResourceSource(nullptr);
    SetDeviceResourceHandlers(DeviceResourceList::kMovies, {});
    EXPECT_EQ(CountResourceHandles(), 0u) << "a movie kept its resource handle";
  }
  void StopRenderThread() {
    if (!render_.joinable()) return;
    GetRenderCommandQueue().PostStop();
    render_.join();
  }

  NullMovieDevice device;
  CZTMovieMgr& movies = GetMovieMgr();
  SharedResources resources;
  HookSink sink;
  std::thread render_;
};

std::vector<uint8_t> SilentClip() {
  static const std::vector<uint8_t> vid = tools::WriteVidMemory(tools::EncodeClip({}));
  return vid;
}

std::vector<uint8_t> SoundClip() {
  tools::ClipSpec spec;
  spec.soundTracks = 1;
  static const std::vector<uint8_t> vid = tools::WriteVidMemory(tools::EncodeClip(spec));
  return vid;
}

// The game thread's last reference goes first; the posted open's, on the render thread, is the
// last. A lookup of that name while the render thread is between that last release and the
// movie's leaving the ring must not hand the dying movie out again.
TEST_F(MovieThreadsTest, ALookupNeverRevivesAMovieWhoseLastReferenceIsGoing) {
  ASSERT_TRUE(resources.Arrive("movies\\going.vid", SilentClip()));
  IRenderMovie* other = movies.OpenMovie("movies\\other.vid", 0);  // its resource comes later
  ASSERT_NE(other, nullptr);

  Gate gate;
  ASSERT_TRUE(RunOnRenderThread(&gate, &Gate::Hold));
  auto* going = static_cast<CMovieInstance*>(movies.OpenMovie("movies\\going.vid", 0));
  ASSERT_NE(going, nullptr);
  going->Release();  // the posted open holds the last reference now

  // The other movie's resource arrives on this thread: the manager opens its player holding the
  // ring's lock, and the player's sound track opening runs this while the lock is held.
  IRenderMovie* found = nullptr;
  bool reachedZero = false;
  sink.hook = [&] {
    gate.Open();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (going->GetRefCount() != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    reachedZero = going->GetRefCount() == 0;
    // The render thread now waits to take the movie out of the ring.
    found = movies.FindMovie("movies\\going.vid");
  };
  ASSERT_TRUE(resources.Arrive("movies\\other.vid", SoundClip()));
  EXPECT_TRUE(reachedZero) << "the render thread did not run the posted open";
  // A movie handed out here would be deleted under the caller: it is not touched.
  EXPECT_EQ(found, nullptr) << "a lookup handed out a movie whose last reference had gone";
  other->Release();
}

// The resource manager's finalisation of a load on the render thread, in its own order: the
// handler's Finalize (which tells the movie manager), then the data attached to the handle. It
// waits at the gate between the two.
struct HeldFinalize {
  CResourceType* type;
  ResourceHandle* handle;
  std::vector<uint8_t> bytes;
  Gate* gate;
  std::atomic<bool> told{false};
  void Run() {
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ResourceData* record = ResourceData::Create(type);
    record->data = type->Load(*stream);
    stream->Release();
    const bool finalized = record->Finalize(handle->GetName());
    told.store(true, std::memory_order_release);
    gate->Hold();
    if (!finalized || !handle->SetData(record)) ResourceData::Free(record);
  }
};

// The real resource source (the handle's flags and data): a movie opened on the game thread while
// the render thread is between the resource's Finalize and its data reaching the handle finds it
// neither in the ring walk nor loaded, and must still start.
TEST_F(MovieThreadsTest, AMovieOpenedWhileItsResourceFinalisesStarts) {
  movies.SetResourceSource(nullptr);
  const char* name = "movies\\racing.vid";
  ResourceHandleRef loading;
  ASSERT_TRUE(GetResourceHandle(name, loading));
  loading->Lock();  // a load in flight, as another user's request leaves it
  CResourceType* type = CreateMovieResourceType();
  type->SetFinalizeQueue(kFinalizeQueueRender);
  Gate gate;
  HeldFinalize finalize{type, loading.Get(), SilentClip(), &gate};
  ASSERT_TRUE(RunOnRenderThread(&finalize, &HeldFinalize::Run));
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!finalize.told.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(finalize.told.load());

  IRenderMovie* movie = movies.OpenMovie(name, 0);
  ASSERT_NE(movie, nullptr);
  gate.Open();
  GetRenderCommandQueue().Sync(true);
  MovieDimensions size;
  EXPECT_EQ(movies.GetMovieSize(movie, &size, nullptr), 0) << "the movie never started";
  EXPECT_EQ(size.width, 32u);

  movie->Release();
  loading->Unlock();
  loading.Reset();
  GetRenderCommandQueue().Sync(true);
  // The unloaded data is destroyed by its queue's finalisation pass, on the render thread.
  ASSERT_TRUE(RunOnRenderThread(&GetResourceMgr(), &CResourceMgr::FinalizePendingResources,
                                kFinalizeQueueRender, -1.0));
  GetRenderCommandQueue().Sync(true);
  type->Release();
}

// Openings, controls, lookups and closings from the game thread while the render thread decodes
// every frame and the device is lost and restored now and then.
TEST_F(MovieThreadsTest, GameThreadControlsWhileTheRenderThreadDecodes) {
  ASSERT_TRUE(resources.Arrive("movies\\a.vid", SoundClip()));
  ASSERT_TRUE(resources.Arrive("movies\\b.vid", SilentClip()));
  IRenderMovie* kept = movies.OpenMovie("movies\\a.vid", 0);
  ASSERT_NE(kept, nullptr);
  for (int turn = 0; turn < 200; ++turn) {
    const char* name = turn % 2 == 0 ? "movies\\a.vid" : "movies\\b.vid";
    IRenderMovie* movie = movies.OpenMovie(name, turn % 3 == 0 ? kMoviePlayOnce : kMovieStartPaused);
    ASSERT_NE(movie, nullptr);
    movies.PauseMovie(movie, static_cast<uint8_t>(turn % 2));
    movies.SetMovieVolume(movie, 0.25f * static_cast<float>(turn % 5));
    if (turn % 7 == 0) movies.RestartAllMovies();
    if (turn % 11 == 0) movies.SetAllMoviesVolume(0.5f);
    MovieDimensions size;
    movies.GetMovieSize(movie, &size, nullptr);
    movies.GetMoviePositionMs(movie);
    movies.IsMovieFinished(movie);
    if (IRenderMovie* found = movies.FindMovie(name)) found->Release();
    if (IRenderMoviePlayer* player = movies.OpenMoviePlayer(name, 0)) player->Release();
    GetRenderCommandQueue().PostCall(&UpdateOpenMovies);
    GetRenderCommandQueue().Kick();
    if (turn % 50 == 25) {
      // Device loss: the device glue drains the ring, then releases and restores on this thread.
      GetRenderCommandQueue().Sync(true);
      movies.ReleaseDeviceTextures();
      movies.RestoreDeviceTextures();
    }
    movie->Release();
  }
  GetRenderCommandQueue().Sync(true);
  MovieDimensions size;
  EXPECT_EQ(movies.GetMovieSize(kept, &size, nullptr), 0);
  EXPECT_EQ(size.width, 32u);
  EXPECT_NE(kept->GetPlaneTexture(2), nullptr) << "the plane textures came back after the losses";
  kept->Release();
}

}  // namespace
}  // namespace qv::test
