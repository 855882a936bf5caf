// The visibility walker: finds what a view, a light or a shadow caster's volume can see in the
// render world (RenderWorld.h) and appends it to frame lists.
//
// From the section holding the eye (climbed to its top parent) the walk follows portals: the
// start section's always, others' only when they have flag bit 1. Each portal seen is clipped by
// the planes of the chain so far and narrows the view by the planes through the eye and its
// edges; an eye standing in a portal passes through it unnarrowed. Occluder boxes a section lists
// become occluder plane sets, and whatever lies wholly inside one is skipped. Each reached leaf
// section adds its content: visible parts, prefab instances (largest draw distance first, stopping
// at the first that cannot reach the section) and scene objects of its distance classes. Where no
// section holds the eye, every enabled section in a box is taken instead (VisitVisibleSections).
//
// Contract
// - The walk runs on an explicit stack: a portal chain as deep as the world's sections costs heap,
//   never call stack. Parent chains and child lists are followed at most as many steps as the data
//   has sections, so a cycle ends the climb instead of looping; a portal polygon is clipped within
//   the 128-point scratch. A walk enters at most kMaxPortalsFollowed portals: sections whose
//   portals all meet near the eye are passed through unnarrowed, and every order of them is a path
//   of its own, so a hostile world could otherwise make one walk last for ages.
// - Occluder sets accumulate as sections are entered. Walking into a child section narrows the
//   occluder mask to the sets made so far that can cover part of the child's box; sets made
//   within the child (its own occluders and those of sections reached from it) apply there.
// - Nothing is listed twice in one walk: sections (flag bit 4), parts and instances (their mark
//   bit 1) and objects (the walker's own mark set) are marked when listed and cleared again before
//   each call returns, so a second walk lists the same again. Box-query walks add each section
//   once, so there an object linked to a single section needs no mark.
// - Box-query walks test against their planes packed four to a test (PackedPlanes.h), and pass by
//   the tree's subtrees whose sections' box the planes refuse; what they list is exactly what
//   testing every section and object one plane at a time would list, in the same order.
// - Section flag bit 2 marks a section while its portals or children are walked; bit 3 marks the
//   sections in the current frame (set by the frame, read here): a walk counts the listed sections
//   that have it, and in shadow mode only such sections, or sections reached by a box query, add
//   content (and then only their shadow parts).
// - Threads: render thread only. A walker holds the plane stack, the marks and the clipping
//   scratch it uses; one walk at a time per walker.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Shapes.h"
#include "engine/render/culling/CullingScratch.h"
#include "engine/render/visibility/ClipPlaneStack.h"
#include "engine/render/visibility/ObjectMarks.h"
#include "engine/render/visibility/OccluderPlaneSets.h"
#include "engine/render/visibility/PackedPlanes.h"
#include "engine/render/visibility/ViewVolume.h"
#include "engine/render/visibility/VisibilityTests.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"

namespace qv {

class CSceneObject;

// Section flag bits of the walks.
inline constexpr uint8_t kSectionBeingWalked = 0x04;
inline constexpr uint8_t kSectionInFrame = 0x08;
inline constexpr uint8_t kSectionListed = 0x10;
// Portals one walk enters at most (each entry is one step of one path).
inline constexpr uint32_t kMaxPortalsFollowed = 1u << 16;
// The listed mark of parts and instances (their marks byte).
inline constexpr uint8_t kContentListed = 0x02;

enum class WalkMode : uint32_t { kNormal = 0, kShadow = 1 };

struct VisiblePart {
  CWorldClientData* data = nullptr;
  const ContentRecord* content = nullptr;
  ContentItem* item = nullptr;
  bool operator==(const VisiblePart&) const = default;
};

struct VisibleInstance {
  CWorldClientData* data = nullptr;
  ContentInstance* instance = nullptr;
  bool operator==(const VisibleInstance&) const = default;
};

// Where a walk appends; each list may be absent (nothing of that kind is listed then).
struct VisibleLists {
  std::vector<SectionRef>* sections = nullptr;
  std::vector<VisiblePart>* parts = nullptr;
  std::vector<VisibleInstance>* instances = nullptr;
  std::vector<CSceneObject*>* objects = nullptr;
};

// One view's frame lists and its occluder sets, as the frame pipeline holds them.
struct VisibilityFrameLists {
  std::vector<SectionRef> sections;
  std::vector<VisiblePart> parts;
  std::vector<VisibleInstance> instances;
  std::vector<CSceneObject*> objects;
  OccluderPlaneSets occluders;

  void Clear();
  VisibleLists Targets() { return {&sections, &parts, &instances, &objects}; }
};

struct EyeWalkResult {
  bool walked = false;           // a section held the eye and the walk ran
  uint32_t countedSections = 0;  // listed sections with flag bit 3
};

class CVisibilityWalker {
 public:
  explicit CVisibilityWalker(CRenderWorld& world);
  ~CVisibilityWalker();
  CVisibilityWalker(const CVisibilityWalker&) = delete;
  CVisibilityWalker& operator=(const CVisibilityWalker&) = delete;

  // Occluder boxes are gathered into the sets only while this is on (the default).
  void SetOccludersEnabled(bool on) { occludersEnabled_ = on; }

  // Walks from the section holding the eye (when one does and it is enabled), with `planes`
  // (normal, distance; keeping normal·p - distance > 0) as the view's planes. `occluders` may be
  // null (no occluder culling).
  EyeWalkResult FindEyeSection(const ViewVolume& volume, uint32_t planeCount, const Vec4* planes,
                               const VisibleLists& lists, OccluderPlaneSets* occluders, WalkMode mode);
  // Every enabled section overlapping `box` whose box passes the planes adds its content as a
  // section reached by a box query. Answers the number of listed sections with flag bit 3.
  uint32_t VisitVisibleSections(const ViewVolume& volume, const Aabb& box, uint32_t planeCount,
                                const Vec4* planes, const VisibleLists& lists, WalkMode mode);
  // The same over the sections the light is linked to.
  uint32_t GatherLightSections(const ViewVolume& volume, const CSceneObject& light, uint32_t planeCount,
                               const Vec4* planes, const VisibleLists& lists, WalkMode mode);
  // Appends each object not yet listed whose bounds pass ObjectVisible against the planes.
  void FilterObjectList(const ViewVolume& volume, uint32_t planeCount, const Vec4* planes,
                        uint32_t objectCount, CSceneObject* const* objects, std::vector<CSceneObject*>& out);

  // Clears every listed mark set since the last clear (each call above ends with it).
  void ClearVisitMarks();

  // Walk statistics of the last call (tests and reports).
  uint32_t GetLastPortalsFollowed() const { return portalsFollowed_; }
  uint32_t GetLastDeepestLevel() const { return deepestLevel_; }

 private:
  struct Frame;

  void BeginWalk(const ViewVolume& volume, uint32_t planeCount, const Vec4* planes, const VisibleLists& lists,
                 OccluderPlaneSets* occluders, WalkMode mode);
  void WalkPortals(const SectionRef& start);
  void GatherSectionOccluders(const SectionRef& section, const SectionRecord& record, uint32_t planeOffset,
                              uint32_t planeCount);
  // Tries the portal; true when the walk goes on through it, with its planes pushed on the stack
  // (at nextOffset, nextCount of them).
  bool EnterPortal(const SectionPortal& portal, uint32_t planeOffset, uint32_t planeCount,
                   uint32_t& nextOffset, uint32_t& nextCount);
  bool PortalTouchesVolume(const SectionPortal& portal) const;
  // Pushes one plane through the eye and each edge of the polygon (edges under 0.1 skipped), facing
  // so that the polygon is kept; answers how many were pushed.
  uint32_t BuildPortalPlanes(const Vec4* points, uint32_t count);
  // The occluder mask for walking into a child section: the sets made so far that can cover part
  // of its box, and every set still to be made.
  uint64_t NarrowMaskForChild(uint64_t mask, const SectionRecord& child) const;
  // The child of a section after `cursor` (the first with kNoIndex); invalid when none is left.
  SectionRef NextChild(const SectionRef& parent, const SectionRecord& record, uint32_t& cursor);
  void AddSectionContent(const SectionRef& section, SectionRecord& record, uint32_t planeOffset,
                         uint32_t planeCount, bool byBoxQuery);
  void AddSectionObjects(const SectionRef& section, uint32_t firstList, uint32_t planeOffset,
                         uint32_t planeCount);
  // The box-query walks' object lists: each section is added once, so an object linked to no
  // other section needs no listed mark.
  void AddBoxQueryObjects(const SectionRecord& record, uint32_t firstList);
  // The sections of boxSections_ that are enabled and whose boxes pass the walk's planes add their
  // content as sections reached by a box query, each once.
  void AddBoxQuerySections();
  // BoxVisible and ObjectVisible for a box-query walk: the packed planes, no occluders.
  bool BoxQueryBoxVisible(const Vec3& min, const Vec3& max) const;
  bool BoxQueryObjectVisible(const CSceneObject& object) const;
  // The section a reference climbs to through its parents (cycles end the climb).
  SectionRef TopParent(const SectionRef& section);
  VisibilityTestState TestState(uint32_t planeOffset, uint32_t planeCount) const;

  CRenderWorld& world_;
  ClipPlaneStack stack_;
  CullingScratch scratch_;
  std::vector<Frame> frames_;
  std::vector<PlaneRecord> built_;
  std::vector<SectionRef> boxSections_;
  CPackedPlaneSet packed_;     // the planes of a box-query walk
  bool boxQueryWalk_ = false;  // the walk running is a box query (packed_ holds its planes)
  // The box of the section whose objects are being tested, and whether it lies wholly inside the
  // planes (then so does every object box within it).
  Vec3 sectionMin_{};
  Vec3 sectionMax_{};
  bool sectionInside_ = false;
  std::vector<SectionRecord*> markedSections_;
  std::vector<uint8_t*> markedContent_;
  CObjectMarkSet objectMarks_;
  std::vector<SectionRef> aggregateChildren_;
  bool occludersEnabled_ = true;

  // The current walk.
  ViewVolume volume_;
  VisibleLists lists_;
  OccluderPlaneSets* occluders_ = nullptr;
  uint64_t occluderMask_ = OccluderPlaneSets::kAllSets;
  WalkMode mode_ = WalkMode::kNormal;
  uint32_t counted_ = 0;
  uint32_t portalsFollowed_ = 0;
  uint32_t deepestLevel_ = 0;
};

}  // namespace qv
