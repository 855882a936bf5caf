// Translucent gathering: which batches each of the three translucent lists draws, from the scene
// objects a view lists (its frame lists' objects; world parts and placed prefabs are opaque and
// never drawn here). By an object's draw list (its first setting byte):
//
//   draw list   first list        second list                              third list
//   1 opaque    -                 translucent pieces of model instances    -
//   2           the whole object  -                                        -
//   3           -                 the whole object                         -
//   4           -                 -                                        the whole object
//
// The whole object: a world model through its prefab walk, a model instance with both its opaque
// and its translucent piece groups (one level-of-detail metric and one fade transform for both),
// a custom mesh as a custom object of its material. Only model instances bring anything of draw
// list 1: an opaque custom mesh or world model is never in a translucent list. Which batches are
// drawn at all is the queue's choice: one whose effect has no translucent technique is skipped.
//
// Threads: render thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class CSceneObject;
class IGatherBatchSink;
class OccluderPlaneSets;
struct GatherViewSettings;

// The three lists, in frame order.
enum class TranslucentList : uint32_t { kFirst = 0, kSecond = 1, kThird = 2 };

// Adds what `object` draws in `list` (nothing for lights and objects of other lists).
void GatherTranslucentObject(TranslucentList list, const GatherViewSettings& view, const CSceneObject& object,
                             IGatherBatchSink& sink, const OccluderPlaneSets* occluders);

// From the objects a view lists; each answers true when the sink holds any batch afterwards.
bool GatherTranslucentFirst(const GatherViewSettings& view, const std::vector<CSceneObject*>& objects,
                            IGatherBatchSink& sink, const OccluderPlaneSets* occluders);
bool GatherTranslucentSecond(const GatherViewSettings& view, const std::vector<CSceneObject*>& objects,
                             IGatherBatchSink& sink, const OccluderPlaneSets* occluders);
bool GatherTranslucentThird(const GatherViewSettings& view, const std::vector<CSceneObject*>& objects,
                            IGatherBatchSink& sink, const OccluderPlaneSets* occluders);

}  // namespace qv
