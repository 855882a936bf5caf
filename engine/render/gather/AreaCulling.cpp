/*
 * Drops entries from a view's lists when their projection covers too few pixels. A caller reads
 * the two thresholds once through ReadAreaCullThresholds and hands them, with the view's measures,
 * to the list functions. Those run KeepBySwap over the caller's array with the matching
 * single-entry test and return how many entries were kept. The single-entry tests hold no state
 * and can also be called directly.
 */
#include "engine/render/gather/AreaCulling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/gather/GatherMetrics.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/worldclient/WorldClientContent.h"

namespace qv {

namespace {

CRenderConsoleVarFloat g_areaCullSection("Vis.AreaCull.Section", kAreaCullDefaultThreshold,
                                         "Specifies the minimum projected area in square pixels that a "
                                         "section must be visible by in order to pass the "
                                         "area culling test");
CRenderConsoleVarFloat g_areaCullObject("Vis.AreaCull.Object", kAreaCullDefaultThreshold,
                                        "Specifies the minimum projected area in square pixels that an "
                                        "object must be visible by in order to pass the "
                                        "area culling test");

Vec3 XYZ(const Vec4& v) { return {v.x, v.y, v.z}; }

}  // namespace

CRenderConsoleVarFloat& GetAreaCullSectionConsoleVar() { return g_areaCullSection; }
CRenderConsoleVarFloat& GetAreaCullObjectConsoleVar() { return g_areaCullObject; }

AreaCullThresholds ReadAreaCullThresholds() {
  AreaCullThresholds thresholds;
  // std::max(0, NaN) would keep the NaN; a NaN value culls nothing either way, but 0 says so.
  const float section = g_areaCullSection.GetRender();
  const float object = g_areaCullObject.GetRender();
  // Negative values must not get through: ObjectPassesAreaCull takes a square root of the object
  // threshold, and the NaN of a negative one would drop every sphere-bounded object.
  thresholds.section = section > 0.0f ? section : 0.0f;
  thresholds.object = object > 0.0f ? object : 0.0f;
  return thresholds;
}

uint32_t AreaCullParts(const AreaCullView& view, float sectionThreshold, ContentItem** parts,
                       uint32_t count) {
  // Written as a negated "greater than" so that a NaN threshold also leaves the list untouched.
  if (!(sectionThreshold > kAreaCullSectionMinimum)) return count;
  return KeepBySwap(parts, count, [&](const ContentItem* part) {
    return PartPassesAreaCull(view, sectionThreshold, *part);
  });
}

uint32_t AreaCullInstances(const AreaCullView& view, float objectThreshold, ContentInstance** instances,
                           uint32_t count) {
  // Unlike the parts, instances have no minimum threshold that skips the walk.
  return KeepBySwap(instances, count, [&](const ContentInstance* instance) {
    return InstancePassesAreaCull(view, objectThreshold, *instance);
  });
}

bool PartPassesAreaCull(const AreaCullView& view, float sectionThreshold, const ContentItem& part) {
  // The negated "less than" keeps a part whose area equals the threshold, and also one whose area
  // comes out as NaN.
  return !(ProjectedBoxArea(XYZ(part.boundsMin), XYZ(part.boundsMax), view.eye, view.pixelsPerUnit) <
           sectionThreshold);
}

bool InstancePassesAreaCull(const AreaCullView& view, float objectThreshold,
                            const ContentInstance& instance) {
  return !(ProjectedBoxArea(XYZ(instance.boundsMin), XYZ(instance.boundsMax), view.eye, view.pixelsPerUnit) <
           objectThreshold);
}

bool ObjectPassesAreaCull(const AreaCullView& view, float objectThreshold, const CSceneObject& object) {
  const float* b = object.GetBounds();
  // The bounds are read by kind: a sphere has its centre in b[0..2] and radius in b[3], a box its
  // corners in b[0..2] and b[4..6]. With both flags set, the sphere is used.
  if ((object.GetFlags() & kSceneObjectSphereBounds) != 0) {
    const Vec3 d = Vec3{b[0], b[1], b[2]} - view.eye;
    const float depth = d.x * view.axis.x + d.y * view.axis.y + d.z * view.axis.z;
    const float projected = b[3] * view.pixelsPerUnit / std::max(1.0f, depth);
    // Compares radii instead of areas, as pi * r * r > threshold means r > sqrt(threshold / pi).
    // For threshold 40 the limit is about 3.57 pixels: radius 2 at 500 pixels per unit passes at
    // depth 200 (5.0) and is dropped at depth 300 (3.33).
    return projected > std::sqrt(objectThreshold / std::numbers::pi_v<float>);
  }
  if ((object.GetFlags() & kSceneObjectBoxBounds) != 0) {
    return !(ProjectedBoxArea({b[0], b[1], b[2]}, {b[4], b[5], b[6]}, view.eye, view.pixelsPerUnit) <
             objectThreshold);
  }
  return true;
}

uint32_t AreaCullObjects(const AreaCullView& view, float objectThreshold, CSceneObject** objects,
                         uint32_t count) {
  return KeepBySwap(objects, count, [&](const CSceneObject* object) {
    return ObjectPassesAreaCull(view, objectThreshold, *object);
  });
}

}  // namespace qv
