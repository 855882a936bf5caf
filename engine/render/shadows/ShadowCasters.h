// Finding shadow casters: the volume a cascade or a light can cast into is walked through the
// render world into frame lists (the scene renderer's second lists), and what those lists hold is
// turned into batches of the shadow pass at the cascade's or light's detail levels.
//
// Detail levels: 0 is the finest casting set, 2 the coarsest, 3 nothing. A section level a and an
// object level b are first limited by the scene's shadow detail level s: a level becomes 3 when it
// or s is 3, else the smaller of the two. Section parts cast when their shadow level byte minus 1
// is at most a (a part of level 0 is drawn in views and never casts); prefab instances when their
// detail level (flag bits 0-1) is at most a; scene objects when their shadow level (flag bits
// 7-8) is at most b.
//
// Threads: render thread only; the walker and the sink are the caller's.
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/core/math/Vec.h"
#include "engine/render/shadows/FrustumSlice.h"
#include "engine/render/shadows/ShadowConstants.h"

namespace qv {

class CSceneDirectionalLight;
class CSceneObject;
class CSceneSpotProjector;
class CVisibilityWalker;
class IGatherBatchSink;
struct GatherViewSettings;
struct ContentItem;
struct VisibilityFrameLists;

struct ShadowLevels {
  uint32_t sections = 3;
  uint32_t objects = 3;
};

// The levels a and b limited by the scene's shadow detail level s.
ShadowLevels CombineShadowLevels(uint32_t a, uint32_t b, uint32_t s);

// Whether a section part of shadow level byte `partLevel` casts at section level `a`.
bool SectionPartCasts(uint8_t partLevel, uint32_t a);

// An empty caster box (min +infinity, max -infinity), and the box grown by another.
Aabb EmptyCasterBox();
void GrowCasterBox(Aabb& box, const Vec3& min, const Vec3& max);
bool CasterBoxEmpty(const Aabb& box);

// The casters of the lists at the (already combined) levels: section parts of the world's meshes
// (no object, vertex kind 0, white), prefab instances through the shadow prefab walk (no
// occluders), and drawables: world models through the shadow prefab walk, model instances through
// their shadow piece group (with the opaque pass's metric and fade), custom meshes as custom
// objects of their material. Each caster's box (a sphere as centre ± radius) grows the answer,
// which stays empty when nothing casts. Switches of `view` (section parts, prefab instances)
// apply.
Aabb GatherShadowCasters(const GatherViewSettings& view, const VisibilityFrameLists& lists,
                         ShadowLevels levels, IGatherBatchSink& sink);

// The volume a cascade slice casts into: the slice swept `extrusion` towards the light (`direction`
// is where the light travels, unit length) as a shadow volume; every section overlapping the box
// of the slice and its moved copy whose box passes those planes lists its shadow content into
// `lists` (a point volume at `eye`, shadow mode). False (nothing listed) when no plane could be
// built.
bool WalkCasterVolume(CVisibilityWalker& walker, const FrustumSliceShape& slice, const Vec3& eye,
                      const Vec3& direction, float extrusion, VisibilityFrameLists& lists);

// The four side planes of a spot's cone (through its position, from its two cone angles, facing
// in). False for a cone that gives none (an angle whose tangent is not above 0 or not finite).
bool BuildSpotPlanes(const CSceneSpotProjector& light, Vec4 out[4]);
// The six planes of a directional light's box (facing in): its position, axes, half width, half
// height and length, scaled by the light's scale.
void BuildDirectionalBoxPlanes(const CSceneDirectionalLight& light, Vec4 out[6]);

// What a light's caster search reads of the view besides the gather view: the explicit object
// list (when the view names its objects) and the scene's shadow detail level.
struct ShadowCasterSearch {
  const GatherViewSettings* view = nullptr;
  CVisibilityWalker* walker = nullptr;
  VisibilityFrameLists* lists = nullptr;  // the second lists, empty on entry
  IGatherBatchSink* sink = nullptr;
  uint32_t shadowDetail = 2;
};

// The spot's casters: within its cone and range, walked from the section holding the light (none:
// no casters) or filtered from the view's named objects. True when casters were queued.
bool GatherSpotCasters(const ShadowCasterSearch& search, const CSceneSpotProjector& light);
// The box light's casters: within its box, over the sections the light is linked to or filtered
// from the view's named objects. True when casters were queued.
bool GatherDirectionalCasters(const ShadowCasterSearch& search, const CSceneDirectionalLight& light);

}  // namespace qv
