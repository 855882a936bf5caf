// The matrices that take the world into a shadow map's clip space, and the per-object constant of
// the shadow pass.
// - Cascades: an orthographic light camera fitted to the cascade's bounding sphere, pulled back
//   along the light to the nearest caster, and snapped so that the world moves across the map in
//   whole texels only: a moving camera never makes the shadow edges swim.
// - Spot projectors: a perspective projection from the light (depth 0 at the shadow near plane,
//   1 at the range).
// - Directional box lights: an orthographic projection of the light's box (depth 0 at the light,
//   1 at the box's length).
// Matrices act on column vectors (Matrix4.h): clip = M × (p, 1).
//
// Threads: pure functions, any thread, except ShadowDrawCallback (render thread, inside a draw of
// the batch queue).
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Shapes.h"
#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

class CSceneObject;
class CSceneDirectionalLight;
class CSceneSpotProjector;
class IBatchDrawBackend;

struct CascadeMatrix {
  Matrix4 matrix;  // world to shadow clip
  Vec3 scale;      // 1 / r, 1 / r, depth scale
};

// The cascade's matrix for the sphere, the unit light direction (where the light travels) and the
// box of the cascade's casters (an empty or non-finite box: none), on a slot of `slotSize` texels
// square. The light camera looks along the direction from the sphere's centre, pulled back to the
// nearest caster and never in front of the sphere; x and y are scaled by 1 / r; depth runs from
// 0 at the camera to 1 at the sphere's far side; the translation is snapped so that the world
// origin lands on a whole texel.
CascadeMatrix StableCascadeMatrix(const Sphere& sphere, const Vec3& direction, const Aabb& casterBox,
                                  uint32_t slotSize);

// The light's axes: the rotation taking +z to the unit direction (the shortest arc; half a turn
// about x for -z).
void LightAxes(const Vec3& direction, Vec3& x, Vec3& y, Vec3& z);

// Perspective from the light's inverse transform: x by 1 / tan(first cone angle), y by
// 1 / tan(second), near n = max(the spot's near value, range / 2000), far f = the range, clip z =
// z f / (f - n) - n f / (f - n), w = z. False for a light that gives no projection (f <= n, a
// cone angle whose tangent is not above 0, non-finite numbers).
bool SpotShadowMatrix(const CSceneSpotProjector& light, Matrix4& out);

// Orthographic from the light's inverse transform: x by 1 / half width, y by 1 / half height,
// depth z / length. False for a box with a size that is not above 0 or not finite.
bool DirectionalShadowMatrix(const CSceneDirectionalLight& light, Matrix4& out);

// The shadow pass's object-to-clip matrix for a batch in transform space `space`: space 0 (object)
// the shadow matrix times the object's placement, space 1 (world) the shadow matrix, spaces 2 and
// 3 the identity; false for other spaces (nothing is set).
bool ShadowObjectToClip(uint32_t space, const Matrix3x4& objectToWorld, const Matrix4& shadowMatrix,
                        Matrix4& out);

// What ShadowDrawCallback is given as its data.
struct ShadowDrawContext {
  Matrix4 shadowMatrix;
  IBatchDrawBackend* backend = nullptr;  // null: the global constant is written directly
};

// The batch queue's transform callback of the shadow pass (`data` is a ShadowDrawContext): sets
// k_mObjectToClip to ShadowObjectToClip, through the back end when one is given.
void ShadowDrawCallback(uint32_t space, const CSceneObject* object, const Matrix3x4& objectToWorld,
                        const ScaledTransform* transform, void* data);

}  // namespace qv
