// The job threads: start, jobs with follow-ups, the engine's descriptors, and a clean stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/job/JobSystem.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/core/memory/FailingMemory.h"

namespace qv {
namespace {

// Gathers one entry per job run. Several job threads append at once, so the mutex guards the
// vector; the test reads entries without it only after Wait and Stop have returned. An entry's
// position in the vector is the order in which the runs were recorded.
struct Log {
  std::mutex mutex;
  std::vector<std::string> entries;
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(entry);
  }
};

// Argument of one recording job. The job holds only a pointer to it, so the Step must stay at its
// address until that job has run.
struct Step {
  Log* log;
  std::string name;
};

// Writes entries such as "3.1@Job Thread#2": chain 3, link 1, then the thread's name and index.
// The test below splits them at '@' and '#'.
void RecordStep(void* argument) {
  auto* const step = static_cast<Step*>(argument);
  step->log->Add(step->name + "@" + GetCurrentThreadName() + "#" + std::to_string(GetJobThreadIndex()));
}

void CountUp(void* argument) { static_cast<std::atomic<int>*>(argument)->fetch_add(1); }

const JobDescriptor kRecordStep{"RecordStep", &RecordStep};
const JobDescriptor kCountUp{"CountUp", &CountUp};

TEST(JobSystem, StartsFiveNamedWorkersThatRunJobsAndTheirFollowUpsInOrder) {
  JobSystem system;
  ASSERT_TRUE(system.Start());
  ASSERT_TRUE(system.Start());  // already running
  ASSERT_EQ(GetGlobalJobQueue(), system.GetQueue());
  // The starting thread has an index of its own; it is kept here to compare with the workers'
  // indices at the end.
  const int mainIndex = GetJobThreadIndex();
  EXPECT_GE(mainIndex, 0);

  // Eight chains of three jobs, each link the follow-up of the one before.
  constexpr int kChains = 8;
  Log log;
  std::vector<Step> steps;
  // Each job keeps the address of its element in this vector. Without the reservation for all 24
  // steps, a push_back could reallocate and leave earlier jobs with dangling arguments.
  steps.reserve(kChains * 3);
  alignas(16) uint8_t arenaBlock[kChains * 3 * 64];
  JobArena arena;
  arena.Init(arenaBlock, sizeof arenaBlock);
  JobCounter counter;
  counter.Init("Chains");
  std::vector<JobRecord*> heads;
  for (int chain = 0; chain < kChains; ++chain) {
    JobRecord* previous = nullptr;
    for (int link = 0; link < 3; ++link) {
      steps.push_back({&log, std::to_string(chain) + "." + std::to_string(link)});
      JobRecord* const job = MakeJob(arena, kRecordStep, &counter, &steps.back());
      ASSERT_NE(job, nullptr);
      // Link 0 of each chain becomes a head; links 1 and 2 are only attached to their predecessor.
      // The test thus pushes 8 records itself, and the other 16 run because the job before them
      // finished.
      if (previous != nullptr)
        SetFollowUp(*previous, *job, system.GetQueue());
      else
        heads.push_back(job);
      previous = job;
    }
  }
  // Covers all 24 jobs, follow-ups included, before the first push. Were it raised later or only
  // for the heads, the count could reach zero while links were still outstanding and Wait would
  // return too early.
  counter.Add(kChains * 3);
  for (JobRecord* head : heads) ASSERT_TRUE(system.GetQueue()->Push(head, 1, head->size));
  counter.Wait();
  system.Stop();

  ASSERT_EQ(log.entries.size(), size_t{kChains * 3});
  std::set<int> indices;
  for (int chain = 0; chain < kChains; ++chain) {
    std::vector<size_t> order;
    for (int link = 0; link < 3; ++link) {
      const std::string prefix = std::to_string(chain) + "." + std::to_string(link) + "@";
      // rfind with start position 0 can match only at the front, so this is a starts-with test.
      // The '@' closes the link number in the prefix.
      const auto found = std::find_if(log.entries.begin(), log.entries.end(),
                                      [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
      ASSERT_NE(found, log.entries.end()) << prefix;
      order.push_back(static_cast<size_t>(found - log.entries.begin()));
      const std::string where = found->substr(prefix.size());
      EXPECT_EQ(where.substr(0, where.find('#')), "Job Thread");
      indices.insert(std::stoi(where.substr(where.find('#') + 1)));
    }
    // Chains may interleave freely, so only positions within one chain are compared: 0, 5, 9
    // passes, while 5, 0, 9 would mean that link 1 ran before link 0.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "chain " << chain;
  }
  // The workers of one start took consecutive indices after the main thread's.
  EXPECT_GT(*indices.begin(), mainIndex);
  // The set is ordered, so this is largest minus smallest. With five workers on indices 1 to 5 the
  // span is 4, below 5. Some workers may have run no job, so the exact set of indices is not
  // checked.
  EXPECT_LT(*indices.rbegin() - *indices.begin(), static_cast<int>(JobSystem::kWorkerCount));
  EXPECT_EQ(GetGlobalJobQueue(), nullptr);
}

TEST(JobSystem, StopRunsWhatIsQueuedAndTheSystemStartsAgain) {
  JobSystem system;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(system.Start());
    std::atomic<int> runs{0};
    int pushed = 0;
    // A push may be refused when the ring is full, so only accepted ones are added up. No counter
    // is passed: Stop is the only thing that waits for these jobs.
    for (int i = 0; i < 800; ++i) pushed += PushJob(kCountUp, nullptr, &runs);
    EXPECT_GT(pushed, 0);
    system.Stop();
    // Holds only if Stop lets the workers finish every accepted job, and runs each just once,
    // before it returns.
    EXPECT_EQ(runs.load(), pushed);
    EXPECT_FALSE(system.IsRunning());
    EXPECT_EQ(system.GetQueue(), nullptr);
    EXPECT_FALSE(PushJob(kCountUp, nullptr, &runs)) << "no global queue once stopped";
    system.Stop();  // again: nothing
  }
}

TEST(JobSystem, StartFailsCleanlyWithoutItsBuffer) {
  // Locals are destroyed in reverse order: first the system, then the override, and last the
  // memory that the override points to.
  test::FailingMemory memory;
  ScopedEngineMemoryOverride useIt(&memory);
  memory.FailAll(true);
  JobSystem system;
  EXPECT_FALSE(system.Start());
  EXPECT_FALSE(system.IsRunning());
  EXPECT_EQ(GetGlobalJobQueue(), nullptr);
  // The same object must be able to start after a failed attempt, so the failure may leave no
  // half-built state behind.
  memory.FailAll(false);
  EXPECT_TRUE(system.Start());
  system.Stop();
}

TEST(JobSystem, ProcessWideSystemStartsAndStops) {
  ASSERT_TRUE(GetJobSystem().Start());
  JobCounter counter;
  counter.Init("Process");
  std::atomic<int> runs{0};
  counter.Add(1);
  ASSERT_TRUE(PushJob(kCountUp, &counter, &runs));
  counter.Wait();
  EXPECT_EQ(runs.load(), 1);
  // This instance outlives the test, so leaving it running would carry its threads and global
  // queue into other tests of the process.
  GetJobSystem().Stop();
  EXPECT_FALSE(GetJobSystem().IsRunning());
}

// A ring too small for any job record: every push into it is refused.
struct FullRing {
  // Three slots, one fewer than the four a record takes (kJobRecordSlots, checked in the last
  // test).
  uint8_t buffer[3 * JobQueue::kSlotSize];
  JobQueue queue;
  // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
  // used in a constructor.
  FullRing() { EXPECT_TRUE(queue.Init(nullptr, buffer, sizeof buffer)); }
};

TEST(RunJobRecord, RunsAFollowUpItselfWhenItsRingIsFull) {
  FullRing full;
  std::atomic<int> runs{0};
  JobCounter counter;
  counter.Init("Follow-ups");
  JobRecord third = MakeJobRecord(kCountUp, &counter, &runs);
  JobRecord second = MakeJobRecord(kCountUp, &counter, &runs);
  JobRecord first = MakeJobRecord(kCountUp, &counter, &runs);
  SetFollowUp(first, second, &full.queue);
  // The second link names no queue. No job system is running in this test, so all three jobs have
  // to run inside the single RunJobRecord call below.
  SetFollowUp(second, third, nullptr);
  counter.Add(3);
  RunJobRecord(&first, first.size, first.size);
  EXPECT_EQ(runs.load(), 3);
  // Would block if one of the three runs had not been counted off, including the two follow-ups.
  counter.Wait();
}

TEST(RunJobRecord, DropsWhatIsNotAWholeJobRecordWithAWarning) {
  CConsoleOutputCapture capture;
  std::atomic<int> runs{0};
  JobRecord job = MakeJobRecord(kCountUp, nullptr, &runs);
  RunJobRecord(&job, 8, sizeof job);                               // too small to be a job
  RunJobRecord(&job, JobSystem::kMaxRecordSize + 16, sizeof job);  // did not fit the destination
  EXPECT_EQ(runs.load(), 0);
  const auto lines = capture.Take();
  // Fatal, so that lines[0] is not read from an empty list. Two dropped records give two lines.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].colour, kConsoleColourWarning);
  EXPECT_NE(lines[0].text.find("8 bytes"), std::string::npos);
}

// Counts frees of one block.
class FreeWatch final : public IMemory {
 public:
  explicit FreeWatch(void* watched) : watched_(watched) {}
  int Frees() const { return frees_.load(); }
  void* AllocTagged(size_t size, const MemTag& tag) override { return real_->AllocTagged(size, tag); }
  void* Alloc(size_t size) override { return real_->Alloc(size); }
  void* AllocAligned(size_t size, size_t alignment) override { return real_->AllocAligned(size, alignment); }
  // Compares the address before passing the block on. The count is atomic because a worker thread
  // may do the freeing while the test thread later reads it.
  void Free(void* block) override {
    if (block == watched_) frees_.fetch_add(1);
    real_->Free(block);
  }
  void* AllocBlock(int sizeClass, const MemTag& tag) override { return real_->AllocBlock(sizeClass, tag); }
  void FreeBlock(int sizeClass, void* block) override { real_->FreeBlock(sizeClass, block); }
  IMemoryPool* CreatePool(size_t elementSize, size_t perChunk, int flags) override {
    return real_->CreatePool(elementSize, perChunk, flags);
  }
  // Ignored instead of forwarded, so the real allocator's handler stays as it was.
  void SetOutOfMemoryHandler(OutOfMemoryHandler, void*) override {}

 private:
  IMemory* real_ = MemGetIMemoryFromModule();
  void* watched_;
  std::atomic<int> frees_{0};
};

TEST(JobDescriptors, EachReportsThatItHasNoWorkYetAndDisposesOfItsArgument) {
  struct Case {
    const JobDescriptor* descriptor;
    const char* name;
    // The Make functions also have a form that takes an arena; this pointer type selects the one
    // that queues the job and reports success.
    bool (*push)(JobCounter*, void*);
    bool freesArgument;
  };
  const Case cases[] = {
      {&EngineAnimationApplyTransform, "EngineAnimationApplyTransform", &MakeApplyTransformJob, true},
      {&EngineAnimationDecodeBlendJob, "EngineAnimationDecodeBlendJob", &MakeDecodeBlendJob, false},
      {&IntersectLine, "IntersectLine", &MakeIntersectLineJob, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.descriptor->name, c.name);
    // Allocated before the override is installed, because the watch needs the address when it is
    // built.
    void* const argument = MemAlloc(64);
    FreeWatch memory(argument);
    ScopedEngineMemoryOverride useIt(&memory);
    CConsoleOutputCapture capture;
    // The count lasts for the whole process, so the check below is relative: from 0 it must go to
    // 2, from 2 to 4.
    const uint32_t before = GetJobsRunWithoutWork(*c.descriptor);

    JobSystem system;
    ASSERT_TRUE(system.Start());
    JobCounter counter;
    counter.Init("Descriptors");
    counter.Add(2);
    // A job that frees its argument needs a block of its own each time: the watched one first, a
    // fresh one second. For the others the first job gets null and the second the watched block.
    ASSERT_TRUE(c.push(&counter, c.freesArgument ? argument : nullptr));
    ASSERT_TRUE(c.push(&counter, c.freesArgument ? MemAlloc(16) : argument));
    counter.Wait();
    system.Stop();

    EXPECT_EQ(GetJobsRunWithoutWork(*c.descriptor), before + 2);
    EXPECT_EQ(memory.Frees(), c.freesArgument ? 1 : 0);
    // Freed only after the count was checked; otherwise the test's own free would be taken for the
    // job's.
    if (!c.freesArgument) MemFree(argument);
    int warnings = 0;
    for (const auto& line : capture.Take()) {
      warnings += line.colour == kConsoleColourWarning && line.text.find(c.name) != std::string::npos;
    }
    // Once per descriptor and process.
    EXPECT_EQ(warnings, before == 0 ? 1 : 0);
  }
}

std::atomic<int> gInstalledRuns{0};
// Work receives nothing but its argument, so the tally has to be global. Adding the argument's
// value instead of 1 makes the expected 3 prove that the pointer was handed through.
void CountInstalledRun(void* argument) { gInstalledRuns.fetch_add(*static_cast<int*>(argument)); }

// Installed work replaces the placeholder (no count, no warning); installing null restores it.
TEST(JobDescriptors, InstalledWorkRunsInsteadOfThePlaceholder) {
  struct Case {
    const JobDescriptor* descriptor;
    void (*install)(void (*)(void*));
  };
  const Case cases[] = {{&EngineAnimationApplyTransform, &InstallApplyTransformWork},
                        {&EngineAnimationDecodeBlendJob, &InstallDecodeBlendWork},
                        {&IntersectLine, &InstallIntersectLineWork}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor->name);
    const uint32_t before = GetJobsRunWithoutWork(*c.descriptor);
    gInstalledRuns = 0;
    c.install(&CountInstalledRun);
    int argument = 3;
    // Called directly on the test thread, so no job system or counter is needed.
    c.descriptor->function(&argument);
    c.install(nullptr);
    EXPECT_EQ(gInstalledRuns.load(), 3);
    EXPECT_EQ(GetJobsRunWithoutWork(*c.descriptor), before);
  }
}

TEST(JobDescriptors, ArenaBuildersFillTheRecordAndRefuseWhenFull) {
  alignas(16) uint8_t block[2 * 64];  // records take whole 16-byte steps
  JobArena arena;
  arena.Init(block, sizeof block);
  JobCounter counter;
  int argument = 0;
  JobRecord* const job = MakeDecodeBlendJob(arena, &counter, &argument);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->size, kJobRecordSize);
  EXPECT_EQ(job->counter, &counter);
  EXPECT_EQ(job->argument, &argument);
  EXPECT_EQ(job->descriptor, &EngineAnimationDecodeBlendJob);
  EXPECT_EQ(job->followUpSize, 0u);
  EXPECT_EQ(job->followUp, nullptr);
  EXPECT_NE(MakeIntersectLineJob(arena, nullptr, nullptr), nullptr);
  // The two records above used up the 128 bytes, so the third builder returns null.
  EXPECT_EQ(MakeApplyTransformJob(arena, nullptr, nullptr), nullptr);
  EXPECT_EQ(kJobRecordSlots, 4u);
}

}  // namespace
}  // namespace qv
