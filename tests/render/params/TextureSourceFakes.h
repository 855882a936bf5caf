// Stand-ins for the objects a texture parameter refers to: counted fakes that log every reference
// taken and given back (with the count it left and the thread it came from), loaded texture
// objects, a render object clock, and device textures as plain tokens that are never looked into.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/movie/RenderMovieMgr.h"
#include "engine/render/params/TextureSources.h"

namespace qv::test {

// Distinct device-texture pointers for fakes to answer.
class DeviceTextureTokens {
 public:
  IDeviceTexture* operator[](int index) const {
    return reinterpret_cast<IDeviceTexture*>(const_cast<char*>(&bytes_[index]));
  }

 private:
  char bytes_[16] = {};
};

inline const DeviceTextureTokens& Tokens() {
  static const DeviceTextureTokens tokens;
  return tokens;
}

// One reference change of a fake: "+N" after an AddRef left N, "-N" after a Release left N.
struct RefEvent {
  std::string change;
  std::thread::id thread;
};

// The fake starts with the test's own reference (count 1) and never deletes itself.
template <class Interface>
class TFakeCounted : public Interface {
 public:
  void AddRef() override { Log('+', refs_.fetch_add(1) + 1); }
  void Release() override { Log('-', refs_.fetch_sub(1) - 1); }

  int Count() const { return refs_.load(); }
  std::vector<std::string> Changes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> changes;
    for (const RefEvent& event : events_) changes.push_back(event.change);
    return changes;
  }
  std::thread::id LastReleaseThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (it->change[0] == '-') return it->thread;
    }
    return {};
  }
  void ClearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  void Log(char sign, int left) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({sign + std::to_string(left), std::this_thread::get_id()});
  }

  std::atomic<int> refs_{1};
  mutable std::mutex mutex_;
  std::vector<RefEvent> events_;
};

class FakeMovie final : public TFakeCounted<IRenderMovie> {
 public:
  IDeviceTexture* GetPlaneTexture(uint32_t plane) override { return Tokens()[static_cast<int>(plane)]; }
};

class FakeTargetSet final : public TFakeCounted<IRenderTargetSet> {
 public:
  explicit FakeTargetSet(int token = 8) : token_(token) {}
  IDeviceTexture* GetTextureOrLastFrame(const IRenderTargetSet* renderedSet, uint32_t targetKind) override {
    askedRendered = renderedSet;
    askedKind = targetKind;
    return Tokens()[token_];
  }
  const IRenderTargetSet* askedRendered = nullptr;
  uint32_t askedKind = 0xFFFFFFFF;

 private:
  int token_;
};

class FakeRenderTextureHandle final : public TFakeCounted<IRenderTextureHandle> {
 public:
  explicit FakeRenderTextureHandle(IRenderTargetSet* set) : set_(set) {}
  void MarkUsed() override { ++marks; }
  IRenderTargetSet* GetTargetSet() override { return set_; }
  int marks = 0;

 private:
  IRenderTargetSet* set_;
};

class FakeDynamicTexture final : public TFakeCounted<IDynamicTexture> {
 public:
  IDeviceTexture* GetCurrentTexture() override { return Tokens()[10]; }
};

class FakeLoadedTexture final : public ILoadedTexture {
 public:
  IDeviceTexture* GetDeviceTexture() const override { return Tokens()[11]; }
};

// Answers token 12 and keeps the elapsed time it was asked for.
class FakeTextureAnimation final : public ILoadedTextureAnimation {
 public:
  IDeviceTexture* GetFrameTexture(uint32_t elapsedMs) const override {
    askedElapsed = elapsedMs;
    return Tokens()[12];
  }
  mutable uint32_t askedElapsed = 0xFFFFFFFF;
};

class FakeRenderObject final : public IRenderObjectTime {
 public:
  explicit FakeRenderObject(uint32_t base) : base_(base) {}
  uint32_t GetTimeBaseMs() const override { return base_; }

 private:
  uint32_t base_;
};

// A movie manager that opens one fake movie for every name.
class FakeMovieMgr final : public IRenderMovieMgr {
 public:
  const char* GetClassName() const override { return "FakeMovieMgr"; }
  IRenderMovie* OpenMovie(const char* name, uint32_t flags) override {
    opened.push_back(name);
    openFlags = flags;
    if (refuse) return nullptr;
    movie.AddRef();  // the opener's reference
    return &movie;
  }
  // The rest of the manager is not asked for by parameters.
  void InitSound() override {}
  IRenderMovie* FindMovie(const char*) override { return nullptr; }
  int GetMovieSize(IRenderMovie*, MovieDimensions*, MovieDimensions*) override { return 1; }
  uint32_t GetMoviePositionMs(IRenderMovie*) override { return 0; }
  void PauseMovie(IRenderMovie*, uint8_t) override {}
  void RestartMovie(IRenderMovie*) override {}
  bool IsMovieFinished(IRenderMovie*) override { return false; }
  void SetMovieVolume(IRenderMovie*, float) override {}
  void RestartAllMovies() override {}
  void SetAllMoviesVolume(float) override {}
  IRenderMoviePlayer* OpenMoviePlayer(const char*, uint32_t) override { return nullptr; }
  IRenderMoviePlayer* GetMoviePlayer(IRenderMovie*) override { return nullptr; }
  FakeMovie movie;
  std::vector<std::string> opened;
  uint32_t openFlags = 0;
  bool refuse = false;
};

}  // namespace qv::test
