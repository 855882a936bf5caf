// Drawing an ordered run: groups of one technique and key, per-object constants and materials
// only on change, depth bias by preset, current-frame copies and skinning matrices.
#include <algorithm>

#include "engine/render/batch/BatchTransforms.h"
#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

namespace {

// Row by row, in the order in which the matrices' m arrays are uploaded.
constexpr float kIdentity3x4[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr float kIdentity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Compares what DrawGroup passes to BeginTechnique from the first batch alone; a field added to
// that call must be compared here too.
bool SameGroup(const RenderBatch& a, const RenderBatch& b) {
  return a.technique == b.technique && a.partFlags == b.partFlags && a.passGroup == b.passGroup &&
         a.vertexKind == b.vertexKind;
}

// The state the loop carries from batch to batch.
struct DrawCache {
  // White, matching the colour Run uploads first, so leading white batches send nothing.
  uint32_t colour = 0xFFFFFFFFu;
  // Null is a valid object (geometry of the world itself), so a null pointer cannot also mean "no
  // batch yet". Without this flag a first batch with no object would pass for unchanged and could
  // miss its transform constants.
  bool haveObject = false;  // "none" until the first batch
  const CSceneObject* object = nullptr;
  const ScaledTransform* transform = nullptr;
  CMaterialBinding* material = nullptr;  // null: none
  // Outside the 0-255 of real ids, so the first batch sends its id, even 0.
  int32_t objectId = -1;
  uint32_t depthBias = 0;
  bool overridesApplied = false;
  // The result of the last material apply: whether its animated textures need another update when
  // the object changes.
  bool perFrameUpdate = false;
  BatchObjectInfo info;  // of the current object
};

}  // namespace

// Draws one ordered run. Run cuts it into groups, DrawGroup repeats a group for each pass of its
// technique, and DrawBatch sends what differs from the cache before each draw. The cache mirrors
// what the back end was last given, so a new path that sets one of these states must update it
// too.
class BatchDrawLoop {
 public:
  BatchDrawLoop(IBatchDrawBackend& backend, const CViewState& view, const DepthBiasEntry* table,
                BatchTransformCallback callback, void* data, BatchDrawCounts& counts)
      : backend_(backend), view_(view), table_(table), callback_(callback), data_(data), counts_(counts) {}

  void Run(RenderBatch* const* order, size_t count) {
    backend_.SetDrawContext(&view_);
    const float white[4] = {1, 1, 1, 1};
    Set(BatchConstant::kObjectColor, white, 4);
    size_t i = 0;
    // Only neighbours are joined, so the ordering decides how many techniques are begun: A A B A
    // makes three groups.
    while (i < count) {
      size_t end = i + 1;
      while (end < count && SameGroup(*order[i], *order[end])) ++end;
      if (order[i]->technique != nullptr) DrawGroup(order + i, end - i);
      i = end;
    }
    // Depth bias is a render state that outlives this loop, so the run ends with preset 0 applied.
    if (cache_.depthBias != 0) ApplyDepthBias(0);
    backend_.SetDrawContext(nullptr);
  }

 private:
  void Set(BatchConstant constant, const float* values, uint32_t count) {
    backend_.SetConstant(constant, values, count);
    ++counts_.constantSets;
  }

  void ApplyDepthBias(uint32_t index) {
    cache_.depthBias = index;
    // Without a table, each preset gives the default entry.
    const DepthBiasEntry entry = table_ != nullptr ? table_[index] : DepthBiasEntry{};
    backend_.SetDepthBias(entry.depthBias, entry.slopeScaledBias);
    ++counts_.depthBiasSets;
  }

  bool Apply(CMaterialBinding& material, const CSceneObject* object, bool withOverrides) {
    ++counts_.materialApplies;
    return backend_.ApplyMaterial(material, object, withOverrides);
  }

  void DrawGroup(RenderBatch* const* group, size_t count) {
    const RenderBatch& first = *group[0];
    if (cache_.depthBias != 0) ApplyDepthBias(0);
    uint32_t passes = 0;
    // A technique that cannot begin drops its whole group, and there is no EndTechnique to pair.
    if (!backend_.BeginTechnique(first.technique, first.vertexKind, first.passGroup, first.partFlags,
                                 &passes)) {
      return;
    }
    ++counts_.techniqueBegins;
    for (uint32_t pass = 0; pass < passes; ++pass) {
      // A pass that fails to begin is skipped without EndPass, and the later passes are still
      // tried.
      if (!backend_.BeginPass(pass)) continue;
      for (size_t i = 0; i < count; ++i) DrawBatch(*group[i], i == 0);
      backend_.EndPass();
      // Forgets the material so that the first batch with one in the next pass applies it again;
      // object and transform stay cached.
      cache_.material = nullptr;
    }
    backend_.EndTechnique();
  }

  // The order matters: the object's info is refreshed first because the id, transform, override
  // and bias steps read it, and the constants and material are in place before the changes are
  // committed and the draw is made.
  void DrawBatch(const RenderBatch& batch, bool firstOfPass) {
    if (batch.colour != cache_.colour) {
      cache_.colour = batch.colour;
      // Unpacks blue-in-the-low-byte colour to red, green, blue, alpha: 0x80FF0000 gives 1, 0, 0
      // and 128 / 255, about 0.5.
      const float colour[4] = {static_cast<float>((batch.colour >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((batch.colour >> 8) & 0xFF) / 255.0f,
                               static_cast<float>(batch.colour & 0xFF) / 255.0f,
                               static_cast<float>(batch.colour >> 24) / 255.0f};
      Set(BatchConstant::kObjectColor, colour, 4);
    }
    const bool newObject = !cache_.haveObject || batch.object != cache_.object;
    if (newObject) {
      cache_.info = batch.object != nullptr ? backend_.DescribeObject(*batch.object) : BatchObjectInfo{};
    }
    const int32_t objectId = batch.object != nullptr ? cache_.info.objectId : 0;
    if (objectId != cache_.objectId) {
      cache_.objectId = objectId;
      const float value = static_cast<float>(objectId) / 255.0f;
      Set(BatchConstant::kRenderObjectId, &value, 1);
    }
    if (!newObject) {
      // Compared by pointer, not by value: equal transforms at two addresses are sent twice.
      if (batch.transform != cache_.transform) {
        cache_.transform = batch.transform;
        SetTransformConstants(batch);
      }
    } else {
      cache_.haveObject = true;
      cache_.object = batch.object;
      cache_.transform = batch.transform;
      SetTransformConstants(batch);
      // The material stays but the object changed, so only what depends on the object is redone. A
      // batch whose material differs from the cached one skips this and gets a full apply further
      // down.
      if (batch.material != nullptr && batch.material == cache_.material) {
        if (cache_.info.hasOverrides) {
          cache_.perFrameUpdate = Apply(*batch.material, batch.object, true);
          cache_.overridesApplied = true;
        } else if (cache_.overridesApplied) {
          // The previous object's overrides are still in the material's parameters; applying
          // without them restores the material's own values.
          cache_.perFrameUpdate = Apply(*batch.material, batch.object, false);
          cache_.overridesApplied = false;
        } else if (cache_.perFrameUpdate) {
          backend_.ApplyAnimatedTextures(*batch.material, batch.object);
        }
      }
      // The mask keeps the table index within 0-7.
      const uint32_t bias = batch.object != nullptr ? (cache_.info.depthBiasPreset & 7u) : 0;
      if (bias != cache_.depthBias) ApplyDepthBias(bias);
    }
    // A pass's first batch is checked even when its object is the one drawn last, since that
    // object was then drawn in another pass or group.
    if (newObject || firstOfPass) CopyDestination();
    // A null material leaves the one applied before in place.
    if (batch.material != cache_.material && batch.material != nullptr) {
      cache_.material = batch.material;
      cache_.perFrameUpdate = Apply(*batch.material, batch.object, true);
      // Remembered so that the next object sharing this material without overrides triggers the
      // apply that removes them.
      cache_.overridesApplied = cache_.info.hasOverrides && batch.object != nullptr;
    }
    if (batch.part != nullptr && batch.mesh != nullptr) {
      UploadSkinning(batch);
      // Comes after the skinning upload so that the matrices are part of the commit.
      backend_.CommitChanges();
      backend_.DrawMeshPart(*batch.mesh, *batch.part);
    } else {
      backend_.CommitChanges();
      if (batch.object != nullptr) {
        backend_.DrawCustomObject(*batch.object, cache_.info.occlusionSlot, view_.camera.position);
      }
    }
    // Counts once for each pass: a batch in a two-pass technique adds 2.
    ++counts_.batchesDrawn;
  }

  // Refreshes the copy of the frame that the effect samples. The forced map resolves on each call,
  // the plain one only while the copy is stale, so batches can share it until the pipeline marks
  // it again. The discard map is looked at last and resolves with mode 1, without regard to the
  // stale mark.
  void CopyDestination() {
    if (backend_.SamplesFrameMap(BatchFrameMap::kForcedCurrent) ||
        (backend_.SamplesFrameMap(BatchFrameMap::kCurrent) && backend_.IsFrameMapStale())) {
      backend_.ResolveFrameCopy(0);
      backend_.ClearFrameMapStale();
    } else if (backend_.SamplesFrameMap(BatchFrameMap::kCurrentDiscard)) {
      backend_.ResolveFrameCopy(1);
      backend_.ClearFrameMapStale();
    }
  }

  void SetTransformConstants(const RenderBatch& batch) {
    uint32_t space = kBatchSpaceObject;
    if (batch.object != nullptr) {
      space = cache_.info.transformSpace;
    } else {
      // With no object, a batch that has a transform is placed by it, and one without is taken to
      // be in world space already.
      space = batch.transform != nullptr ? kBatchSpaceObject : kBatchSpaceWorld;
    }
    Matrix3x4 objectToWorld;
    const Vec3 eye = view_.camera.position;
    switch (space) {
      case kBatchSpaceObject: {
        ScaledTransform placement;
        if (batch.object != nullptr && batch.transform != nullptr) {
          // The batch's transform is relative to its object, so the object's placement goes on the
          // left.
          placement = ScaledTransform::Multiply(cache_.info.transform, *batch.transform);
        } else if (batch.transform != nullptr) {
          placement = *batch.transform;
        } else if (batch.object != nullptr) {
          placement = cache_.info.transform;
        }
        objectToWorld = PlacementMatrix(placement);
        const Matrix3x4 toView = Multiply3x4(view_.worldToView, objectToWorld);
        const Matrix4 toClip = Multiply4x3(view_.worldToClip, objectToWorld);
        // Takes the eye into the object's space, so that shaders can work there without
        // transforming each vertex to world space.
        const Vec3 local = InversePlacePoint(placement, eye);
        const float eyeValues[3] = {local.x, local.y, local.z};
        Set(BatchConstant::kObjectToWorld, &objectToWorld.m[0][0], 12);
        Set(BatchConstant::kObjectToView, &toView.m[0][0], 12);
        Set(BatchConstant::kObjectToClip, &toClip.m[0][0], 16);
        Set(BatchConstant::kObjectSpaceEyePos, eyeValues, 3);
        break;
      }
      case kBatchSpaceWorld: {
        const float eyeValues[3] = {eye.x, eye.y, eye.z};
        Set(BatchConstant::kObjectToWorld, kIdentity3x4, 12);
        Set(BatchConstant::kObjectToView, &view_.worldToView.m[0][0], 12);
        Set(BatchConstant::kObjectToClip, &view_.worldToClip.m[0][0], 16);
        Set(BatchConstant::kObjectSpaceEyePos, eyeValues, 3);
        break;
      }
      case kBatchSpaceView:
      case kBatchSpaceClip: {
        const float origin[3] = {0, 0, 0};
        Set(BatchConstant::kObjectToWorld, kIdentity3x4, 12);
        Set(BatchConstant::kObjectToView, kIdentity3x4, 12);
        // View-space vertices still need the projection, while clip-space ones are passed through
        // unchanged.
        Set(BatchConstant::kObjectToClip, space == kBatchSpaceView ? &view_.projection.m[0][0] : kIdentity4x4,
            16);
        Set(BatchConstant::kObjectSpaceEyePos, origin, 3);
        break;
      }
      default:
        break;  // no constants; the callback still runs
    }
    // Runs after the constants of the space have been set, and only when the object or the
    // transform pointer has changed.
    if (callback_ != nullptr) callback_(space, batch.object, objectToWorld, batch.transform, data_);
  }

  // Sends one 3x4 matrix for each node the part uses, in the order of the part's node list.
  // Vertices therefore index that list, not the model's whole skeleton.
  void UploadSkinning(const RenderBatch& batch) {
    if (!backend_.UsesConstant(BatchConstant::kModelObjectNodes)) return;
    // Limits the count to the 32 matrices the array below holds: a part listing 40 nodes uses its
    // first 32.
    const uint32_t count = batch.part->skinningNodeCount < kBatchMaxSkinningMatrices
                               ? batch.part->skinningNodeCount
                               : kBatchMaxSkinningMatrices;
    if (count == 0) return;
    float matrices[kBatchMaxSkinningMatrices * 12];
    // Identity first, so that each matrix left unfilled below, for want of a pose, a node list or
    // a valid index, leaves its vertices unskinned.
    for (uint32_t i = 0; i < count; ++i) std::copy(kIdentity3x4, kIdentity3x4 + 12, matrices + i * 12);
    BatchSkinningPose pose;
    // DrawBatch has already made this the batch's own object.
    const CSceneObject* object = cache_.object;
    if (object != nullptr && backend_.BeginSkinningPose(*object, &pose)) {
      const uint8_t* nodes = backend_.GetSkinningNodes(*batch.mesh, *batch.part);
      for (uint32_t i = 0; nodes != nullptr && i < count; ++i) {
        const uint32_t node = nodes[i];
        // Node indices come from the mesh file: one past the pose's nodes draws unskinned.
        if (node >= pose.nodeCount || pose.current == nullptr || pose.stored == nullptr) continue;
        // The stored inverse rest placement takes a vertex into the node's space and the current
        // transform brings it back out posed; a node still at rest gives the identity.
        const Matrix3x4 m =
            PlacementMatrix(ScaledTransform::MultiplyRigid(pose.current[node], pose.stored[node]));
        std::copy(&m.m[0][0], &m.m[0][0] + 12, matrices + i * 12);
      }
      // Paired with a successful Begin only, and reached even when the node list was null.
      backend_.EndSkinningPose(*object);
    }
    // Sent even without a pose, as identities, so that the previous object's matrices do not
    // linger. 20 nodes make 240 floats.
    Set(BatchConstant::kModelObjectNodes, matrices, count * 12);
  }

  IBatchDrawBackend& backend_;
  const CViewState& view_;
  const DepthBiasEntry* table_;
  BatchTransformCallback callback_;
  void* data_;
  BatchDrawCounts& counts_;
  DrawCache cache_;
};

// Expects order_ to have been filled already. The loop and its cache live for this one call, so
// nothing is assumed about state left by an earlier run.
void CRenderBatchQueue::DrawOrdered(const CViewState& view, BatchTransformCallback callback, void* data) {
  BatchDrawLoop loop(backend_, view, depthBiasTable_, callback, data, counts_);
  loop.Run(order_.Data(), order_.Count());
}

}  // namespace qv
