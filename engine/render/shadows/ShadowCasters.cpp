/*
 * Turns a cascade's swept slice or a light's cone or box into planes, has the visibility walker
 * list what they touch, and queues the listed geometry into a batch sink. Cascades take two calls,
 * WalkCasterVolume and then GatherShadowCasters, with the lists carrying the result between them;
 * the two light searches run both stages themselves. The lists must come in empty, since whatever
 * they hold after the walk is queued. A box grows around the casters on the way, the one
 * StableCascadeMatrix takes to set its depth range.
 */
#include "engine/render/shadows/ShadowCasters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/culling/BoxPlaneSets.h"
#include "engine/render/culling/VectorOps.h"
#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/gather/PrefabGathering.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/scene/SceneRenderable.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "engine/render/visibility/VisibilityWalker.h"

namespace qv {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kVertexRigid = 0;
constexpr uint32_t kShadowPieceList = 1;

Vec3 XYZOf(const Vec4& v) { return {v.x, v.y, v.z}; }

// None is tested before the minimum because it is the largest number: level 3 under s = 1 would
// otherwise come out as 1 and start casting.
uint32_t Limit(uint32_t level, uint32_t s) {
  if (level == kShadowLevelNone || s == kShadowLevelNone) return kShadowLevelNone;
  return std::min(level, s);
}

// The flags decide how the bounds array is read: a sphere is centre b[0..2] and radius b[3], a box
// is minimum b[0..2] and maximum b[4..6], with b[3] skipped. An object with neither flag leaves
// the box as it was.
void GrowByBounds(Aabb& box, const CSceneObject& object) {
  const float* b = object.GetBounds();
  if ((object.GetFlags() & kSceneObjectSphereBounds) != 0) {
    GrowCasterBox(box, {b[0] - b[3], b[1] - b[3], b[2] - b[3]}, {b[0] + b[3], b[1] + b[3], b[2] + b[3]});
  } else if ((object.GetFlags() & kSceneObjectBoxBounds) != 0) {
    GrowCasterBox(box, {b[0], b[1], b[2]}, {b[4], b[5], b[6]});
  }
}

void AddShadowPart(const VisiblePart& part, uint32_t a, IGatherBatchSink& sink, Aabb& box) {
  if (part.data == nullptr || part.item == nullptr || !SectionPartCasts(part.item->shadowLevel, a)) return;
  const CWorldClientData& data = *part.data;
  // A part whose mesh view index is out of range neither draws nor grows the box.
  if (part.item->meshView >= data.GetMeshViewCount()) return;
  const ContentMeshView& meshView = data.GetMeshView(part.item->meshView);
  BatchMeshView view;
  view.mesh = data.GetMeshReference(meshView).mesh;
  view.materialCount = meshView.materialCount;
  view.materials = data.GetMeshViewMaterials(meshView);
  sink.AddMeshPart(view, part.item->partIndex, nullptr, kVertexRigid, kWhite, nullptr);
  GrowCasterBox(box, XYZOf(part.item->boundsMin), XYZOf(part.item->boundsMax));
}

void AddShadowInstance(const GatherViewSettings& view, const ContentInstance& instance, uint32_t a,
                       IGatherBatchSink& sink, Aabb& box) {
  if ((instance.flags & kInstanceDetailMask) > a) return;
  // Grown before the prefab is looked up, so an instance still waiting for its prefab already
  // widens the box though it queues nothing yet.
  GrowCasterBox(box, XYZOf(instance.boundsMin), XYZOf(instance.boundsMax));
  const CPrefabData* prefab = GetLoadedPrefab(instance.prefab);
  if (prefab == nullptr) {
    if (instance.prefab != nullptr && !instance.prefab->IsLoaded()) instance.prefab->RequestLoad();
    return;
  }
  PrefabGatherContext context;
  context.view = &view;
  context.sink = &sink;
  context.shadow = true;
  context.detailLevel = a;
  GatherPrefab(context, XYZOf(instance.boundsMin), XYZOf(instance.boundsMax), &instance.transform, *prefab,
               instance.rootNode, instance.largestSquaredDistance, instance.transform.scale);
}

void AddShadowObject(const GatherViewSettings& view, const CSceneObject& object, uint32_t b,
                     IGatherBatchSink& sink, Aabb& box) {
  if (object.GetKind() != kSceneObjectKindRenderable || object.GetShadowLevel() > b) return;
  const auto& renderable = static_cast<const CSceneRenderable&>(object);
  switch (renderable.GetType()) {
    case kSceneRenderableWorldModel:
      GatherWorldModel(static_cast<const CSceneWorldModel&>(renderable), true, b, sink, view, nullptr);
      break;
    case kSceneRenderableModelInstance:
      GatherModelInstancePieces(view, static_cast<const CSceneModelInstance&>(renderable), kShadowPieceList, sink);
      break;
    case kSceneRenderableMesh: {
      const CMaterialInstance* binding = static_cast<const CSceneMesh&>(renderable).GetDrawBinding();
      const CMaterialReference* material = binding != nullptr ? binding->GetTarget() : nullptr;
      sink.AddCustomObject(material != nullptr ? material->GetResource() : nullptr, &object, kVertexRigid);
      break;
    }
    default:
      // Leaves before the box grows, so types that queue nothing do not stretch it.
      return;
  }
  GrowByBounds(box, object);
}

// Rotates a light-space direction into the world (the light's scale does not turn directions).
Vec3 ToWorldDirection(const CSceneObject& light, const Vec3& d) {
  return light.GetTransform().rotation.RotateVector(d);
}

// Answers whether the view names its objects. If so, the named ones are filtered into the object
// list and the caller skips its walk; if not, nothing is touched and the caller must walk the
// sections.
bool FilterNamedObjects(const ShadowCasterSearch& search, const ViewVolume& volume, uint32_t planeCount,
                        const Vec4* planes) {
  const GatherViewSettings& view = *search.view;
  if (view.explicitObjectCount == 0) return false;
  search.walker->FilterObjectList(volume, planeCount, planes, view.explicitObjectCount, view.explicitObjects,
                                  search.lists->objects);
  return true;
}

bool GatherLightCasters(const ShadowCasterSearch& search, const CSceneLight& light) {
  const ShadowLevels levels =
      CombineShadowLevels(light.GetSectionShadowLevel(), light.GetObjectShadowLevel(), search.shadowDetail);
  // The sink may already hold other batches, so success is measured as growth over this count, not
  // as a count above zero.
  const uint32_t before = search.sink->GetBatchCount();
  GatherShadowCasters(*search.view, *search.lists, levels, *search.sink);
  return search.sink->GetBatchCount() > before;
}

}  // namespace

ShadowLevels CombineShadowLevels(uint32_t a, uint32_t b, uint32_t s) { return {Limit(a, s), Limit(b, s)}; }

// Levels 1, 2 and 3 cast from a = 0, 1 and 2 upwards: a part of level 3 gives 2, which passes at a
// = 2 but not at a = 1.
bool SectionPartCasts(uint8_t partLevel, uint32_t a) {
  // The byte arithmetic of the level: 0 - 1 wraps to 255, so a view part never casts.
  return static_cast<uint8_t>(partLevel - 1u) <= a;
}

Aabb EmptyCasterBox() {
  const float inf = std::numeric_limits<float>::infinity();
  return {{inf, inf, inf}, {-inf, -inf, -inf}};
}

void GrowCasterBox(Aabb& box, const Vec3& min, const Vec3& max) {
  box.min = {std::min(box.min.x, min.x), std::min(box.min.y, min.y), std::min(box.min.z, min.z)};
  box.max = {std::max(box.max.x, max.x), std::max(box.max.y, max.y), std::max(box.max.z, max.z)};
}

// The negated test makes a NaN end count as empty too; a single point, with min equal to max, is
// not empty.
bool CasterBoxEmpty(const Aabb& box) {
  return !(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z);
}

Aabb GatherShadowCasters(const GatherViewSettings& view, const VisibilityFrameLists& lists,
                         ShadowLevels levels, IGatherBatchSink& sink) {
  Aabb box = EmptyCasterBox();
  const uint32_t a = levels.sections;
  const uint32_t b = levels.objects;
  // Level 3 has to skip the loops outright: the comparisons inside would take it for a very coarse
  // level and let casters through.
  if (a != kShadowLevelNone) {
    if (view.switches.sectionParts) {
      for (const VisiblePart& part : lists.parts) AddShadowPart(part, a, sink, box);
    }
    if (view.switches.prefabInstances) {
      for (const VisibleInstance& instance : lists.instances) {
        if (instance.instance != nullptr) AddShadowInstance(view, *instance.instance, a, sink, box);
      }
    }
  }
  if (b != kShadowLevelNone) {
    for (const CSceneObject* object : lists.objects) {
      if (object != nullptr) AddShadowObject(view, *object, b, sink, box);
    }
  }
  return box;
}

bool WalkCasterVolume(CVisibilityWalker& walker, const FrustumSliceShape& slice, const Vec3& eye,
                      const Vec3& direction, float extrusion, VisibilityFrameLists& lists) {
  Vec4 corners[kBoxCorners];
  for (uint32_t k = 0; k < kBoxCorners; ++k)
    corners[k] = {slice.corners[k].x, slice.corners[k].y, slice.corners[k].z, 1.0f};
  PlaneRecord records[kMaxBoxPlanes];
  const uint32_t count = BuildShadowVolumePlanes(corners, slice.planes, direction, extrusion, records);
  // Without planes nothing would bound the walk, so it ends before the lists are touched.
  if (count == 0) return false;
  Vec4 planes[kMaxBoxPlanes];
  for (uint32_t i = 0; i < count; ++i) planes[i] = records[i].plane;
  // The offset is negative because direction points away from the light: with direction (0, 0, -1)
  // and extrusion 4000 the moved copy lies 4000 further up z, on the side the light comes from.
  const Aabb box = SweptSliceBox(slice, (-extrusion) * direction);
  walker.VisitVisibleSections(ViewVolume::InitPoint(eye), box, count, planes, lists.Targets(),
                              WalkMode::kShadow);
  return true;
}

bool BuildSpotPlanes(const CSceneSpotProjector& light, Vec4 out[4]) {
  const float tx = std::tan(light.GetConeAngles()[0]);
  const float ty = std::tan(light.GetConeAngles()[1]);
  // An angle just past a quarter turn has a negative tangent and would turn the corners inside
  // out.
  if (!(tx > 0.0f) || !(ty > 0.0f) || !std::isfinite(tx) || !std::isfinite(ty)) return false;
  // Corner directions at depth 1, listed in order round the cone; the plane loop below pairs
  // neighbours, so the order must stay circular.
  const Vec3 local[4] = {{-tx, -ty, 1.0f}, {tx, -ty, 1.0f}, {tx, ty, 1.0f}, {-tx, ty, 1.0f}};
  Vec3 world[4];
  for (uint32_t i = 0; i < 4; ++i) world[i] = ToWorldDirection(light, local[i]);
  const Vec3& position = light.GetTransform().position;
  // Consecutive corner directions going round: their cross product faces into the cone.
  for (uint32_t i = 0; i < 4; ++i) out[i] = PlaneFromCornerDirections(world[i], position, world[(i + 1) % 4]);
  return true;
}

// A plane keeps the points whose dot product with its normal is at least w, so each pair bounds
// one axis from both sides. With the light unrotated at the origin, scale 2 and size (10, 5, 100),
// x runs from -20 to 20, y from -10 to 10 and z from 0 to 200.
void BuildDirectionalBoxPlanes(const CSceneDirectionalLight& light, Vec4 out[6]) {
  const ScaledTransform& t = light.GetTransform();
  // A negative scale would otherwise push opposite planes past each other and leave no inside.
  const float s = std::fabs(t.scale);
  const Vec3 size = light.GetBoxSize();
  const Vec3 x = ToWorldDirection(light, {1, 0, 0});
  const Vec3 y = ToWorldDirection(light, {0, 1, 0});
  const Vec3 z = ToWorldDirection(light, {0, 0, 1});
  const Vec3& p = t.position;
  out[0] = {x.x, x.y, x.z, Dot(x, p) - size.x * s};
  out[1] = {-x.x, -x.y, -x.z, -Dot(x, p) - size.x * s};
  out[2] = {y.x, y.y, y.z, Dot(y, p) - size.y * s};
  out[3] = {-y.x, -y.y, -y.z, -Dot(y, p) - size.y * s};
  out[4] = {z.x, z.y, z.z, Dot(z, p)};
  out[5] = {-z.x, -z.y, -z.z, -Dot(z, p) - size.z * s};
}

bool GatherSpotCasters(const ShadowCasterSearch& search, const CSceneSpotProjector& light) {
  Vec4 planes[4];
  if (!BuildSpotPlanes(light, planes)) return false;
  const ScaledTransform& t = light.GetTransform();
  // The four planes leave the cone open at its far end, so the reach, the range times the light's
  // scale, goes in through the volume.
  const ViewVolume volume = ViewVolume::InitSphere(t.position, ToWorldDirection(light, {0, 0, 1}),
                                                   light.GetRange() * std::fabs(t.scale));
  if (!FilterNamedObjects(search, volume, 4, planes)) {
    const EyeWalkResult walk =
        search.walker->FindEyeSection(volume, 4, planes, search.lists->Targets(), nullptr, WalkMode::kShadow);
    if (!walk.walked) return false;
  }
  return GatherLightCasters(search, light);
}

bool GatherDirectionalCasters(const ShadowCasterSearch& search, const CSceneDirectionalLight& light) {
  Vec4 planes[6];
  BuildDirectionalBoxPlanes(light, planes);
  // A point is enough here, since the six planes already close the box on all sides.
  const ViewVolume volume = ViewVolume::InitPoint(light.GetTransform().position);
  if (!FilterNamedObjects(search, volume, 6, planes)) {
    search.walker->GatherLightSections(volume, light, 6, planes, search.lists->Targets(), WalkMode::kShadow);
  }
  return GatherLightCasters(search, light);
}

}  // namespace qv
