// Job-thread helpers of the pose-blend tests: a job system of the test's own, blockers that hold
// every job thread until released (jobs pushed after them wait in the ring, first in first out),
// and a listener that records what it is told and on which thread.
#pragma once

#include <atomic>
#include <thread>

#include "engine/animation/jobs/AnimationJobEngine.h"
#include "engine/core/job/JobSystem.h"

namespace qv::test {

class JobThreadBlockers {
 public:
  // Occupies every job thread of the running system.
  JobThreadBlockers() {
    held_.Init("PoseJobsTestBlockers");
    held_.Add(JobSystem::kWorkerCount);
    for (uint32_t i = 0; i < JobSystem::kWorkerCount; ++i) PushJob(kDescriptor, &held_, this);
  }
  // Releases them and waits until each has let go of the gate.
  ~JobThreadBlockers() {
    Release();
    held_.Wait();
  }
  void Release() {
    if (!released_.exchange(true)) gate_.Signal(JobSystem::kWorkerCount);
  }

 private:
  static void Hold(void* self) { static_cast<JobThreadBlockers*>(self)->gate_.Wait(); }
  static constexpr JobDescriptor kDescriptor{"PoseJobsTestBlocker", &JobThreadBlockers::Hold};

  JobSemaphore gate_;
  JobCounter held_;
  std::atomic<bool> released_{false};
};

class RecordingListener final : public IPoseJobCallback {
 public:
  void OnPoseJobDone(uint8_t status) override {
    thread_ = std::this_thread::get_id();
    last_.store(status);
    calls_.fetch_add(1);
  }
  int Calls() const { return calls_.load(); }
  uint8_t Last() const { return last_.load(); }
  std::thread::id Thread() const { return thread_; }

 private:
  std::atomic<int> calls_{0};
  std::atomic<uint8_t> last_{0};
  std::thread::id thread_;
};

}  // namespace qv::test
