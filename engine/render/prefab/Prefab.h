// Prefabs: reusable pieces of world geometry (resource type "inst", files "PRFB" version 4). A
// prefab is one geometry chunk (GeometryChunk.h) with its materials, level-of-detail groups of
// draw records addressed by named parts, and child prefabs placed by name with a transform, bounds
// and a draw distance. World client data and prefabs place prefabs by name; the gathering and
// shadow walks read a prefab's groups and children (PrefabWalk.h).
//
// Prefab files are outside input: every count and index is checked at load (a draw record's
// material slot among them: it must name one of the prefab's materials), a chain of finer
// groups must end (no cycle), and a prefab that places itself is refused (at finalise, the first
// step that knows the prefab's own name); walks over child prefabs stop at kMaxPrefabNesting
// levels, which also ends placement cycles through other prefabs (A places B, B places A), as
// those depend on files loaded later.
//
// Groups. Part records register under the file's part key in the named-instance table
// (CNamedInstanceTable::Register(part key, part value)); the index they get is their part id, and
// their group sits at that slot. n = the largest part id + 1 (0 without part records); slots that
// no part took stay empty. The file's further groups follow from slot n, and every next-finer
// index of the file (an index among the further groups) is stored shifted by n, -1 as
// kPrefabNoGroup. Two part records with one part value get one id: the later record's group
// replaces the earlier. A child placed by this prefab gets its root node index from the same table
// (the hash of the child's name, the record's value): it names the child's group when the child's
// part key is the hash of its own name.
//
// A group's children are the instances [first child, first child + child count); the file gives
// both in 32-bit words of which the low 16 bits are used.
//
// A group's parts are the draw records [first part, run end 3); the file's run lengths a, b, c
// split them into four consecutive runs ending at run ends 0 to 3 (first + a, + b, + c, first +
// count). The first three hold shadow-only parts: a shadow walk of level k (0-2) draws
// [first part, run end k). A view walk draws the fourth run [run end 2, run end 3).
//
// Distances. A file distance d above 0 is stored squared (the walks compare squared metrics), at
// most kPrefabUnlimited; 0 or less gives kPrefabUnlimited. A group's fade-start factor is kept
// when above 0, else kPrefabUnlimited. Every float of the file must be finite.
//
// Lifecycle (CreatePrefabResourceType):
// - Load (loader thread): the header's counts are capped against the stream's size, then the
//   chunk, raw data, instances, strings, part records and further groups are read and checked.
//   Two blocks sized from our own records (the first lives as long as the prefab: chunk records,
//   material references, instances; the second holds the staging data, raw data, strings and the
//   load's scratch until finalise) and the group array. Any failure frees everything.
// - Finalise (render thread, with the resource's name): each string is looked up as a resource
//   and each instance holds the resource of its name (a child with the prefab's own resource is
//   refused); material slot k holds the material manager's resource of the k-th name; the chunk's
//   layouts and buffers are made; the second block is freed. Any failure frees the prefab.
// - Free (render thread): releases materials, child resources and the chunk's device objects,
//   frees the blocks and gives the object back to its pool (8 per chunk).
//
// Threads: load on the resource loader thread; finalise, queries and free on the render thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/core/math/Transform.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class CResourceType;
class IStreamIn;

inline constexpr uint32_t kMaxPrefabNesting = 16;

inline constexpr char kPrefabTypeName[] = "inst";
// No finer group; never a group index (a prefab has at most 0xFFFF groups).
inline constexpr uint16_t kPrefabNoGroup = 0xFFFF;
inline constexpr float kPrefabUnlimited = 3.4028235e38f;

// A level-of-detail node.
struct PrefabLodGroup {
  uint16_t runEnds[4] = {0, 0, 0, 0};  // first part + a, + a + b, + a + b + c, + count
  uint16_t firstPart = 0;
  uint16_t finer = kPrefabNoGroup;  // the group used below finerDistance
  uint16_t firstChild = 0;          // child instances [firstChild, firstChild + childCount)
  uint16_t childCount = 0;
  float finerDistance = kPrefabUnlimited;  // squared
  float fadeStart = kPrefabUnlimited;      // fade-start factor
};
static_assert(sizeof(PrefabLodGroup) == 24);

// Draw records [first, end) of the prefab's chunk.
struct PrefabPartRun {
  uint32_t first = 0;
  uint32_t end = 0;

  uint32_t Count() const { return end - first; }
  friend bool operator==(const PrefabPartRun&, const PrefabPartRun&) = default;
};

inline constexpr uint8_t kPrefabInstanceDetailMask = 3;
inline constexpr uint8_t kPrefabInstanceDrawn = 4;

// A child prefab placed by this one.
struct PrefabInstance {
  ResourceHandleRef prefab;                  // the placed prefab, from finalise on
  uint8_t flags = 0;                         // bits 0-1 detail level, bit 2 drawn
  uint16_t rootNode = 0;                     // the child's group to start at
  float largestDistance = kPrefabUnlimited;  // squared
  ScaledTransform transform;
  Aabb bounds;
  Vec3 centre;          // of the bounds
  float radius = 0.0f;  // half the bounds' diagonal

  uint32_t GetDetailLevel() const { return flags & kPrefabInstanceDetailMask; }
  bool IsDrawn() const { return (flags & kPrefabInstanceDrawn) != 0; }
};

class CPrefabData {
 public:
  const CGeometryChunk& GetChunk() const;
  // Groups [0, n) are indexed by part id; the further groups follow.
  uint32_t GetGroupCount() const;
  uint32_t GetPartSlotCount() const;
  uint32_t GetMaterialCount() const;
  uint32_t GetInstanceCount() const;

  // index < GetGroupCount().
  const PrefabLodGroup& GetGroup(uint32_t index) const;
  // index < GetInstanceCount().
  const PrefabInstance& GetInstance(uint32_t index) const;
  // The material resource of a draw record's slot (from finalise on); null when slot >= the count.
  ResourceHandle* GetMaterial(uint32_t slot) const;

  // The level-of-detail walk: from `root`, while the group has a finer group and metric <= its
  // finer distance, move to the finer group. kPrefabNoGroup when root >= the group count.
  uint32_t SelectGroup(uint32_t root, float metric) const;
  // The parts a view draws: [run end 2, run end 3).
  static PrefabPartRun GetViewRun(const PrefabLodGroup& group);
  // The parts a shadow walk of level 0, 1 or 2 draws: [first part, run end level); empty for a
  // level above 2.
  static PrefabPartRun GetShadowRun(const PrefabLodGroup& group, uint32_t level);
  // The group's child instances: [first, end) of the instances.
  static PrefabPartRun GetChildRange(const PrefabLodGroup& group);

  // Vertex and index bytes of the chunk (the handle's data size).
  uint32_t GetDataSize() const;

  // ---- Lifecycle (the "inst" handler's steps; also for tests and tools) ----
  // Reads and checks a file; null (with `why`, a static text, when given) on any failure, with
  // nothing left allocated.
  static CPrefabData* Load(IStreamIn& stream, const char** why = nullptr);
  // Resolves names and makes the device objects (render thread). On failure the prefab is freed
  // and null answered.
  static CPrefabData* Finalize(CPrefabData* prefab, const char* name, const char** why = nullptr);
  // Null is ignored.
  static void Free(CPrefabData* prefab);
  // Prefab objects taken from the pool and not given back (diagnostics and tests).
  static uint32_t CountLive();

 private:
  struct Pending;

  CPrefabData() = default;
  ~CPrefabData() = default;
  CPrefabData(const CPrefabData&) = delete;
  CPrefabData& operator=(const CPrefabData&) = delete;

  bool ReadBody(IStreamIn& stream, const uint32_t* header, const char** why);
  bool ReadInstances(IStreamIn& stream, const char** why);
  bool ReadStrings(IStreamIn& stream, const char** why);
  bool ReadGroups(IStreamIn& stream, uint32_t partKey, const char** why);
  bool CheckFinerChains(const char** why);
  bool Resolve(const char* name, const char** why);
  void ReleaseAll();

  PrefabLodGroup* groups_ = nullptr;  // its own allocation
  uint32_t groupCount_ = 0;
  uint32_t partSlotCount_ = 0;
  ResourceHandleRef* materials_ = nullptr;
  uint32_t materialCount_ = 0;
  PrefabInstance* instances_ = nullptr;
  uint32_t instanceCount_ = 0;
  CGeometryChunk chunk_;
  void* firstBlock_ = nullptr;
  Pending* pending_ = nullptr;  // the second block (null from finalise on)
};

// The loaded prefab of an "inst" handle (render thread), or null.
CPrefabData* GetLoadedPrefab(ResourceHandle* handle);

// The handler (count 1), registered by the renderer's start-up.
CResourceType* CreatePrefabResourceType();

}  // namespace qv
