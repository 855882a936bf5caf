// The walk, gathering and ordering of one view, counted: what the scene render of a view does
// before the frame pipeline draws anything. From the view's eye the visibility walker lists
// sections, parts, prefab instances and objects (GatherSceneObjects: an eye walk, a box walk or
// the view's explicit list, then area culling); the opaque lists become batches in a render batch
// queue (GatherOpaqueBatches) and the queue orders them for one pass group as its grouped draw
// would. The counts say how much that view would draw and how many state changes the order costs:
// a technique change or a material change between consecutive batches of the ordered run (the
// first batch sets both, so a run never costs less than its distinct techniques plus materials).
//
// Contract
// - GatherSceneView leaves the lists and the queue filled, so a caller may print them; the caller
//   clears the queue (which returns its frame memory) before the next gathering.
// - MakeGatherViewFromState turns a state-machine view (perspective or orthographic) into the
//   gathering's view; a screen view or a view without a usable size answers false.
//
// Threads: render thread only (the walker, the lists and the queue are the caller's).
#pragma once

#include <cstdint>

#include "engine/render/gather/GatherView.h"
#include "engine/render/gather/SceneGathering.h"

namespace qv {

class CRenderBatchQueue;
class CVisibilityWalker;
struct CViewState;
struct RenderBatch;
struct VisibilityFrameLists;

struct SceneViewTally {
  GatherMode mode = GatherMode::kEyeWalk;
  uint32_t sections = 0;
  uint32_t parts = 0;
  uint32_t instances = 0;
  uint32_t objects = 0;
  uint32_t batches = 0;         // queued by the gathering
  uint32_t orderedBatches = 0;  // of those, the ones with a technique for the pass group
  uint32_t techniqueChanges = 0;
  uint32_t materialChanges = 0;

  uint32_t StateChanges() const { return techniqueChanges + materialChanges; }
};

// `lodScale`: the scene parameters' level-of-detail distance scale.
bool MakeGatherViewFromState(const CViewState& state, float lodScale, GatherViewSettings* out);

// Technique and material changes along an ordered run.
void CountOrderedStateChanges(const RenderBatch* const* run, uint32_t count, uint32_t* techniqueChanges,
                              uint32_t* materialChanges);

// Walks, gathers into `lists` and `queue` and orders the queue for `passGroup`; `ordered` (may be
// null) receives the ordered run, valid until the queue changes.
SceneViewTally GatherSceneView(const GatherViewSettings& view, CVisibilityWalker& walker,
                               VisibilityFrameLists& lists, CRenderBatchQueue& queue, uint32_t passGroup,
                               const RenderBatch* const** ordered);

}  // namespace qv
