/*
 * Gathers prefabs by driving the shared prefab walk with a visitor. GatherPrefab rejects by
 * distance, applies the root fade and narrows the occluder mask, then WalkPrefabNode starts the
 * walk. For each node the visitor adds parts with the transform stored for that depth; for each
 * child it decides on drawing, stores the child's transform one depth further down and hands back
 * the child's metric. Metrics are squared distances, so a change of scale divides them by the
 * scale squared.
 */
#include "engine/render/gather/PrefabGathering.h"

#include <cmath>

#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/GatherMetrics.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "engine/render/visibility/OccluderPlaneSets.h"
#include "engine/render/visibility/ViewVolume.h"
#include "engine/render/visibility/VisibilityTests.h"

namespace qv {

namespace {

// Its static lifetime lets batches and the visitor keep its address.
const ScaledTransform kIdentity;

// Adds each chosen node's parts with the transform of its nesting depth and decides, for each
// child the node places, whether and how it is drawn.
class PrefabGatherVisitor final : public IPrefabWalkVisitor {
 public:
  PrefabGatherVisitor(const PrefabGatherContext& context, const ScaledTransform* root) : context_(context) {
    transforms_[0] = root;
    // The volume and the context are fixed for the whole walk. The context is held by reference,
    // so it must outlive the visitor.
    volume_ = ViewVolume::InitView(context.view->eye, context.view->axis, context.view->farDistance);
  }

  void VisitGroup(const CPrefabData& prefab, uint32_t group, uint32_t depth) override {
    const PrefabLodGroup& node = prefab.GetGroup(group);
    const PrefabPartRun run = context_.shadow ? CPrefabData::GetShadowRun(node, context_.detailLevel)
                                              : CPrefabData::GetViewRun(node);
    const CGeometryChunk& chunk = prefab.GetChunk();
    // The run is also cut at the chunk's draw count: a run of 4 to 9 in a chunk with 7 draws adds
    // parts 4, 5 and 6.
    for (uint32_t part = run.first; part < run.end && part < chunk.drawCount; ++part) {
      ResourceHandle* material = prefab.GetMaterial(chunk.draws[part].materialSlot);
      context_.sink->AddPrefabPart(prefab, part, context_.object, transforms_[depth], 0, material,
                                   context_.colour);
    }
  }

  bool EnterChild(const CPrefabData& /*parent*/, const PrefabInstance& child, const CPrefabData& childPrefab,
                  uint32_t depth, float& childMetric) override {
    if (!context_.view->switches.prefabInstances || !child.IsDrawn()) return false;
    // transforms_ has kMaxPrefabNesting + 1 slots, so this test also keeps the write to
    // transforms_[depth + 1] inside the array.
    if (depth + 1 > kMaxPrefabNesting) return false;
    const ScaledTransform& t = *transforms_[depth];
    // The scale divides the eye offset below, so a parent of zero scale cannot place children.
    if (!(t.scale != 0.0f)) return false;
    // The eye in the parent's own units, where the child's box and largest metric are given.
    const Vec3 localEye =
        t.rotation.Conjugate().RotateVector(context_.view->eye - t.position).Divide(t.scale);
    // For a parent at x = 10 with scale 2, an eye at x = 30 becomes local x = 10. If the child's
    // box ends at x = 4 on that axis, the metric is 6² = 36.
    const float metric = PrefabMetric(child.bounds.min, child.bounds.max, localEye);
    // largestDistance is compared with a squared distance, so it holds a squared limit. A child
    // exactly at its limit passes here, whereas GatherPrefab drops a root at its limit.
    if (metric > child.largestDistance) return false;
    // The box test ran in the parent's units, but the planes and occluders are in world space, so
    // the sphere is moved there.
    const Vec3 centre = t.position + t.scale * t.rotation.RotateVector(child.centre);
    VisibilityTestState state;
    state.volume = &volume_;
    state.planes = context_.view->planeRecords;
    state.planeCount = kGatherViewPlaneCount;
    state.occluders = context_.occluders;
    state.occluderMask = context_.occluderMask;
    // A mirrored placement (negative scale) flips the sphere, never turns it inside out.
    if (!SphereVisible(state, centre, child.radius * std::fabs(t.scale))) return false;
    // The fade start is read from the child prefab's own root node, and the child's placement
    // scale acts as fade length. No fade means a factor of 1.
    const float factor = LodFadeFactor(childPrefab.GetGroup(child.rootNode), metric, child.largestDistance,
                                       child.transform.scale)
                             .value_or(1.0f);
    if (factor <= kGatherFadedOut) return false;
    ScaledTransform placement = child.transform;
    placement.scale *= factor;
    // The transform goes to frame memory because the sink receives its address, which a local
    // could not outlast. If the allocation fails the child is skipped, as it has no other combined
    // transform to fall back on.
    const ScaledTransform* world = context_.sink->AllocTransform(ScaledTransform::Multiply(t, placement));
    if (world == nullptr) return false;
    // The next sibling overwrites this slot, so a child's subtree must be walked before its
    // sibling is entered. Parts already added keep their own allocation.
    transforms_[depth + 1] = world;
    // The child's own units: its placement scale (with the fade) shrinks the distances it sees.
    const float childScale = child.transform.scale * factor;
    // The squared metric is divided by the scale squared: metric 36 at scale 0.5 becomes 36 / 0.25
    // = 144, twice the distance. A zero scale gives the largest metric instead of a division by
    // zero.
    childMetric = childScale != 0.0f ? metric / (childScale * childScale) : kGatherNoLimit;
    return true;
  }

  void ChildNotLoaded(const PrefabInstance& child) override {
    if (child.prefab && !child.prefab->IsLoaded()) child.prefab->RequestLoad();
  }

 private:
  const PrefabGatherContext& context_;
  ViewVolume volume_;
  const ScaledTransform* transforms_[kMaxPrefabNesting + 1] = {};
};

}  // namespace

PrefabWalkResult WalkPrefabNode(const PrefabGatherContext& context, const CPrefabData& prefab, uint32_t root,
                                const ScaledTransform* transform, float metric) {
  PrefabGatherVisitor visitor(context, transform != nullptr ? transform : &kIdentity);
  return WalkPrefab(prefab, root, metric, visitor);
}

void GatherPrefab(const PrefabGatherContext& context, const Vec3& boxMin, const Vec3& boxMax,
                  const ScaledTransform* transform, const CPrefabData& prefab, uint32_t root,
                  float largestMetric, float fadeLength) {
  if (root >= prefab.GetGroupCount()) return;
  float metric = PrefabMetric(boxMin, boxMax, context.view->eye);
  // Equality also rejects. A prefab whose box contains the eye has metric 0 and passes with any
  // positive limit.
  if (largestMetric <= metric) return;
  const ScaledTransform* placement = transform;
  if (placement == nullptr)
    placement = context.object != nullptr ? &context.object->GetTransform() : &kIdentity;
  if (const std::optional<float> factor =
          LodFadeFactor(prefab.GetGroup(root), metric, largestMetric, fadeLength)) {
    if (*factor <= kGatherFadedOut) return;
    ScaledTransform faded = *placement;
    faded.scale *= *factor;
    // Without frame memory the prefab is drawn unfaded.
    if (const ScaledTransform* copy = context.sink->AllocTransform(faded)) placement = copy;
    // A shrunken prefab sees the eye from further away in its own units: factor 0.5 turns metric
    // 100 into 400, so detail is chosen as if at twice the distance.
    metric /= *factor * *factor;
  }
  // The caller's context is left as it was. The copy lives until the walk below returns, which the
  // visitor's reference needs.
  PrefabGatherContext narrowed = context;
  if (context.occluders != nullptr) {
    // The mask is worked out once from the root box, and each child's sphere test then uses it.
    narrowed.occluderMask = context.occluders->CullMaskForBox(context.occluderMask, boxMin, boxMax);
  }
  WalkPrefabNode(narrowed, prefab, root, placement, metric);
}

void GatherWorldModel(const CSceneWorldModel& object, bool shadow, uint32_t detailLevel,
                      IGatherBatchSink& sink, const GatherViewSettings& view,
                      const OccluderPlaneSets* occluders) {
  ResourceHandle* handle = object.GetPrefab();
  const CPrefabData* prefab = GetLoadedPrefab(handle);
  if (prefab == nullptr) {
    if (handle != nullptr && !handle->IsLoaded()) handle->RequestLoad();
    return;
  }
  PrefabGatherContext context;
  context.view = &view;
  context.sink = &sink;
  context.occluders = occluders;
  context.object = &object;
  context.colour = object.GetColour();
  context.shadow = shadow;
  context.detailLevel = detailLevel;
  const float* b = object.GetBounds();
  // The bounds are two groups of four floats, of which b[3] is not read. The null transform makes
  // GatherPrefab use the object's own, which works because context.object is set above.
  GatherPrefab(context, {b[0], b[1], b[2]}, {b[4], b[5], b[6]}, nullptr, *prefab, object.GetRootNode(),
               object.GetDistanceRange()[0], object.GetFadeLength());
}

}  // namespace qv
