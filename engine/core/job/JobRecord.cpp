/*
 * Builds job records that hold only pointers to the descriptor, counter and argument, so whatever
 * these point to must stay valid until the job has run.
 */
#include "engine/core/job/JobRecord.h"

#include <new>

#include "engine/core/job/JobArena.h"
#include "engine/core/job/JobQueue.h"
#include "engine/core/job/JobThreads.h"

namespace qv {

JobRecord MakeJobRecord(const JobDescriptor& descriptor, JobCounter* counter, void* argument) {
  return JobRecord{kJobRecordSize, counter, 0, nullptr, nullptr, argument, &descriptor};
}

JobRecord* MakeJob(JobArena& arena, const JobDescriptor& descriptor, JobCounter* counter, void* argument) {
  void* const place = arena.Alloc(sizeof(JobRecord));
  if (place == nullptr) return nullptr;
  return new (place) JobRecord(MakeJobRecord(descriptor, counter, argument));
}

bool PushJob(const JobDescriptor& descriptor, JobCounter* counter, void* argument) {
  JobQueue* const queue = GetGlobalJobQueue();
  if (queue == nullptr) return false;
  const JobRecord record = MakeJobRecord(descriptor, counter, argument);
  // The ring takes its own copy, so this stack record may die on return.
  return queue->Push(&record, 1, kJobRecordSize);
}

void SetFollowUp(JobRecord& job, const JobRecord& followUp, JobQueue* queue) {
  job.followUpSize = followUp.size;
  // Only the address is kept. Link before pushing `job`, since a copy already in the ring would
  // not see the change.
  job.followUp = &followUp;
  job.followUpQueue = queue;
}

}  // namespace qv
