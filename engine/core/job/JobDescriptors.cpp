/*
 * Ties three job kinds to work functions that can be installed while the program runs. Each
 * descriptor points at a fixed runner, which looks up the installed function when the job runs,
 * not when it is built, and passes it the argument; with none installed, the runner tallies the
 * job in that kind's placeholder. A job queued before an install can therefore still get the real
 * work.
 */
#include "engine/core/job/JobDescriptors.h"

#include <atomic>

#include "engine/core/memory/EngineMemory.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

struct Placeholder {
  std::atomic<uint32_t> runs{0};
  std::atomic<bool> warned{false};
};

Placeholder gApplyTransform;
Placeholder gDecodeBlend;
Placeholder gIntersectLine;

void NoteJobWithoutWork(Placeholder& placeholder, const char* name) {
  placeholder.runs.fetch_add(1, std::memory_order_relaxed);
  // The exchange returns the old value, so when several job threads arrive together exactly one
  // sees false and prints; a separate load and store could let two through.
  if (!placeholder.warned.exchange(true, std::memory_order_relaxed)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "Warning: job \"%s\" has no work function yet; its jobs do nothing", name);
  }
}

std::atomic<void (*)(void*)> gApplyTransformWork{nullptr};
std::atomic<void (*)(void*)> gDecodeBlendWork{nullptr};
std::atomic<void (*)(void*)> gIntersectLineWork{nullptr};

void RunApplyTransform(void* argument) {
  // Loaded once into a local, so the pointer tested is the pointer called even if an install lands
  // in between. Acquire pairs with the release store of the install: whatever the installer wrote
  // beforehand is visible to the work.
  if (auto* work = gApplyTransformWork.load(std::memory_order_acquire); work != nullptr) {
    work(argument);
    return;
  }
  NoteJobWithoutWork(gApplyTransform, "EngineAnimationApplyTransform");
  // Reached only without a work function. With one, the return above leaves the argument to the
  // work, and freeing it here too would release it twice.
  MemFree(argument);
}

void RunDecodeBlend(void* argument) {
  if (auto* work = gDecodeBlendWork.load(std::memory_order_acquire); work != nullptr) {
    work(argument);
    return;
  }
  // Unlike the apply-transform runner, this one leaves the argument alone: it is neither freed nor
  // written, so its output stays as the caller left it.
  NoteJobWithoutWork(gDecodeBlend, "EngineAnimationDecodeBlendJob");
}

void RunIntersectLine(void* argument) {
  if (auto* work = gIntersectLineWork.load(std::memory_order_acquire); work != nullptr) {
    work(argument);
    return;
  }
  NoteJobWithoutWork(gIntersectLine, "IntersectLine");
}

}  // namespace

const JobDescriptor EngineAnimationApplyTransform{"EngineAnimationApplyTransform", &RunApplyTransform};
const JobDescriptor EngineAnimationDecodeBlendJob{"EngineAnimationDecodeBlendJob", &RunDecodeBlend};
const JobDescriptor IntersectLine{"IntersectLine", &RunIntersectLine};

void InstallIntersectLineWork(void (*work)(void* argument)) {
  // Storing null brings the placeholder back for jobs that load the pointer afterwards.
  gIntersectLineWork.store(work, std::memory_order_release);
}

void InstallDecodeBlendWork(void (*work)(void* argument)) { gDecodeBlendWork.store(work, std::memory_order_release); }

void InstallApplyTransformWork(void (*work)(void* argument)) {
  gApplyTransformWork.store(work, std::memory_order_release);
}

JobRecord* MakeApplyTransformJob(JobArena& arena, JobCounter* counter, void* argument) {
  return MakeJob(arena, EngineAnimationApplyTransform, counter, argument);
}
bool MakeApplyTransformJob(JobCounter* counter, void* argument) {
  return PushJob(EngineAnimationApplyTransform, counter, argument);
}
JobRecord* MakeDecodeBlendJob(JobArena& arena, JobCounter* counter, void* argument) {
  return MakeJob(arena, EngineAnimationDecodeBlendJob, counter, argument);
}
bool MakeDecodeBlendJob(JobCounter* counter, void* argument) {
  return PushJob(EngineAnimationDecodeBlendJob, counter, argument);
}
JobRecord* MakeIntersectLineJob(JobArena& arena, JobCounter* counter, void* argument) {
  return MakeJob(arena, IntersectLine, counter, argument);
}
bool MakeIntersectLineJob(JobCounter* counter, void* argument) {
  return PushJob(IntersectLine, counter, argument);
}

uint32_t GetJobsRunWithoutWork(const JobDescriptor& descriptor) {
  // Matched by address, not by name: a copy of a descriptor answers 0. Installing work does not
  // reset the tally, so earlier placeholder runs still count.
  const Placeholder* placeholder = &descriptor == &EngineAnimationApplyTransform   ? &gApplyTransform
                                   : &descriptor == &EngineAnimationDecodeBlendJob ? &gDecodeBlend
                                   : &descriptor == &IntersectLine                 ? &gIntersectLine
                                                                                   : nullptr;
  return placeholder != nullptr ? placeholder->runs.load(std::memory_order_relaxed) : 0;
}

}  // namespace qv
