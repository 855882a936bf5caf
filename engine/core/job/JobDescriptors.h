// The job kinds of the engine and their record builders.
//
// Their work functions come with the code that owns the work (the animation engine's pose-blend
// jobs, segment queries), which installs them when it is linked. Until then each descriptor runs a
// placeholder that counts the job, prints one console warning per descriptor, and disposes of the
// argument as the real function would, so no job is dropped without a word and no argument leaks.
#pragma once

#include <cstdint>

#include "engine/core/job/JobRecord.h"

namespace qv {

// Applies a computed pose to its target; its work (or, without one, the placeholder: the argument
// as one IMemory block) frees what the argument holds.
extern const JobDescriptor EngineAnimationApplyTransform;
// Decodes and blends animation samples into the argument's output.
extern const JobDescriptor EngineAnimationDecodeBlendJob;
// Tests a line against world geometry and fills the argument's hit fields.
extern const JobDescriptor IntersectLine;

// Gives "IntersectLine" its work function (the segment-query code installs it when it is linked);
// until then its jobs run the placeholder. Any thread; jobs already running keep what they read.
void InstallIntersectLineWork(void (*work)(void* argument));
// Likewise for "EngineAnimationDecodeBlendJob" and "EngineAnimationApplyTransform" (the animation
// engine's pose-blend jobs install theirs).
void InstallDecodeBlendWork(void (*work)(void* argument));
void InstallApplyTransformWork(void (*work)(void* argument));

// Arena forms: the record is built in `arena` (null when it is full). Stack forms: the record is
// pushed at once into the global queue, waking one job thread (false when there is no global
// queue or its ring is full). The record carries the counter and the argument, no follow-up.
JobRecord* MakeApplyTransformJob(JobArena& arena, JobCounter* counter, void* argument);
bool MakeApplyTransformJob(JobCounter* counter, void* argument);
JobRecord* MakeDecodeBlendJob(JobArena& arena, JobCounter* counter, void* argument);
bool MakeDecodeBlendJob(JobCounter* counter, void* argument);
JobRecord* MakeIntersectLineJob(JobArena& arena, JobCounter* counter, void* argument);
bool MakeIntersectLineJob(JobCounter* counter, void* argument);

// How many jobs of `descriptor` ran the placeholder instead of real work (0 for any descriptor
// that has its work function). Any thread.
uint32_t GetJobsRunWithoutWork(const JobDescriptor& descriptor);

}  // namespace qv
