// The pixel fill rate: how many pixels a second the device writes with a flat material.
//
// The measurement (render thread) draws into a 256 x 256 A8R8G8B8 target set of its own, with a
// screen view over the whole set, lists of 256 draw-primitive quads that each cover the whole
// target (65536 pixels a quad), timed between two event queries. Each attempt has a frame of its
// own (begun, the set bound, the view set, and all ended again outside the timed part): the
// quads go through the frame's dynamic vertex buffer, which holds about 68 lists, while a pass may
// draw far more.
// - an attempt with n lists: issue query A and wait for it; draw n / 2 lists (warm-up); issue A;
//   draw n lists; issue B; wait for A (time t0), then for B (t1). It is valid when both queries
//   answered and t1 - t0 is at least 1e-6 s; it then gives n x 16777216 / (t1 - t0).
// - a pass: n starts at 2; attempts go on while the last was invalid and n is at most 32, n
//   doubling after every fourth attempt. A pass whose attempts were all invalid gives no rate and
//   leaves the result as it was.
// - up to 32 passes, combined: passes 0 to 5 keep the least rate. From pass 6, with a result
//   already, a rate within 1 % of it ends the measurement; within 10 % the result becomes their
//   mean; otherwise the lesser of the two.
// - no valid attempt at all answers 0.
// A query that stays unanswered for kFillQueryWaitLimitSeconds ends the measurement at once (a
// device that never answers must not hold the renderer); the rate measured so far stands.
// A material that is not loaded with its effect bound yet has the missing load requested (the
// material, then its effect) and waited for (up to 5 s, finalising on this thread); the
// measurement answers 0 without drawing when it still is not, when the state machine is not idle between
// frames (state 1), when no event query or target set can be made, or without the current draw primitives; it
// leaves the state machine in state 1 and releases what it made.
//
// MeasureFillRateFromCaller runs the measurement on the render thread while the caller waits: it
// posts the measurement with the system resources' "testfill20.mat" and syncs the ring (the
// measurement must not overlap a frame the render thread draws). On the render thread, or while
// the ring runs commands inline, it runs at once. A caller that does not own the ring claims it
// for the post and gives it back.
//
// Threads: RunFillRatePasses any; MeasureFillRate render thread; MeasureFillRateFromCaller the
// game thread (any thread that may post to the ring).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/render/drawprim/DrawPrimVertex.h"

namespace qv {

class ResourceHandle;

inline constexpr uint32_t kFillTargetSize = 256;
inline constexpr uint32_t kFillQuadsPerList = 256;
inline constexpr uint32_t kFillPasses = 32;
inline constexpr uint32_t kFillMostLists = 32;
inline constexpr double kFillQueryWaitLimitSeconds = 2.0;

// What a measurement did.
struct FillRateRun {
  double pixelsPerSecond = 0.0;
  uint32_t passes = 0;            // passes begun
  uint32_t attempts = 0;          // attempts made
  bool abandoned = false;         // a query never answered
  int threadKind = 0;             // CRenderCommandQueue's kind of the thread that measured
  const char* refusal = nullptr;  // why nothing was drawn, when the measurement refused
};

// One attempt: the elapsed seconds of n lists; a query that failed makes it invalid (a negative
// answer, or anything below 1e-6 or not a number); kFillAttemptAbandoned ends the measurement.
inline constexpr double kFillAttemptAbandoned = -1e300;
using FillRateAttempt = std::function<double(uint32_t lists)>;

// One list: 256 white quads from (0, 0) to (256, 256) in the view's pixels, texture coordinates 0
// to 1, normal (0, 0, 1), tangent (0, 1, 0), binormal (1, 0, 0).
std::vector<DrawPrimMaterialVertex> MakeFillRateQuads();

// The pass and attempt scheme and the combining rules over `attempt`; fills `run` (passes,
// attempts, abandoned, pixelsPerSecond) and answers the rate.
double RunFillRatePasses(const FillRateAttempt& attempt, FillRateRun* run = nullptr);

// Render thread: the measurement with `material` (a "mat" resource).
double MeasureFillRate(ResourceHandle* material, FillRateRun* run = nullptr);

// The measurement of the system resources' fill material, run on the render thread.
FillRateRun MeasureFillRateFromCaller();

}  // namespace qv
