// The job system: short, independent pieces of work (animation blending and pose transforms,
// line tests against world geometry) run on five worker threads named "Job Thread". Producers
// copy fixed-layout job records into one process-wide lock-free ring; a worker pops a record,
// calls its descriptor's function with the argument, completes the record's counter and pushes
// its follow-up record; a producer waits on a JobCounter until every job it issued has run.
//
// Pieces
// - JobQueue (JobQueue.h): the ring of 16-byte slots over a caller's buffer; any number of
//   producers and consumers. A full ring refuses a push instead of overwriting; a push that
//   fills it exactly is accepted.
// - JobSemaphore (JobSemaphore.h): the ring's wake-up semaphore.
// - JobCounter (JobCounter.h): issued / completed / waiters / wake-up generation in one word;
//   each wake-up reaches exactly the waiters of the round that completed.
// - JobArena (JobArena.h): 16-byte aligned bump allocation of records that are built in place.
// - JobDescriptor, JobRecord and their builders (JobRecord.h); the engine's three descriptors
//   "EngineAnimationApplyTransform", "EngineAnimationDecodeBlendJob" and "IntersectLine" with
//   their builders (JobDescriptors.h).
// - JobSystem (JobThreads.h): the 64 KB ring and its workers; GetJobSystem() is the process's.
//
// Threads
// - GetJobSystem().Start() and Stop(): the main thread, once at start-up and once at shutdown
//   (tests may run their own JobSystem and start and stop it again). Start registers the calling
//   thread's job context first, then each worker in turn; it makes the ring the global queue.
//   Stop runs the jobs still queued, then joins the workers; no thread may push into the ring
//   once Stop has begun, except the jobs themselves (their follow-ups).
// - JobQueue::Push / TryPop / Pop, JobCounter::Add / Complete / Wait, JobSemaphore::Wait /
//   Signal, GetGlobalJobQueue, PushJob and the stack forms of the builders: any thread.
// - JobQueue::Init, JobCounter::Init / Clear: only while no other thread uses the object.
// - JobArena: one thread at a time (the one building a batch of records).
// - A job's function runs on a job thread (or, when its predecessor's ring was full, on the job
//   thread that ran the predecessor). It must not wait for jobs of the same ring, or all five
//   workers can end up waiting on each other.
// - Records and their arguments belong to the producer until the job has run: a record in an
//   arena must outlive the jobs that name it as their follow-up.
#pragma once

#include "engine/core/job/JobArena.h"
#include "engine/core/job/JobCounter.h"
#include "engine/core/job/JobDescriptors.h"
#include "engine/core/job/JobQueue.h"
#include "engine/core/job/JobRecord.h"
#include "engine/core/job/JobSemaphore.h"
#include "engine/core/job/JobThreads.h"
