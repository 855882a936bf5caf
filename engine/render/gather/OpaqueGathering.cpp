/*
 * Turns the frame lists of a view into sink batches. Section parts go straight to the sink, placed
 * instances and world models pass through GatherPrefab, and model instances pick their pieces by
 * level of detail before each piece is split into its draw parts. The lists are taken as already
 * culled; what is still decided here is load state, draw list, detail, fade and hidden pieces.
 * Transforms a batch refers to come from the sink's frame memory or from the placed instance
 * itself.
 */
#include "engine/render/gather/OpaqueGathering.h"

#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/GatherMetrics.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/gather/PrefabGathering.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "engine/render/visibility/VisibilityWalker.h"

namespace qv {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kVertexRigid = 0;
constexpr uint32_t kVertexSkeletal = 1;
constexpr uint8_t kOpaqueDrawList = 1;
constexpr uint32_t kOpaquePieceList = 0;

void AddWorldPart(const VisiblePart& part, IGatherBatchSink& sink) {
  // Parts with any other shadow level are not for views, so they are dropped here although they
  // are in the list.
  if (part.data == nullptr || part.item == nullptr || part.item->shadowLevel != 0) return;
  const CWorldClientData& data = *part.data;
  // The index comes from the part's item and is checked before GetMeshView uses it.
  if (part.item->meshView >= data.GetMeshViewCount()) return;
  const ContentMeshView& meshView = data.GetMeshView(part.item->meshView);
  BatchMeshView view;
  view.mesh = data.GetMeshReference(meshView).mesh;
  view.materialCount = meshView.materialCount;
  view.materials = data.GetMeshViewMaterials(meshView);
  sink.AddMeshPart(view, part.item->partIndex, nullptr, kVertexRigid, kWhite, nullptr);
}

void GatherWorldInstance(const GatherViewSettings& view, const ContentInstance& instance,
                         IGatherBatchSink& sink, const OccluderPlaneSets* occluders) {
  if ((instance.flags & kInstanceDrawn) == 0) return;
  const CPrefabData* prefab = GetLoadedPrefab(instance.prefab);
  if (prefab == nullptr) {
    // The request makes a later frame able to draw the instance; this frame it adds nothing. An
    // instance with no prefab handle has nothing to request.
    if (instance.prefab != nullptr && !instance.prefab->IsLoaded()) instance.prefab->RequestLoad();
    return;
  }
  PrefabGatherContext context;
  context.view = &view;
  context.sink = &sink;
  context.occluders = occluders;
  // The limit is a squared distance, as GatherPrefab compares it with a squared metric. The
  // placement scale serves as fade length: a fade-start factor of 20 on an instance of scale 2
  // starts the fade at 40 units, so larger copies fade further away.
  GatherPrefab(context, {instance.boundsMin.x, instance.boundsMin.y, instance.boundsMin.z},
               {instance.boundsMax.x, instance.boundsMax.y, instance.boundsMax.z}, &instance.transform,
               *prefab, instance.rootNode, instance.largestSquaredDistance, instance.transform.scale);
}


void GatherCustomMesh(const CSceneMesh& mesh, IGatherBatchSink& sink) {
  const CMaterialInstance* binding = mesh.GetDrawBinding();
  const CMaterialReference* material = binding != nullptr ? binding->GetTarget() : nullptr;
  // A mesh without a binding or target is still submitted, with a null material resource.
  sink.AddCustomObject(material != nullptr ? material->GetResource() : nullptr, &mesh, kVertexRigid);
}

}  // namespace

float ModelInstanceMetric(const GatherViewSettings& view, const CSceneModelInstance& instance) {
  const ScaledTransform& t = instance.GetTransform();
  // This picks the overload with plain inputs from GatherMetrics.h, which divides the distance by
  // the instance's scale: at scale 2, an instance 100 units away is measured as if it were 50
  // away.
  return ModelInstanceMetric(view.eye, t.position, t.scale, instance.GetRenderScalar(), view.lodScale);
}

const ScaledTransform* ModelInstanceFadeTransform(const CSceneModelInstance& instance, float metric,
                                                  IGatherBatchSink& sink) {
  const std::optional<float> scale =
      ModelInstanceFadeScale(instance.GetFadeStart(), instance.GetFadeInverseLength(), metric);
  // Null means "draw at full size", not "do not draw". An instance past the end of its fade band
  // gets a transform of scale 0 instead.
  if (!scale) return nullptr;
  ScaledTransform fade;
  // With fade start 80, inverse length 0.05 and metric 95 the scale is sqrt(1 - 15 x 0.05) = 0.5.
  fade.scale = *scale;
  return sink.AllocTransform(fade);
}

void AddModelPieces(const uint16_t* pieces, uint32_t count, const CSceneModelInstance& instance,
                    uint32_t vertexKind, const ScaledTransform* transform, IGatherBatchSink& sink) {
  const MeshResourceRef& mesh = instance.GetMesh();
  // This array lives on the stack and `view` points into it, so the view's material pointer is
  // valid only until this function returns.
  ResourceHandle* materials[CSceneModelInstance::kMaterialOverrideCount];
  for (uint32_t i = 0; i < CSceneModelInstance::kMaterialOverrideCount; ++i) {
    materials[i] = instance.GetMaterialOverride(i);
  }
  BatchMeshView view;
  view.mesh = mesh.Get();
  view.materialCount = CSceneModelInstance::kMaterialOverrideCount;
  view.materials = materials;
  for (uint32_t i = 0; i < count; ++i) {
    const MeshPiece* piece = mesh.GetPiece(pieces[i]);
    // The null test must come first, because the hide index is read from the piece itself.
    if (piece == nullptr || instance.IsPoseBitSet(piece->hideBit)) continue;
    // A piece owns a contiguous run of draws: firstDraw 10 with drawCount 3 adds parts 10, 11 and
    // 12.
    for (uint32_t part = piece->firstDraw; part < uint32_t{piece->firstDraw} + piece->drawCount; ++part) {
      sink.AddMeshPart(view, part, &instance, vertexKind, instance.GetColour(), transform);
    }
  }
}

void GatherObjectBatches(const GatherViewSettings& view, const CSceneObject& object, IGatherBatchSink& sink,
                         const OccluderPlaneSets* occluders) {
  if (object.GetKind() != kSceneObjectKindRenderable) return;
  // The cast relies on the kind test above; the casts in the switch rely on the renderable type in
  // the same way.
  const auto& renderable = static_cast<const CSceneRenderable&>(object);
  switch (renderable.GetType()) {
    case kSceneRenderableWorldModel:
      // False and 3 ask for the normal view run. The detail level is read only by shadow walks, so
      // 3 has no effect here.
      GatherWorldModel(static_cast<const CSceneWorldModel&>(renderable), false, 3, sink, view, occluders);
      break;
    case kSceneRenderableModelInstance:
      GatherModelInstancePieces(view, static_cast<const CSceneModelInstance&>(renderable), kOpaquePieceList, sink);
      break;
    case kSceneRenderableMesh:
      GatherCustomMesh(static_cast<const CSceneMesh&>(renderable), sink);
      break;
    default:
      break;
  }
}

bool GatherOpaqueBatches(const GatherViewSettings& view, const VisibilityFrameLists& lists,
                         IGatherBatchSink& sink, const OccluderPlaneSets* occluders) {
  if (view.switches.sectionParts) {
    for (const VisiblePart& part : lists.parts) AddWorldPart(part, sink);
  }
  if (view.switches.prefabInstances) {
    for (const VisibleInstance& instance : lists.instances) {
      if (instance.instance != nullptr) GatherWorldInstance(view, *instance.instance, sink, occluders);
    }
  }
  for (const CSceneObject* object : lists.objects) {
    if (object->GetKind() != kSceneObjectKindRenderable) continue;
    // The kind test before this line must stay first, since GetDrawList belongs to renderables
    // only.
    if (static_cast<const CSceneRenderable*>(object)->GetDrawList() != kOpaqueDrawList) continue;
    GatherObjectBatches(view, *object, sink, occluders);
  }
  // The count covers the whole sink, so batches added before this call also make the answer true.
  return sink.GetBatchCount() != 0;
}

void GatherModelInstancePieces(const GatherViewSettings& view, const CSceneModelInstance& instance,
                               uint32_t pieceList, IGatherBatchSink& sink) {
  const MeshResourceRef& mesh = instance.GetMesh();
  if (mesh.GetMesh() == nullptr) {
    // GetMesh is the loaded mesh and Get the handle behind it. A load is asked for only when there
    // is a handle that is not loaded yet.
    if (mesh.Get() != nullptr && !mesh.Get()->IsLoaded()) mesh.Get()->RequestLoad();
    return;
  }
  const float metric = ModelInstanceMetric(view, instance);
  // The same metric drives both the fade and the level of detail, so the two stay in step as the
  // eye moves.
  const ScaledTransform* fade = ModelInstanceFadeTransform(instance, metric, sink);
  const uint16_t* pieces = nullptr;
  uint32_t count = 0;
  // When no piece list is selected for this metric, the instance adds nothing.
  if (!mesh.SelectLod(metric, pieceList, &pieces, &count)) return;
  AddModelPieces(pieces, count, instance, kVertexSkeletal, fade, sink);
}

}  // namespace qv
