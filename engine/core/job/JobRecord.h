// Job descriptors, job records and the builders that fill them.
#pragma once

#include <cstdint>

namespace qv {

class JobArena;
class JobCounter;
class JobQueue;

// A kind of job: its name and the function a job thread calls with the record's argument.
struct JobDescriptor {
  const char* name;
  void (*function)(void* argument);
};

// What travels through the job ring. Copied by value: the ring, not the producer, owns the copy.
struct JobRecord {
  uint32_t size;              // sizeof(JobRecord)
  JobCounter* counter;        // completed after the function ran; null for none
  uint32_t followUpSize;      // bytes of the follow-up record; 0 for none
  const JobRecord* followUp;  // pushed when this job has run and completed its counter
  JobQueue* followUpQueue;    // where the follow-up goes
  void* argument;
  const JobDescriptor* descriptor;
};

// Record sizes and slot counts follow from sizeof: on x86-64, 56 bytes in four slots.
static_assert(sizeof(JobRecord) == 56, "x86-64 layout of a job record");
constexpr uint32_t kJobRecordSize = sizeof(JobRecord);
constexpr uint32_t kJobRecordSlots = (kJobRecordSize + 15) / 16;

// A record for `descriptor` with `counter` and `argument` and no follow-up.
JobRecord MakeJobRecord(const JobDescriptor& descriptor, JobCounter* counter, void* argument);

// The same, built in `arena`; null when the arena is full.
JobRecord* MakeJob(JobArena& arena, const JobDescriptor& descriptor, JobCounter* counter, void* argument);

// The same, built on the stack and pushed at once into the global queue, waking one job thread.
// False when there is no global queue or its ring is full.
bool PushJob(const JobDescriptor& descriptor, JobCounter* counter, void* argument);

// Makes `followUp` run after `job`: it is pushed into `queue` (waking one job thread) once `job`
// has run and completed its counter. `followUp` must stay where it is until then.
void SetFollowUp(JobRecord& job, const JobRecord& followUp, JobQueue* queue);

}  // namespace qv
