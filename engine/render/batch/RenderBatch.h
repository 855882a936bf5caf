// RenderBatch: one queued draw of the render batch queue (RenderBatchQueue.h), and the small
// records the queue and its draw back end (BatchDrawBackend.h) hand each other.
//
// Threads: render thread only, like the queue.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"

namespace qv {

class CMaterialBinding;
struct CGeometryChunk;
class CMeshData;
class CSceneObject;
class COcclusionQuerySlot;
class ResourceHandle;
struct MeshDrawRecord;

// A technique as the back end found it for a batch: an identity the queue groups by (the
// technique itself), and the solid sort index (0-9) of its effect.
struct BatchTechnique {
  const void* id = nullptr;
  uint32_t solidSortIndex = 0;
};

struct RenderBatch {
  const void* technique = nullptr;  // set when the queue is drawn; null: no technique for the key
  CMaterialBinding* material = nullptr;
  const CSceneObject* object = nullptr;        // null for geometry of the render world itself
  const ScaledTransform* transform = nullptr;  // in the queue's frame memory, or null
  const CMeshData* mesh = nullptr;             // null for a custom-drawn object and for `geometry`
  const CGeometryChunk* geometry = nullptr;    // a part of geometry with no mesh data (a prefab's)
  const MeshDrawRecord* part = nullptr;        // null for a custom-drawn object
  int32_t chain = -1;                          // next batch of the same technique while ordering
  uint8_t partFlags = 0;                       // the part's mesh type (0-7; larger selects none)
  uint8_t passGroup = 0;                       // written when drawn
  uint8_t vertexKind = 0;                      // 0 rigid, 1 skeletal
  float distance = 0.0f;                       // squared distance from the eye (far-to-near draw)
  uint32_t colour = 0xFFFFFFFFu;               // blue, green, red, alpha from low to high byte
  uint32_t solidSortIndex = 0;                 // of the technique, set with it
};

// A mesh as a world content or a model instance draws it: the mesh resource and the material
// resource of each material slot (a model instance's 16 override slots have this shape).
struct BatchMeshView {
  ResourceHandle* mesh = nullptr;
  uint32_t materialCount = 0;
  ResourceHandle* const* materials = nullptr;
};

// What the draw loop needs to know of a scene object.
struct BatchObjectInfo {
  ScaledTransform transform;
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t drawList = 0;         // first setting byte
  uint8_t objectId = 0;         // second setting byte
  uint8_t transformSpace = 0;   // a custom mesh's space setting; 0 for every other kind
  uint8_t depthBiasPreset = 0;  // flag bits 9-11
  bool hasOverrides = false;    // the object carries parameter overrides
  COcclusionQuerySlot* occlusionSlot = nullptr;
};

// The pose a skinned draw reads (valid between BeginSkinningPose and EndSkinningPose).
struct BatchSkinningPose {
  const RigidTransform* current = nullptr;  // the pose buffer's current transforms
  const ScaledTransform* stored = nullptr;  // the model's stored transform of each node
  uint32_t nodeCount = 0;                   // entries of both arrays
};

// Transform spaces of a batch.
inline constexpr uint32_t kBatchSpaceObject = 0;
inline constexpr uint32_t kBatchSpaceWorld = 1;
inline constexpr uint32_t kBatchSpaceView = 2;
inline constexpr uint32_t kBatchSpaceClip = 3;

inline constexpr uint32_t kBatchMaxSkinningMatrices = 32;
inline constexpr uint32_t kBatchSolidSortBuckets = 10;
// The distance the far-to-near draw gives an object that is not in draw list 3 or 5.
inline constexpr float kBatchFarDistance = 1e8f;
// The draw lists whose objects the far-to-near draw measures unless told otherwise (bits 3 and 5).
inline constexpr uint32_t kBatchDistanceDrawLists = (1u << 3) | (1u << 5);

}  // namespace qv
