/*
 * Turns a view record into culling settings and runs the gathering of one scene view.
 * MakeGatherViewFromState derives planes and a box from the camera and projection size;
 * GatherSceneView then passes such settings through visibility, batch building and ordering. The
 * stages share the frame lists and the queue, and each reads what the one before it filled, so
 * their order matters. The tally records the counts along the way.
 */
#include "engine/render/viewgather/SceneViewGathering.h"

#include <algorithm>
#include <cmath>

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/view/RenderStateMachine.h"
#include "engine/render/visibility/VisibilityWalker.h"

namespace qv {

namespace {

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The normal in xyz and its dot product with the point in w, so a position p is on the normal's
// side when dot(normal, p) >= w.
Vec4 PlaneThrough(const Vec3& normal, const Vec3& point) {
  return {normal.x, normal.y, normal.z, Dot(normal, point)};
}

bool Usable(float v) { return std::isfinite(v) && v > 0.0f; }

// An orthographic view: a box along the axis from near to far, size.x and size.y to each side.
GatherViewSettings MakeOrthographicGatherView(const Vec3& eye, const Vec3& forward, const Vec3& right,
                                              const Vec3& up, float halfX, float halfY, float nearZ,
                                              float farZ) {
  GatherViewSettings view;
  view.eye = eye;
  view.axis = forward;
  view.farDistance = farZ;
  view.orthographic = true;
  // All six normals point into the box. With the eye at the origin looking along +z, near 1 and
  // far 100, the first two planes are (0, 0, 1, 1) and (0, 0, -1, -100); z = 50 passes both.
  view.planes[0] = PlaneThrough(forward, eye + nearZ * forward);
  view.planes[1] = PlaneThrough(-forward, eye + farZ * forward);
  view.planes[2] = PlaneThrough(right, eye - halfX * right);
  view.planes[3] = PlaneThrough(-right, eye + halfX * right);
  view.planes[4] = PlaneThrough(up, eye - halfY * up);
  view.planes[5] = PlaneThrough(-up, eye + halfY * up);
  view.UpdatePlaneRecords();
  // Starts inside out, so the first corner replaces both bounds.
  Vec3 lo{INFINITY, INFINITY, INFINITY};
  Vec3 hi{-INFINITY, -INFINITY, -INFINITY};
  // The eight corners give a world-aligned box around the possibly rotated view volume. An
  // unrotated camera at the origin with half sizes 2 and 1, near 0 and far 10 gives (-2, -1, 0) to
  // (2, 1, 10).
  for (float depth : {nearZ, farZ}) {
    for (float sx : {-halfX, halfX}) {
      for (float sy : {-halfY, halfY}) {
        const Vec3 c = eye + depth * forward + sx * right + sy * up;
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
      }
    }
  }
  view.viewBox = {lo, hi};
  return view;
}

}  // namespace

// On false, out is left untouched.
bool MakeGatherViewFromState(const CViewState& state, float lodScale, GatherViewSettings* out) {
  if (state.mode == ViewMode::kScreen) return false;
  // The far value must be above 0 even for perspective, whose projection matrix ignores it: here
  // it bounds the gathered volume. A perspective record built with near and far both 0 is
  // therefore refused.
  if (!Usable(state.size.x) || !Usable(state.size.y) || !std::isfinite(state.nearZ) || !Usable(state.farZ)) {
    return false;
  }
  // View space looks along +z with +y up; the camera takes it to the world.
  const Vec3 eye = state.camera.position;
  const Vec3 forward = state.camera.rotation.RotateVector({0.0f, 0.0f, 1.0f});
  const Vec3 up = state.camera.rotation.RotateVector({0.0f, 1.0f, 0.0f});
  const Vec3 right = state.camera.rotation.RotateVector({1.0f, 0.0f, 0.0f});
  if (state.mode == ViewMode::kOrthographic) {
    *out = MakeOrthographicGatherView(eye, forward, right, up, state.size.x, state.size.y, state.nearZ,
                                      state.farZ);
  } else {
    const float width = static_cast<float>(int64_t{state.rect.right} - state.rect.left);
    *out = MakePerspectiveGatherView(eye, forward, up, state.size.x, state.size.y,
                                     std::max(state.nearZ, 0.0f), state.farZ, width);
  }
  // Set last, since either branch above overwrites the whole of out. A scale that is NaN, infinite
  // or not above 0 becomes 1.
  out->lodScale = std::isfinite(lodScale) && lodScale > 0.0f ? lodScale : 1.0f;
  return true;
}

// Counts runs of equal neighbours, not distinct values: techniques A, A, B, A give 3. An empty run
// gives 0 for both.
void CountOrderedStateChanges(const RenderBatch* const* run, uint32_t count, uint32_t* techniqueChanges,
                              uint32_t* materialChanges) {
  uint32_t techniques = 0;
  uint32_t materials = 0;
  const void* technique = nullptr;
  const CMaterialBinding* material = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const RenderBatch& batch = *run[i];
    // The first batch counts even when its pointer is null and so equals the starting value.
    if (i == 0 || batch.technique != technique) ++techniques;
    if (i == 0 || batch.material != material) ++materials;
    technique = batch.technique;
    material = batch.material;
  }
  *techniqueChanges = techniques;
  *materialChanges = materials;
}

SceneViewTally GatherSceneView(const GatherViewSettings& view, CVisibilityWalker& walker,
                               VisibilityFrameLists& lists, CRenderBatchQueue& queue, uint32_t passGroup,
                               const RenderBatch* const** ordered) {
  SceneViewTally tally;
  // The lists are reused between views; leftovers would be gathered and counted again.
  lists.Clear();
  tally.mode = GatherSceneObjects(view, walker, lists).mode;
  tally.sections = static_cast<uint32_t>(lists.sections.size());
  tally.parts = static_cast<uint32_t>(lists.parts.size());
  tally.instances = static_cast<uint32_t>(lists.instances.size());
  tally.objects = static_cast<uint32_t>(lists.objects.size());

  CQueueBatchSink sink(queue);
  // The occluder list is handed over only when the view's occluder switch is on.
  GatherOpaqueBatches(view, lists, sink, view.switches.occluders ? &lists.occluders : nullptr);
  // The queue's total at this point, which can differ from orderedBatches, the length of the run
  // returned for passGroup.
  tally.batches = queue.GetBatchCount();

  uint32_t count = 0;
  const RenderBatch* const* run = queue.OrderGrouped(passGroup, &count);
  tally.orderedBatches = count;
  CountOrderedStateChanges(run, count, &tally.techniqueChanges, &tally.materialChanges);
  // Hands out the queue's own pointer without copying the run; callers that want only the tally
  // pass null.
  if (ordered != nullptr) *ordered = run;
  return tally;
}

}  // namespace qv
