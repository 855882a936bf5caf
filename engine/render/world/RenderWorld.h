// CRenderWorld: the render thread's spatial index of the scene. It holds the world client data
// (WorldClientData.h) of every world that is both loaded and referenced (an "active set"), keeps
// per-group section switches that outlive world loads, joins sections that share an aggregation
// key under one aggregate section, and links every placed scene object (SceneObject.h) into each
// section it overlaps, so that the visibility walks find the objects and lights of a section.
//
// Who calls it, on which thread: render thread only (in single-thread mode the thread that kicks
// the ring); no locks. World references come from the renderer's section-reference command (the
// client binding a world), world data from the "wldclnt" handler's finalise and free, placement
// from CSceneObject::UpdateBounds and Relink.
//
// Contract
// - World ids are ComputeNameHash of the world-client resource's name (seed 0). References and
//   data may arrive in either order; data is active while the entry has both. A release at count
//   0, a release or clear of an unknown id, and a clear with other data do nothing.
// - Link nodes come from a pool of 1024 per chunk and are reused across relinks: an object that
//   moves allocates nothing once the pool holds enough nodes.
// - An object's links always equal the sections of the active sets whose overlap test
//   (SectionOverlap.h) passes for its bounds; freeing a world's data leaves no link into it.
// - The render world lives in the scene context (SceneContext.h); GetRenderWorld() is the current
//   context's.
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/render/worldclient/SectionRecords.h"

namespace qv {

class CSceneObject;
class CWorldClientData;

// A section of an active set (data non-null), or an aggregate section of the render world (data
// null, index = aggregate id). {null, kNoIndex}: none.
struct SectionRef {
  CWorldClientData* data = nullptr;
  uint32_t index = kNoIndex;

  bool IsValid() const { return index != kNoIndex; }
  bool operator==(const SectionRef&) const = default;
};

// The object list (0, 1, 2) of a largest squared draw distance: 0 below 1e6, 1 below 2.5e7, else 2.
uint32_t SectionDistanceClass(float largestSquaredDistance);

using SectionVisitCallback = void (*)(const SectionRef& section, void* user);

class CRenderWorld {
 public:
  CRenderWorld();
  ~CRenderWorld();
  CRenderWorld(const CRenderWorld&) = delete;
  CRenderWorld& operator=(const CRenderWorld&) = delete;

  // ---- Worlds.
  void AddWorldRef(uint32_t worldId);
  void ReleaseWorldRef(uint32_t worldId);
  void SetWorldData(uint32_t worldId, CWorldClientData* data);
  void ClearWorldData(uint32_t worldId, CWorldClientData* data);
  void SetSectionGroupBit0(uint32_t groupKey, bool on);
  void SetSectionGroupBit1(uint32_t groupKey, bool on);

  // ---- Placement.
  void InsertObjectBox(CSceneObject& object, const Aabb& box);
  void InsertObjectSphere(CSceneObject& object, const Sphere& sphere);
  void UnlinkObject(CSceneObject& object);
  // Unlinks and frees every link node of any object that points into `data`'s sections (the
  // "wldclnt" free, before the arenas go).
  void UnlinkDataObjects(CWorldClientData& data);

  // ---- Queries.
  SectionRef FindSection(const Vec3& point);
  void VisitSections(const Aabb& box, SectionVisitCallback callback, void* user);
  // The record of a section or of an aggregate; null for an invalid reference.
  SectionRecord* ResolveSection(const SectionRef& section);
  // The sections an object is linked to, in its chain order (at most `capacity` written); answers
  // the link count.
  uint32_t GetObjectSections(const CSceneObject& object, SectionRef* out, uint32_t capacity) const;
  // Calls `visit` for each object of the section's list (0, 1, 2).
  using ObjectVisitCallback = void (*)(CSceneObject& object, void* user);
  void VisitSectionObjects(const SectionRef& section, uint32_t list, ObjectVisitCallback visit, void* user);

  // ---- What is loaded (reports and tests).
  uint32_t GetActiveSetCount() const;
  CWorldClientData* GetActiveSetData(uint32_t index) const;
  uint32_t GetAggregateCount() const;
  // Link nodes in use and made so far (the pool's size).
  uint32_t GetLinkNodesInUse() const;
  uint32_t GetLinkNodesAllocated() const;
};

CRenderWorld& GetRenderWorld();

}  // namespace qv
