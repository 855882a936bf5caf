/*
 * Runs the portal walk and the box-query walks and lists what they find. Each public walk starts
 * with BeginWalk, which loads the planes into stack_ and resets the walk's state, and ends with
 * ClearVisitMarks. The portal walk is a loop over frames_ in which a frame owns a slice of stack_
 * and puts back the stack size and occluder mask when it is left. Box-query walks have no frames:
 * they collect sections first and test them against packed_, a packed copy of the same planes.
 * Both kinds meet in AddSectionContent, which marks what it lists.
 */
#include "engine/render/visibility/VisibilityWalker.h"

#include <cmath>

#include "engine/render/culling/PolygonClipping.h"
#include "engine/render/culling/VectorOps.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/visibility/PlaneTests.h"

namespace qv {
namespace {

// A frame moves through these in order, one step per turn of the loop in WalkPortals.
// kPhasePortals is skipped when the section's portals are not followed, and kPhaseChildren when it
// has no children.
enum : uint32_t { kPhaseStart, kPhasePortals, kPhaseChildrenBegin, kPhaseChildren };

Vec3 Min3(const SectionRecord& record) { return record.boundsMin; }
Vec3 Max3(const SectionRecord& record) { return record.boundsMax; }
Vec3 XYZOf(const Vec4& v) { return {v.x, v.y, v.z}; }

// The point lies in the box (false for a coordinate that is not a number).
bool WithinBox(const Vec3& p, const Vec3& min, const Vec3& max) {
  return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

// A plane within this of the eye passes through it: a side or near plane of the view, or an edge
// plane of a portal.
constexpr float kThroughEye = 1e-3f;

// Steps a parent climb or a child list may take: every section once, and the aggregate above.
uint32_t StepLimit(const SectionRef& section) {
  return (section.data != nullptr ? section.data->GetSectionCount() : 0u) + 2u;
}

}  // namespace

// One level of the walk, entered through a portal or as a child section. Its planes are named by
// offset and count into stack_, so child frames can share their parent's slice without a copy.
struct CVisibilityWalker::Frame {
  SectionRef section;
  uint32_t planeOffset = 0;
  uint32_t planeCount = 0;
  // Portals entered on the way here. Child frames inherit it, so sections below the start section
  // also have depth 0 and follow their portals without the open flag.
  uint32_t depth = 0;
  uint32_t phase = kPhaseStart;
  // In the portal phase, the next entry of the section's portal list. In the child phase, kNoIndex
  // before the first child, then the last child's section index, or its ordinal when the parent is
  // an aggregate.
  uint32_t cursor = 0;
  uint32_t steps = 0;
  // Restored when the frame is left: the plane stack's size and the occluder mask from before it.
  uint32_t stackSizeOnPop = 0;
  // Taken before the mask is narrowed for a child, so a sibling starts from the parent's mask and
  // not from the narrowed one.
  uint64_t maskOnPop = OccluderPlaneSets::kAllSets;
};

void VisibilityFrameLists::Clear() {
  sections.clear();
  parts.clear();
  instances.clear();
  objects.clear();
  occluders.Clear();
}

CVisibilityWalker::CVisibilityWalker(CRenderWorld& world) : world_(world) {}

// Defined here, where Frame is complete: the header only declares it, and destroying frames_ needs
// the full type.
CVisibilityWalker::~CVisibilityWalker() = default;

// The state points into stack_ and copies the mask as they are now, so build a new one after
// either changes.
VisibilityTestState CVisibilityWalker::TestState(uint32_t planeOffset, uint32_t planeCount) const {
  VisibilityTestState state;
  state.volume = &volume_;
  state.planes = stack_.Data() + planeOffset;
  state.planeCount = planeCount;
  state.occluders = occluders_;
  state.occluderMask = occluderMask_;
  return state;
}

// Resets the walk but not the listed marks; those must already have been cleared at the end of the
// call before. The occluder sets are not emptied either, so sets already in them go on hiding
// things. Box-query callers load packed_ and set boxQueryWalk_ after this call, since it clears
// the flag and fills the stack they copy from.
void CVisibilityWalker::BeginWalk(const ViewVolume& volume, uint32_t planeCount, const Vec4* planes,
                                  const VisibleLists& lists, OccluderPlaneSets* occluders, WalkMode mode) {
  volume_ = volume;
  lists_ = lists;
  occluders_ = occluders;
  occluderMask_ = OccluderPlaneSets::kAllSets;
  mode_ = mode;
  counted_ = 0;
  portalsFollowed_ = 0;
  deepestLevel_ = 0;
  boxQueryWalk_ = false;
  // Without a plane array the count is ignored and the walk runs with no planes.
  stack_.Load(planes != nullptr ? planeCount : 0u, planes);
}

// Climbs until there is no usable parent. A bad parent index or an aggregate that does not resolve
// leaves the last good section as the answer, and a parent cycle ends at the step limit on
// whichever section it has got to.
SectionRef CVisibilityWalker::TopParent(const SectionRef& section) {
  SectionRef current = section;
  const uint32_t limit = StepLimit(section);
  for (uint32_t step = 0; step < limit; ++step) {
    const SectionRecord* record = world_.ResolveSection(current);
    // kNoIndex is tested before the aggregate bit, so a section without a parent is not taken for
    // a link to an aggregate.
    if (record == nullptr || record->parent == kNoIndex || current.data == nullptr) break;
    if ((record->parent & kAggregateParentBit) != 0) {
      const SectionRef aggregate{nullptr, record->parent & ~kAggregateParentBit};
      if (world_.ResolveSection(aggregate) == nullptr) break;
      return aggregate;
    }
    if (record->parent >= current.data->GetSectionCount()) break;
    current = SectionRef{current.data, record->parent};
  }
  return current;
}

EyeWalkResult CVisibilityWalker::FindEyeSection(const ViewVolume& volume, uint32_t planeCount,
                                                const Vec4* planes, const VisibleLists& lists,
                                                OccluderPlaneSets* occluders, WalkMode mode) {
  BeginWalk(volume, planeCount, planes, lists, occluders, mode);
  EyeWalkResult result;
  const SectionRef found = world_.FindSection(volume.eye);
  const SectionRecord* record = world_.ResolveSection(found);
  // The active flag is asked of the section that holds the eye, not of the top parent the walk
  // then starts from.
  if (record != nullptr && (record->flags & kSectionActive) != 0) {
    WalkPortals(TopParent(found));
    result.walked = true;
  }
  result.countedSections = counted_;
  ClearVisitMarks();
  return result;
}

// Depth-first walk with frames_ in place of recursion. The start section is entered without a test
// of its own box; its planes are the whole stack as loaded by BeginWalk.
void CVisibilityWalker::WalkPortals(const SectionRef& start) {
  frames_.clear();
  Frame root;
  root.section = start;
  root.planeOffset = 0;
  root.planeCount = stack_.GetSize();
  root.stackSizeOnPop = stack_.GetSize();
  root.maskOnPop = occluderMask_;
  frames_.push_back(root);

  while (!frames_.empty()) {
    // Counts child levels as well as portal levels, since both push a frame.
    if (frames_.size() > deepestLevel_) deepestLevel_ = static_cast<uint32_t>(frames_.size());
    // This reference dies with the next push_back or pop_back on frames_. That is why leaving a
    // frame first copies it to `left` and then restores the stack and mask from the copy.
    Frame& frame = frames_.back();
    SectionRecord* record = world_.ResolveSection(frame.section);
    if (record == nullptr) {
      const Frame left = frame;
      frames_.pop_back();
      stack_.Truncate(left.stackSizeOnPop);
      occluderMask_ = left.maskOnPop;
      continue;
    }
    switch (frame.phase) {
      case kPhaseStart: {
        // Done before the portals and children, so that this section's occluders can already hide
        // what is reached through them.
        GatherSectionOccluders(frame.section, *record, frame.planeOffset, frame.planeCount);
        const bool opens = frame.depth == 0 || (record->flags & kSectionPortalsOpen) != 0;
        if (opens && frame.section.data != nullptr && record->portalCount > 0) {
          // While this is set, a portal leading back here is refused below, which keeps a chain
          // from running in circles. It is cleared when the portals are done, so another chain may
          // enter the section later with other planes.
          record->flags |= kSectionBeingWalked;
          frame.phase = kPhasePortals;
          frame.cursor = 0;
        } else {
          frame.phase = kPhaseChildrenBegin;
        }
        break;
      }
      case kPhasePortals: {
        CWorldClientData& data = *frame.section.data;
        if (frame.cursor >= record->portalCount) {
          record->flags &= static_cast<uint8_t>(~kSectionBeingWalked);
          frame.phase = kPhaseChildrenBegin;
          break;
        }
        if (portalsFollowed_ >= kMaxPortalsFollowed) {
          // Jumping to the end of the list lets the frame close its portal phase in the usual way:
          // the flag is cleared and the children or the content are still handled. Frames further
          // up end their portals the same way on their next turn.
          frame.cursor = record->portalCount;
          break;
        }
        // The cursor moves on before any of the checks, so a refused portal is not tried again.
        const uint32_t portalIndex = data.GetSectionPortals(*record)[frame.cursor++];
        if (portalIndex >= data.GetPortalCount()) break;
        const SectionPortal& portal = data.GetPortal(portalIndex);
        // A portal names its two sections in either order: from section 4, both {4, 9} and {9, 4}
        // lead to 9.
        const uint32_t other =
            portal.sections[0] == frame.section.index ? portal.sections[1] : portal.sections[0];
        if (other >= data.GetSectionCount()) break;
        // The walk enters at the top parent, not at the section the portal names. A portal between
        // two children of one parent therefore climbs back to that parent and is refused while the
        // parent is being walked.
        const SectionRef next = TopParent(SectionRef{&data, other});
        const SectionRecord* nextRecord = world_.ResolveSection(next);
        if (nextRecord == nullptr || (nextRecord->flags & kSectionBeingWalked) != 0 ||
            (nextRecord->flags & kSectionActive) == 0) {
          break;
        }
        // EnterPortal may push planes and still refuse the portal, so the size is taken first. On
        // refusal the stack is cut back to it; on success the child frame cuts back to it when
        // left.
        const uint32_t sizeBefore = stack_.GetSize();
        uint32_t nextOffset = 0;
        uint32_t nextCount = 0;
        if (!EnterPortal(portal, frame.planeOffset, frame.planeCount, nextOffset, nextCount)) {
          stack_.Truncate(sizeBefore);
          break;
        }
        // Only portals really entered count against the limit; refused ones do not.
        ++portalsFollowed_;
        Frame child;
        child.section = next;
        child.planeOffset = nextOffset;
        child.planeCount = nextCount;
        child.depth = frame.depth + 1;
        child.stackSizeOnPop = sizeBefore;
        child.maskOnPop = occluderMask_;
        frames_.push_back(child);  // `frame` is not used past this point
        break;
      }
      case kPhaseChildrenBegin: {
        const bool hasChildren = frame.section.data != nullptr
                                     ? record->firstChild != kNoIndex
                                     : world_.GetAggregateChildren(frame.section.index, nullptr, 0) > 0;
        // A section with children only passes the walk down to them; its own content is not added
        // here.
        if (hasChildren) {
          // Set again for the child phase, so that portals followed from the children cannot enter
          // this parent a second time.
          record->flags |= kSectionBeingWalked;
          frame.phase = kPhaseChildren;
          frame.cursor = kNoIndex;
          frame.steps = 0;
        } else {
          AddSectionContent(frame.section, *record, frame.planeOffset, frame.planeCount, false);
          const Frame left = frame;
          frames_.pop_back();
          stack_.Truncate(left.stackSizeOnPop);
          occluderMask_ = left.maskOnPop;
        }
        break;
      }
      case kPhaseChildren: {
        SectionRef child;
        if (frame.steps < StepLimit(frame.section)) {
          ++frame.steps;
          child = NextChild(frame.section, *record, frame.cursor);
        }
        if (!child.IsValid()) {
          record->flags &= static_cast<uint8_t>(~kSectionBeingWalked);
          const Frame left = frame;
          frames_.pop_back();
          stack_.Truncate(left.stackSizeOnPop);
          occluderMask_ = left.maskOnPop;
          break;
        }
        const SectionRecord* childRecord = world_.ResolveSection(child);
        // A child that is already being walked further up, as in a child list that loops, is
        // skipped; otherwise the frames would nest without end.
        if (childRecord == nullptr || (childRecord->flags & kSectionBeingWalked) != 0) break;
        if (!BoxVisible(TestState(frame.planeOffset, frame.planeCount), Min3(*childRecord),
                        Max3(*childRecord))) {
          break;
        }
        Frame next;
        next.section = child;
        // A child narrows nothing by itself, so it uses its parent's slice of planes. Its
        // stackSizeOnPop is the present size, which leaves that slice in place when the child is
        // left.
        next.planeOffset = frame.planeOffset;
        next.planeCount = frame.planeCount;
        next.depth = frame.depth;
        next.stackSizeOnPop = stack_.GetSize();
        next.maskOnPop = occluderMask_;
        // Must follow the save into maskOnPop above, or the narrowed mask would be what gets
        // restored.
        if (occluders_ != nullptr) occluderMask_ = NarrowMaskForChild(occluderMask_, *childRecord);
        frames_.push_back(next);
        break;
      }
      default:
        frames_.pop_back();
        break;
    }
  }
}

// Needs occluders_ to be set; the caller checks it.
uint64_t CVisibilityWalker::NarrowMaskForChild(uint64_t mask, const SectionRecord& child) const {
  // Only the sets made so far are narrowed: those the child's own walk adds (its occluders, and
  // those of sections reached from it) keep their bits, so they hide what lies behind them there.
  const uint32_t made = occluders_->GetSetCount();
  // With 3 sets made, (1 << 3) - 1 is 7, so `later` holds bit 3 and up. From 64 sets on there is
  // no later bit, and shifting a 64-bit value by 64 would be undefined, hence the separate case.
  const uint64_t later = made >= 64 ? 0 : ~((uint64_t{1} << made) - 1);
  return occluders_->CullMaskForBox(mask, Min3(child), Max3(child)) | (mask & later);
}

// Moves `cursor` to the child it returns. A sibling index outside the data ends the list, and a
// cursor outside it is not used for a lookup.
SectionRef CVisibilityWalker::NextChild(const SectionRef& parent, const SectionRecord& record,
                                        uint32_t& cursor) {
  if (parent.data != nullptr) {
    const uint32_t next = cursor == kNoIndex ? record.firstChild
                                             : (cursor < parent.data->GetSectionCount()
                                                    ? parent.data->GetSection(cursor).nextSibling
                                                    : kNoIndex);
    if (next >= parent.data->GetSectionCount()) return {};
    cursor = next;
    return SectionRef{parent.data, next};
  }
  // For an aggregate the cursor is an ordinal. The child list is fetched anew on each call because
  // aggregateChildren_ is shared by all frames, and a walk nested in between may have filled it
  // for another aggregate.
  const uint32_t ordinal = cursor == kNoIndex ? 0u : cursor + 1u;
  const uint32_t count = world_.GetAggregateChildren(parent.index, nullptr, 0);
  if (ordinal >= count) return {};
  aggregateChildren_.resize(count);
  world_.GetAggregateChildren(parent.index, aggregateChildren_.data(), count);
  cursor = ordinal;
  return aggregateChildren_[ordinal];
}

void CVisibilityWalker::GatherSectionOccluders(const SectionRef& section, const SectionRecord& record,
                                               uint32_t planeOffset, uint32_t planeCount) {
  if (!occludersEnabled_ || occluders_ == nullptr || section.data == nullptr || record.occluderCount == 0)
    return;
  // The number of sets before this section, handed to Compact so it knows where the new ones
  // start.
  const uint32_t firstNew = occluders_->GetSetCount();
  const uint32_t* list = section.data->GetSectionOccluders(record);
  for (uint32_t i = 0; i < record.occluderCount; ++i) {
    if (list[i] >= section.data->GetOccluderCount()) continue;
    const SectionOccluder& occluder = section.data->GetOccluder(list[i]);
    const Vec3 min = XYZOf(occluder.boundsMin);
    const Vec3 max = XYZOf(occluder.boundsMax);
    // Strict and negated: an occluder with a range of 0 is not used, nor is one whose distance is
    // NaN.
    if (!(SquaredDistanceToBox(volume_.eye, min, max) < occluder.rangeSquared[0])) continue;
    // Occluders outside the view's planes, or already covered by a set in the mask, get no set of
    // their own.
    if (!BoxVisible(TestState(planeOffset, planeCount), min, max)) continue;
    occluders_->Add(volume_.eye, occluder);
  }
  occluders_->Compact(firstNew);
}

// A test on the portal's own sphere and points, made before the costlier clipping. True means only
// that the portal may be reached.
bool CVisibilityWalker::PortalTouchesVolume(const SectionPortal& portal) const {
  const Vec3 centre = XYZOf(portal.centre);
  const uint32_t points = portal.pointCount;
  switch (volume_.kind) {
    case ViewVolumeKind::kSphere: {
      const Vec3 normal = XYZOf(portal.plane);
      const float s = Dot(normal, volume_.eye) - portal.plane.w;
      const float r = volume_.radius;
      // The volume's sphere has to cut the portal's plane. This also keeps the root below from a
      // negative or NaN operand.
      if (!(std::fabs(s) < r)) return false;
      // Radius of the circle the sphere cuts from the plane: with r = 5 and s = 3 it is 4, so a
      // portal of radius 2 is touched while the centres are at most 6 apart.
      const float circle = std::sqrt(r * r - s * s);
      // The eye moved along the normal onto the portal's plane, which is the middle of that
      // circle.
      const Vec3 circleCentre = volume_.eye - Vec3{normal.x * s, normal.y * s, normal.z * s};
      const Vec3 d = circleCentre - centre;
      const float reach = circle + portal.radius;
      return Dot(d, d) <= reach * reach;
    }
    case ViewVolumeKind::kView: {
      const Vec3 axis = XYZOf(volume_.nearPlane);
      // Distance of the portal's centre in front of the near plane. With the portal's radius it
      // gives the range c - r to c + r that is compared with 0 and the far distance.
      const float c = Dot(axis, centre) - volume_.nearPlane.w;
      const float r = portal.radius;
      if (c + r <= 0.0f || c - r >= volume_.farDistance) return false;
      // Wholly between the two planes, so no point has to be looked at.
      if (c - r >= 0.0f && c + r <= volume_.farDistance) return true;
      const Vec4* polygon = portal.Points();
      // The portal's sphere crosses the near plane, but the polygon itself may still lie behind
      // it; at least one point must be in front. The far plane below is treated in the same way,
      // and a different point may satisfy it.
      if (c - r < 0.0f) {
        bool front = false;
        for (uint32_t i = 0; i < points && !front; ++i)
          front = Dot(axis, XYZOf(polygon[i])) - volume_.nearPlane.w > 0.0f;
        if (!front) return false;
      }
      if (c + r > volume_.farDistance) {
        bool near = false;
        for (uint32_t i = 0; i < points && !near; ++i) {
          near = Dot(axis, XYZOf(polygon[i])) - volume_.nearPlane.w < volume_.farDistance;
        }
        if (!near) return false;
      }
      return true;
    }
    case ViewVolumeKind::kPoint:
    default:
      return true;
  }
}

// On success the planes for the next section are the top nextCount entries of the stack, starting
// at nextOffset. On failure the stack may hold planes pushed here, which the caller removes.
bool CVisibilityWalker::EnterPortal(const SectionPortal& portal, uint32_t planeOffset, uint32_t planeCount,
                                    uint32_t& nextOffset, uint32_t& nextCount) {
  const Vec3 normal = XYZOf(portal.plane);
  const float d = Dot(normal, volume_.eye) - portal.plane.w;
  // This close to the portal's plane, planes through the eye and the edges would all nearly
  // coincide with that plane and no longer bound a view.
  if (std::fabs(d) < 1.0f) {
    // The eye stands in the portal: the view goes on through it unnarrowed.
    const Vec3 toCentre = volume_.eye - XYZOf(portal.centre);
    const float reach = portal.radius + 1.0f;
    // Near the plane but off to the side, the portal is refused. With radius 4 the eye may be up
    // to 5 from the centre.
    if (!(Dot(toCentre, toCentre) <= reach * reach)) return false;
    nextOffset = stack_.GetSize();
    nextCount = planeCount;
    stack_.PushCopy(planeOffset, planeCount);
    return true;
  }
  if (!(std::fabs(d) >= 1.0f)) return false;  // NaN
  // Polygons beyond what the clipping scratch holds are refused whatever the loader let through.
  if (portal.pointCount < 3 || portal.pointCount > kMaxPortalPoints) return false;
  if (!PortalTouchesVolume(portal)) return false;
  const Vec4* points = nullptr;
  uint32_t count = 0;
  if (!ClipPolygonByPlanes(portal, stack_.Data() + planeOffset, planeCount, scratch_, points, count))
    return false;
  if (count < 3) return false;
  // Tested on the clipped polygon: a portal counts as hidden when the part of it in view is
  // covered, even if the rest sticks out.
  if (occluders_ != nullptr && occluders_->ContainsPolygon(occluderMask_, points, count)) return false;
  nextOffset = stack_.GetSize();
  const uint32_t edgePlanes = BuildPortalPlanes(points, count);
  // Fewer than three edge planes do not close a view around the polygon.
  if (edgePlanes < 3) return false;
  // Planes of the chain that do not pass through the eye (the far plane, a clip plane) are not
  // replaced by the portal's edges: they stay in force behind it.
  for (uint32_t i = 0; i < planeCount; ++i) {
    const PlaneRecord& record = stack_.Data()[planeOffset + i];
    // Planes through the eye can be dropped because the polygon was already clipped by them and
    // its edge planes are at least as narrow. A far plane 500 units from the eye gives a value far
    // above kThroughEye and is kept.
    if (std::fabs(PlaneSide(record, volume_.eye)) > kThroughEye) stack_.Push(record);
  }
  // Counts the edge planes and the carried planes together.
  nextCount = stack_.GetSize() - nextOffset;
  return true;
}

// Works for either winding of the polygon, since each plane is turned towards the mean of the
// points. Leaving out an edge makes the view wider, not narrower, so it cannot hide anything that
// should be seen.
uint32_t CVisibilityWalker::BuildPortalPlanes(const Vec4* points, uint32_t count) {
  Vec3 mean{};
  for (uint32_t i = 0; i < count; ++i) mean = mean + XYZOf(points[i]);
  const float inverse = 1.0f / static_cast<float>(count);
  mean = Vec3{mean.x * inverse, mean.y * inverse, mean.z * inverse};
  const Vec3 eye = volume_.eye;
  uint32_t pushed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3 a = XYZOf(points[i]);
    // Wraps round: with 4 points the last edge runs from point 3 to point 0.
    const Vec3 b = XYZOf(points[(i + 1) % count]);
    const Vec3 edge = b - a;
    // Squared length, so 0.01 stands for an edge of 0.1. Shorter edges give an unreliable normal.
    if (!(Dot(edge, edge) >= 0.01f)) continue;
    Vec3 normal;
    // When the eye and both points are in one line the cross product is zero and there is no plane
    // to build.
    if (!NormalizeTo(Cross(a - eye, b - eye), normal)) continue;
    float distance = Dot(normal, eye);
    // Faces the polygon's inside: the mean of a convex polygon lies strictly inside every edge.
    if (Dot(normal, mean) - distance < 0.0f) {
      // Negating both values leaves the plane where it is and swaps the side it keeps.
      normal = -normal;
      distance = -distance;
    }
    stack_.Push(MakePlaneRecord(normal, distance));
    ++pushed;
  }
  return pushed;
}

// May run more than once for a section in a portal walk, once per chain that reaches it. The
// section is listed and counted the first time only, but its content is tested again each time,
// because another chain's planes can let through what the earlier ones refused.
void CVisibilityWalker::AddSectionContent(const SectionRef& section, SectionRecord& record,
                                          uint32_t planeOffset, uint32_t planeCount, bool byBoxQuery) {
  const bool newlyListed = (record.flags & kSectionListed) == 0;
  if (newlyListed) {
    record.flags |= kSectionListed;
    markedSections_.push_back(&record);
    if (lists_.sections != nullptr) lists_.sections->push_back(section);
    if ((record.flags & kSectionInFrame) != 0) ++counted_;
  }
  // Squared distance from the eye to the section's box, 0 when the eye is inside. It serves as the
  // least distance for what the section holds, for the instances and for choosing the object
  // lists.
  const float x = SquaredDistanceToBox(volume_.eye, Min3(record), Max3(record));
  const bool shadow = mode_ == WalkMode::kShadow;
  // Comes after the listing above, so a shadow walk still lists such a section and only leaves out
  // its content.
  if (shadow && (record.flags & kSectionInFrame) == 0 && !byBoxQuery) return;

  const VisibilityTestState state = TestState(planeOffset, planeCount);
  const auto boxVisible = [&](const Vec3& min, const Vec3& max) {
    return boxQueryWalk_ ? BoxQueryBoxVisible(min, max) : BoxVisible(state, min, max);
  };
  CWorldClientData* data = section.data;
  if (data != nullptr && record.content != kNoIndex && record.content < data->GetContentCount()) {
    const ContentRecord& content = data->GetContent(record.content);
    if (lists_.parts != nullptr) {
      ContentItem* items = data->GetContentItems(content);
      // The shadow parts come first in the item array. With 10 items and a shadow count of 4,
      // shadow mode takes items 0 to 3 and normal mode 4 to 9. The count is held to itemCount so
      // that a larger one cannot run past the items.
      const uint32_t shadowParts =
          content.shadowPartCount < content.itemCount ? content.shadowPartCount : content.itemCount;
      const uint32_t first = shadow ? 0u : shadowParts;
      const uint32_t end = shadow ? shadowParts : content.itemCount;
      for (uint32_t i = first; i < end; ++i) {
        ContentItem& item = items[i];
        if ((item.marks & kContentListed) != 0) continue;
        if (!boxVisible(XYZOf(item.boundsMin), XYZOf(item.boundsMax))) continue;
        // Marked only once it has passed, so a part refused on this chain can still be listed by a
        // later one.
        item.marks |= kContentListed;
        // ClearVisitMarks writes through this pointer, so the content must stay where it is until
        // the walk has ended.
        markedContent_.push_back(&item.marks);
        lists_.parts->push_back(VisiblePart{data, &content, &item});
      }
    }
    if (lists_.instances != nullptr) {
      const uint32_t* refs = data->GetContentInstanceRefs(content);
      for (uint32_t i = 0; i < content.instanceRefCount; ++i) {
        if (refs[i] >= data->GetInstanceCount()) continue;
        ContentInstance& instance = data->GetInstance(refs[i]);
        // Placed before the distance test, so an instance skipped here does not end the loop.
        if (shadow && (instance.flags & kInstanceDetailMask) == 3) continue;
        // Ending the loop is right only while the references are sorted by falling largest
        // distance. With squared distances 900, 400 and 100 and x = 400, the first goes on and the
        // second ends the loop.
        if (!(instance.largestSquaredDistance > x)) break;
        if ((instance.marks & kContentListed) != 0) continue;
        if (!boxVisible(XYZOf(instance.boundsMin), XYZOf(instance.boundsMax))) continue;
        instance.marks |= kContentListed;
        markedContent_.push_back(&instance.marks);
        lists_.instances->push_back(VisibleInstance{data, &instance});
      }
    }
  }
  if (lists_.objects == nullptr) return;
  if (boxQueryWalk_) {
    // BoxQueryObjectVisible reads these three, so they must be set for this section before its
    // objects are visited.
    sectionMin_ = Min3(record);
    sectionMax_ = Max3(record);
    sectionInside_ = packed_.BoxInsideEveryPlane(sectionMin_, sectionMax_);
    AddBoxQueryObjects(record, SectionDistanceClass(x));
  } else {
    // Lists below the class for this distance are not visited.
    AddSectionObjects(section, SectionDistanceClass(x), planeOffset, planeCount);
  }
}

bool CVisibilityWalker::BoxQueryBoxVisible(const Vec3& min, const Vec3& max) const {
  if (volume_.kind == ViewVolumeKind::kSphere) {
    const float r = volume_.radius;
    if (!(SquaredDistanceToBox(volume_.eye, min, max) <= r * r)) return false;
  }
  return !packed_.BoxOutsideSomePlane(min, max);
}

bool CVisibilityWalker::BoxQueryObjectVisible(const CSceneObject& object) const {
  if ((object.GetFlags() & kSceneObjectSphereBounds) != 0) {
    // Sphere bounds are tested plane by plane against the whole stack, which holds the same planes
    // as packed_.
    return ObjectVisible(TestState(0, stack_.GetSize()), object);
  }
  if ((object.GetFlags() & kSceneObjectBoxBounds) == 0) return false;
  const float* bounds = object.GetBounds();
  const Vec3 min{bounds[0], bounds[1], bounds[2]};
  const Vec3 max{bounds[4], bounds[5], bounds[6]};
  // Both corners within the section's box means the whole object box is. A NaN corner fails
  // WithinBox and takes the full test instead.
  if (sectionInside_ && WithinBox(min, sectionMin_, sectionMax_) &&
      WithinBox(max, sectionMin_, sectionMax_)) {
    // Every corner lies in a box that is inside all the planes: so does the box.
    if (volume_.kind == ViewVolumeKind::kSphere) {
      const float r = volume_.radius;
      if (!(SquaredDistanceToBox(volume_.eye, min, max) <= r * r)) return false;
    }
  } else if (!BoxQueryBoxVisible(min, max)) {
    return false;
  }
  return SquaredDistanceToBox(volume_.eye, min, max) < object.GetDistanceRange()[0];
}

// Needs lists_.objects to be set; AddSectionContent returns before this when it is absent.
void CVisibilityWalker::AddBoxQueryObjects(const SectionRecord& record, uint32_t firstList) {
  std::vector<CSceneObject*>& out = *lists_.objects;
  for (uint32_t list = firstList; list < kSectionObjectLists; ++list) {
    world_.ForEachSectionObject(record, list, [&](CSceneObject& object, bool sole) {
      if (!sole && objectMarks_.IsMarked(&object)) return;
      if (!BoxQueryObjectVisible(object)) return;
      if (!sole) objectMarks_.Mark(&object);
      out.push_back(&object);
    });
  }
}

void CVisibilityWalker::AddBoxQuerySections() {
  for (const SectionRef& section : boxSections_) {
    SectionRecord* record = world_.ResolveSection(section);
    if (record == nullptr || (record->flags & kSectionActive) == 0) continue;
    // Listed already: the same planes would add nothing more (and objects of one section go
    // unmarked, so they must not be visited twice).
    if ((record->flags & kSectionListed) != 0) continue;
    // Only the planes are asked here. A sphere volume is applied later, to the content, so a
    // section outside the sphere can still be listed.
    if (packed_.BoxOutsideSomePlane(Min3(*record), Max3(*record))) continue;
    AddSectionContent(section, *record, 0, stack_.GetSize(), true);
  }
}

// Unlike the box-query version this marks each object it lists, because several chains may bring
// the walk to the same section.
void CVisibilityWalker::AddSectionObjects(const SectionRef& section, uint32_t firstList, uint32_t planeOffset,
                                          uint32_t planeCount) {
  // The callback captures nothing, so the walker and the test state reach it through the user
  // pointer.
  struct Visit {
    CVisibilityWalker* walker;
    VisibilityTestState state;
  };
  Visit visit{this, TestState(planeOffset, planeCount)};
  for (uint32_t list = firstList; list < kSectionObjectLists; ++list) {
    world_.VisitSectionObjects(
        section, list,
        [](CSceneObject& object, void* user) {
          Visit& v = *static_cast<Visit*>(user);
          if (v.walker->objectMarks_.IsMarked(&object)) return;
          if (!ObjectVisible(v.state, object)) return;
          v.walker->objectMarks_.Mark(&object);
          v.walker->lists_.objects->push_back(&object);
        },
        &visit);
  }
}

uint32_t CVisibilityWalker::VisitVisibleSections(const ViewVolume& volume, const Aabb& box,
                                                 uint32_t planeCount, const Vec4* planes,
                                                 const VisibleLists& lists, WalkMode mode) {
  BeginWalk(volume, planeCount, planes, lists, nullptr, mode);
  // Must follow BeginWalk, which puts this walk's planes on the stack.
  packed_.Load(stack_.Data(), stack_.GetSize());
  boxQueryWalk_ = true;
  boxSections_.clear();
  // Collected first: adding content visits object lists, which a section query's callback must not.
  // Subtrees of sections whose box the planes refuse are passed by whole: their sections would be
  // refused one by one below.
  world_.VisitSections(
      box,
      [](const Vec3& min, const Vec3& max, void* planes) {
        // `planes` is the user pointer to packed_ here and hides the outer parameter of the same
        // name.
        return static_cast<const CPackedPlaneSet*>(planes)->BoxOutsideSomePlane(min, max);
      },
      &packed_,
      [](const SectionRef& section, void* user) {
        static_cast<std::vector<SectionRef>*>(user)->push_back(section);
      },
      &boxSections_);
  AddBoxQuerySections();
  boxQueryWalk_ = false;
  const uint32_t counted = counted_;
  ClearVisitMarks();
  return counted;
}

uint32_t CVisibilityWalker::GatherLightSections(const ViewVolume& volume, const CSceneObject& light,
                                                uint32_t planeCount, const Vec4* planes,
                                                const VisibleLists& lists, WalkMode mode) {
  BeginWalk(volume, planeCount, planes, lists, nullptr, mode);
  packed_.Load(stack_.Data(), stack_.GetSize());
  boxQueryWalk_ = true;
  // The first call only asks for the number of sections; the second fills the vector, which is
  // then cut to the number it answered.
  boxSections_.resize(world_.GetObjectSections(light, nullptr, 0));
  boxSections_.resize(
      world_.GetObjectSections(light, boxSections_.data(), static_cast<uint32_t>(boxSections_.size())));
  AddBoxQuerySections();
  boxQueryWalk_ = false;
  const uint32_t counted = counted_;
  ClearVisitMarks();
  return counted;
}

void CVisibilityWalker::FilterObjectList(const ViewVolume& volume, uint32_t planeCount, const Vec4* planes,
                                         uint32_t objectCount, CSceneObject* const* objects,
                                         std::vector<CSceneObject*>& out) {
  // The lists are left empty because results go straight to `out`. Marks start clean, so a repeat
  // within `objects` is dropped, but an object that was in `out` before the call can be appended
  // again.
  BeginWalk(volume, planeCount, planes, VisibleLists{}, nullptr, WalkMode::kNormal);
  const VisibilityTestState state = TestState(0, stack_.GetSize());
  for (uint32_t i = 0; i < objectCount; ++i) {
    CSceneObject* object = objects[i];
    if (object == nullptr || objectMarks_.IsMarked(object)) continue;
    if (!ObjectVisible(state, *object)) continue;
    objectMarks_.Mark(object);
    out.push_back(object);
  }
  ClearVisitMarks();
}

// Visits only what was marked, through the stored pointers, so the cost follows what was listed
// and not the size of the world. The counters are untouched and can be read afterwards.
void CVisibilityWalker::ClearVisitMarks() {
  for (SectionRecord* record : markedSections_) record->flags &= static_cast<uint8_t>(~kSectionListed);
  for (uint8_t* marks : markedContent_) *marks &= static_cast<uint8_t>(~kContentListed);
  markedSections_.clear();
  markedContent_.clear();
  objectMarks_.Clear();
}

}  // namespace qv
