/*
 * Fills the frame lists with what a view can see, then trims them by size on screen. A view that
 * names its objects skips both the walk and the trimming. Otherwise the walk starts from the
 * section holding the eye and falls back to a walk over the view's box when that does not happen.
 * Area culling must come last, since it shortens the lists in place and its counts are the final
 * ones.
 */
#include "engine/render/gather/SceneGathering.h"

#include "engine/render/gather/GatherMetrics.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/visibility/VisibilityWalker.h"

namespace qv {

namespace {

template <typename T, typename Keep>
void CutByArea(std::vector<T>& list, Keep&& keep) {
  // KeepBySwap works inside the list and answers how many entries remain; the resize then drops
  // the rest.
  list.resize(KeepBySwap(list.data(), static_cast<uint32_t>(list.size()), keep));
}

}  // namespace

AreaCullCounts AreaCullLists(const GatherViewSettings& view, const AreaCullThresholds& thresholds,
                             VisibilityFrameLists& lists) {
  const AreaCullView measure{view.eye, view.axis, view.pixelsPerUnit};
  // At or below the minimum the section threshold is treated as off: parts are not measured, yet
  // they are still counted in the result.
  if (thresholds.section > kAreaCullSectionMinimum) {
    CutByArea(lists.parts, [&](const VisiblePart& part) {
      // An entry without an item cannot be measured, so it is kept. The other two lists treat null
      // entries the same way.
      return part.item == nullptr || PartPassesAreaCull(measure, thresholds.section, *part.item);
    });
  }
  CutByArea(lists.instances, [&](const VisibleInstance& instance) {
    return instance.instance == nullptr ||
           InstancePassesAreaCull(measure, thresholds.object, *instance.instance);
  });
  CutByArea(lists.objects, [&](const CSceneObject* object) {
    return object == nullptr || ObjectPassesAreaCull(measure, thresholds.object, *object);
  });
  return {static_cast<uint32_t>(lists.parts.size()), static_cast<uint32_t>(lists.instances.size()),
          static_cast<uint32_t>(lists.objects.size())};
}

GatherSceneResult GatherSceneObjects(const GatherViewSettings& view, CVisibilityWalker& walker,
                                     VisibilityFrameLists& lists) {
  GatherSceneResult result;
  if (view.explicitObjectCount != 0 && view.explicitObjects != nullptr) {
    result.mode = GatherMode::kExplicitList;
    for (uint32_t i = 0; i < view.explicitObjectCount; ++i) {
      CSceneObject* object = view.explicitObjects[i];
      // Null and unplaced entries are skipped, so the kept count can be lower than
      // explicitObjectCount.
      if (object != nullptr && (object->GetFlags() & kSceneObjectPlaced) != 0)
        lists.objects.push_back(object);
    }
    result.kept.objects = static_cast<uint32_t>(lists.objects.size());
    return result;
  }

  const ViewVolume volume = ViewVolume::InitView(view.eye, view.axis, view.farDistance);
  // Planes 1 to 5 are passed, the far plane and the four sides. The pointer offset and
  // kGatherWalkPlaneCount belong together; changing one alone would read past the six planes or
  // miss one.
  const Vec4* planes = view.planes + kGatherWalkPlaneFirst;
  // The switch is set before either walk runs, so a walker reused between views does not keep the
  // setting of the previous one.
  walker.SetOccludersEnabled(view.switches.occluders);
  bool walked = false;
  // An orthographic view never tries the eye walk; `walked` stays false and the box walk below
  // takes over.
  if (!view.orthographic) {
    const EyeWalkResult eye = walker.FindEyeSection(volume, kGatherWalkPlaneCount, planes, lists.Targets(),
                                                    &lists.occluders, WalkMode::kNormal);
    walked = eye.walked;
    result.countedSections = eye.countedSections;
  }
  if (!walked) {
    result.mode = GatherMode::kBoxWalk;
    // This replaces the section count of an eye walk that did not take place.
    result.countedSections = walker.VisitVisibleSections(volume, view.viewBox, kGatherWalkPlaneCount, planes,
                                                         lists.Targets(), WalkMode::kNormal);
  }

  // Without a pixel scale (a view with no width, or a broken size value) no area can be measured:
  // culling would drop everything, so nothing is culled.
  if (!view.orthographic && view.switches.areaCulling && view.pixelsPerUnit > 0.0f &&
      view.pixelsPerUnit < kGatherNoLimit) {
    result.kept = AreaCullLists(view, ReadAreaCullThresholds(), lists);
    result.areaCulled = true;
  } else {
    // Without culling the counts are still filled, so callers can read `kept` in either case and
    // tell them apart by areaCulled.
    result.kept = {static_cast<uint32_t>(lists.parts.size()), static_cast<uint32_t>(lists.instances.size()),
                   static_cast<uint32_t>(lists.objects.size())};
  }
  return result;
}

}  // namespace qv
