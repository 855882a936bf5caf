// A recording set of render-service steps for the renderer's start-up and stop tests: every step
// appends its name and the name of the thread it ran on; a step named in `failing` answers
// false (a resource type named there is not made). Resource types it makes record their own
// destruction ("type gone mesh"), which shows the order in which stop removes them.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/thread/Thread.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/resource/core/ResourceType.h"

namespace qv::test {

// One entry of the record; the thread name is taken when the step runs, not when the record is
// read.
struct RecordedStep {
  std::string name;
  std::string thread;
};

class RecordingRenderSteps final : public IRenderServiceSteps {
 public:
  // Names must match the recorded text in full, such as "type mesh" or "block bloom". Only steps
  // that return through Step look here; those that just call Record can't be made to fail. The set
  // is read without the mutex, so fill it before another thread runs steps.
  std::set<std::string> failing;
  bool lastWindowed = false;

  // Returns a copy made under the lock, so a caller can walk it while another thread goes on
  // recording.
  std::vector<RecordedStep> Steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Goes through Steps and takes no lock here; the mutex isn't recursive, so holding it around
    // this call would deadlock.
    for (const RecordedStep& step : Steps()) names.push_back(step.name);
    return names;
  }
  // Empties the record only: the failing names and the last windowed flag stay as they were.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.clear();
  }
  void Record(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back({name, GetCurrentThreadName()});
  }

  // A handler that refuses every load (for registrations made by others).
  class Refusing final : public CResourceType {
   public:
    void* Load(IStreamIn&) override { return nullptr; }
    void* Finalize(void*, const char*) override { return nullptr; }
    void Discard(void*) override {}
    void Destroy(void*) override {}
    uint32_t GetSize(void*) override { return 0; }
  };

  bool AllocateCustomDrawMemory() override { return Step("custom-draw memory"); }
  bool CreateDevice(const RendererRequest& /*request*/, bool windowed, DeviceSettings& /*out*/) override {
    // Stored before the step is judged, so a refused creation still shows which mode was asked
    // for. The settings are left untouched.
    lastWindowed = windowed;
    return Step("device create");
  }
  void ReleaseResetResources() override { Record("device release for reset"); }
  bool ResetDevice(const RendererRequest& /*request*/, bool windowed, DeviceSettings& /*out*/) override {
    lastWindowed = windowed;
    return Step("device reset");
  }
  void RestoreResetResources() override { Record("device restore after reset"); }
  bool RestoreDevice() override { return Step("device restore"); }
  void ReleaseDevice() override { Record("device release"); }
  void ReleaseDeviceUnreported() override { Record("device release unreported"); }

  // A refused type is still recorded as attempted. Otherwise the caller receives a new object, and
  // deleting it adds the matching entry: "type mesh" on creation, "type gone mesh" on destruction.
  CResourceType* CreateResourceType(const char* typeName) override {
    const std::string name = std::string("type ") + typeName;
    if (!Step(name)) return nullptr;
    return new Type(*this, typeName);
  }
  // Effects are refused without a trace, so they never appear in the expected step lists.
  void* CreateEffect(const uint8_t*, uint32_t, const char*) override { return nullptr; }
  void DestroyEffect(void*) override {}

  bool StartMovieManager() override { return Step("movie manager"); }
  bool BuildSystemResources() override { return Step("system resources"); }
  void ReleaseSystemResources() override { Record("system resources release"); }
  bool InitDrawPrimitives() override { return Step("draw primitives"); }
  void ReleaseDrawPrimitives() override { Record("draw primitives release"); }
  bool CreateUIRenderer() override { return Step("ui renderer"); }
  void ForgetUIRenderer() override { Record("ui renderer forget"); }
  bool CreatePostEffectBlock(PostEffectBlock block) override {
    return Step(std::string("block ") + PostEffectBlockName(block));
  }
  void ReleasePostEffectBlock(PostEffectBlock block) override {
    Record(std::string("block release ") + PostEffectBlockName(block));
  }
  bool BeginStateMachineDevice(bool threaded) override {
    // The mode is part of the name, so a test that wants this step to fail must name the variant
    // that will run.
    return Step(threaded ? "state machine begin threaded" : "state machine begin single");
  }
  void EndStateMachineDevice() override { Record("state machine end"); }
  void ClearNamedInstances() override { Record("named instances clear"); }

 private:
  class Type final : public CResourceType {
   public:
    // Keeps a reference to the recorder, which must therefore outlive every type it has made,
    // since the destructor writes to it.
    Type(RecordingRenderSteps& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    ~Type() override { owner_.Record("type gone " + name_); }
    void* Load(IStreamIn&) override { return nullptr; }
    void* Finalize(void*, const char*) override { return nullptr; }
    void Discard(void*) override {}
    void Destroy(void*) override {}
    uint32_t GetSize(void*) override { return 0; }

   private:
    RecordingRenderSteps& owner_;
    std::string name_;
  };

  // Records first and decides afterwards, so a failing step is in the list too: with "device
  // create" in the failing set, the name is appended and the answer is false.
  bool Step(const std::string& name) {
    Record(name);
    return failing.count(name) == 0;
  }

  // Guards the step list alone; mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<RecordedStep> steps_;
};

}  // namespace qv::test
