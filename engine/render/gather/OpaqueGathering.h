// Opaque batches: what each opaque pass (depth pre-pass, G-buffer) draws of a view's frame lists.
// - World parts (section parts drawn in views: shadow level 0) become mesh parts of the world's
//   mesh views, white and untransformed.
// - Prefab instances the world places, when drawn (flag bit 2), are gathered as prefabs
//   (PrefabGathering.h) with their placement.
// - Drawables of the opaque draw list (1): world models as prefabs; model instances by level of
//   detail (the opaque piece group chosen by ModelInstanceMetric), faded by shrinking near the end
//   of their fade band, hidden pieces skipped; custom meshes as custom objects with their material.
// Resources that are not loaded are requested and skipped this frame. A failed frame-memory
// allocation draws the piece without its fade.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"

namespace qv {

class CSceneModelInstance;
class CSceneObject;
class IGatherBatchSink;
class OccluderPlaneSets;
struct GatherViewSettings;
struct VisibilityFrameLists;

// Gathers every list; true when the sink holds any batch afterwards.
bool GatherOpaqueBatches(const GatherViewSettings& view, const VisibilityFrameLists& lists,
                         IGatherBatchSink& sink, const OccluderPlaneSets* occluders);

// The batches of one drawable (by its renderable type; lights and unknown types add nothing).
void GatherObjectBatches(const GatherViewSettings& view, const CSceneObject& object, IGatherBatchSink& sink,
                         const OccluderPlaneSets* occluders);

// ModelInstanceMetric for the instance's position, scale and level-of-detail bias, with the view's
// eye and level-of-detail scale.
float ModelInstanceMetric(const GatherViewSettings& view, const CSceneModelInstance& instance);

// Null when the instance is not fading at metric m (or frame memory is full); else a transform in
// the sink's frame memory with identity position and rotation and the fade scale, composed after
// the object's own transform when drawn.
const ScaledTransform* ModelInstanceFadeTransform(const CSceneModelInstance& instance, float metric,
                                                  IGatherBatchSink& sink);

// For each piece index of the list: skipped when the instance's pose bit for the piece's hide index
// is set (or the index is not a piece); else every part of the piece as a mesh part of the
// instance's mesh with its 16 material slots, vertex kind `vertexKind`, the instance's colour and
// `transform`.
void AddModelPieces(const uint16_t* pieces, uint32_t count, const CSceneModelInstance& instance,
                    uint32_t vertexKind, const ScaledTransform* transform, IGatherBatchSink& sink);

// One model instance's pieces of piece list `pieceList` (0 opaque, 1 shadow casters) at its level of
// detail, faded, as skeletal batches; an instance whose mesh is not loaded asks for it and adds
// nothing.
void GatherModelInstancePieces(const GatherViewSettings& view, const CSceneModelInstance& instance,
                               uint32_t pieceList, IGatherBatchSink& sink);

}  // namespace qv
