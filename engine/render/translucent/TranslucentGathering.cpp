/*
 * Turns the scene objects of a view into batches for one translucent list at a time. The three
 * list functions share one loop, which hands each non-null object to GatherTranslucentObject; that
 * chooses by draw list and type between the whole object, its translucent pieces alone, or
 * nothing. Model instances pick their pieces here, while other renderables go through
 * GatherObjectBatches. Nothing is kept between calls: results go to the caller's sink.
 */
#include "engine/render/translucent/TranslucentGathering.h"

#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/scene/SceneRenderable.h"

namespace qv {

namespace {

constexpr uint8_t kOpaqueDrawList = 1;
constexpr uint32_t kVertexSkeletal = 1;
constexpr uint32_t kOpaquePieceList = 0;
constexpr uint32_t kTranslucentPieceList = 2;

// The draw list whose objects a list draws whole.
uint8_t WholeObjectDrawList(TranslucentList list) {
  // Relies on the enumerators running 0, 1, 2: kSecond is 1, so it draws the objects of draw list
  // 3 whole.
  return static_cast<uint8_t>(static_cast<uint32_t>(list) + 2);
}

// A model instance's pieces of the given piece lists, with one metric and one fade transform.
void GatherModelPieceLists(const GatherViewSettings& view, const CSceneModelInstance& instance,
                           bool withOpaque, IGatherBatchSink& sink) {
  const MeshResourceRef& mesh = instance.GetMesh();
  // Without a mesh the instance adds nothing in this call; an unloaded resource is asked to load,
  // so a later gather can find it.
  if (mesh.GetMesh() == nullptr) {
    if (mesh.Get() != nullptr && !mesh.Get()->IsLoaded()) mesh.Get()->RequestLoad();
    return;
  }
  const float metric = ModelInstanceMetric(view, instance);
  // These stay null and 0 when withOpaque is false, so the opaque AddModelPieces call below then
  // gets an empty list.
  const uint16_t* opaque = nullptr;
  uint32_t opaqueCount = 0;
  if (withOpaque) mesh.SelectLod(metric, kOpaquePieceList, &opaque, &opaqueCount);
  const uint16_t* translucent = nullptr;
  uint32_t translucentCount = 0;
  mesh.SelectLod(metric, kTranslucentPieceList, &translucent, &translucentCount);
  // Leaves before a fade transform is requested from the sink for an instance with nothing to
  // draw.
  if (opaqueCount == 0 && translucentCount == 0) return;
  const ScaledTransform* fade = ModelInstanceFadeTransform(instance, metric, sink);
  AddModelPieces(opaque, opaqueCount, instance, kVertexSkeletal, fade, sink);
  AddModelPieces(translucent, translucentCount, instance, kVertexSkeletal, fade, sink);
}

bool GatherList(TranslucentList list, const GatherViewSettings& view,
                const std::vector<CSceneObject*>& objects, IGatherBatchSink& sink,
                const OccluderPlaneSets* occluders) {
  for (const CSceneObject* object : objects) {
    if (object != nullptr) GatherTranslucentObject(list, view, *object, sink, occluders);
  }
  // Counts the sink's whole content, so batches added before this call also make the answer true.
  return sink.GetBatchCount() != 0;
}

}  // namespace

void GatherTranslucentObject(TranslucentList list, const GatherViewSettings& view, const CSceneObject& object,
                             IGatherBatchSink& sink, const OccluderPlaneSets* occluders) {
  // Must come before the cast: only this kind may be treated as a CSceneRenderable.
  if (object.GetKind() != kSceneObjectKindRenderable) return;
  const auto& renderable = static_cast<const CSceneRenderable&>(object);
  const uint8_t drawList = renderable.GetDrawList();
  const bool modelInstance = renderable.GetType() == kSceneRenderableModelInstance;
  if (drawList == WholeObjectDrawList(list)) {
    if (modelInstance) {
      GatherModelPieceLists(view, static_cast<const CSceneModelInstance&>(renderable), true, sink);
    } else {
      GatherObjectBatches(view, object, sink, occluders);
    }
    return;
  }
  // An opaque model instance has draw list 1, while kSecond draws list 3 whole, so it arrives here
  // and passes false to leave its opaque pieces out.
  if (list == TranslucentList::kSecond && drawList == kOpaqueDrawList && modelInstance) {
    GatherModelPieceLists(view, static_cast<const CSceneModelInstance&>(renderable), false, sink);
  }
}

bool GatherTranslucentFirst(const GatherViewSettings& view, const std::vector<CSceneObject*>& objects,
                            IGatherBatchSink& sink, const OccluderPlaneSets* occluders) {
  return GatherList(TranslucentList::kFirst, view, objects, sink, occluders);
}

bool GatherTranslucentSecond(const GatherViewSettings& view, const std::vector<CSceneObject*>& objects,
                             IGatherBatchSink& sink, const OccluderPlaneSets* occluders) {
  return GatherList(TranslucentList::kSecond, view, objects, sink, occluders);
}

bool GatherTranslucentThird(const GatherViewSettings& view, const std::vector<CSceneObject*>& objects,
                            IGatherBatchSink& sink, const OccluderPlaneSets* occluders) {
  return GatherList(TranslucentList::kThird, view, objects, sink, occluders);
}

}  // namespace qv
