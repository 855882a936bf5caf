// Translucent lighting: translucent geometry is drawn forward, after the deferred lighting, so it
// cannot read the G-buffer's light. Every translucent object instead gets a light colour and a
// six-colour light cube, and an object with a fade band fades out by alpha towards the end of it.
//
// - TranslucentLightContext is built at the start of each translucent list from the scene
//   parameters: the translucent light colour, the six cube colours (+x, -x, +y, -y, +z, -z, each the
//   light colour times that face's scale), the eye, and two flags that track what the constants
//   hold now: `white` while the light cube constant is plain white, `fade` while the object colour
//   constant carries a fade the batch queue does not know of.
// - The light cube is written only on a change between white and the context's colours: a reset to
//   white while white writes nothing, and so does setting the colours while they are set. Each
//   write commits all six float4 (96 bytes).
// - TranslucentObjectCallback is the batch queue's per-object callback for the translucent passes:
//   lit objects (flag bit 1) get their colour times the light colour and the cube; others their
//   own colour and a white cube. An object with a fade band (flag bit 2) farther than its fade
//   start from the eye (measured to the nearest point of its bounds) gets alpha x (1 - l), with
//   l = (distance - fade start) x its inverse fade length, the factor held to 0..1: full alpha at
//   the fade start, 0 at the fade end.
// - The constants go through ITranslucentConstants: the engine's writes the global shader
//   constants k_vObjectColor, k_vObjectLightColor and k_vTranslucentLightCube; tests record.
//
// Threads: render thread only; a context lives for one list.
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

class CSceneObject;

inline constexpr uint32_t kTranslucentCubeFaces = 6;

class ITranslucentConstants {
 public:
  virtual void SetObjectColor(const Vec4& colour) = 0;       // k_vObjectColor
  virtual void SetObjectLightColor(const Vec4& colour) = 0;  // k_vObjectLightColor
  // k_vTranslucentLightCube: six float4 in face order, 96 bytes committed.
  virtual void SetLightCube(const Vec4 (&faces)[kTranslucentCubeFaces]) = 0;

 protected:
  ~ITranslucentConstants() = default;
};

// The global shader constants of the render thread.
ITranslucentConstants& GetEngineTranslucentConstants();

struct TranslucentLightContext {
  Vec3 lightColour{1.0f, 1.0f, 1.0f};
  Vec4 cube[kTranslucentCubeFaces];  // w 1
  bool white = false;                // the light cube constant holds plain white
  Vec3 eye;
  bool fade = false;  // the object colour constant carries a fade
};

// `faceScales`: the scene parameters' two vectors of face scales, the first for +x, +y, +z and the
// second for -x, -y, -z. Both flags start clear: nothing is known of the constants yet.
TranslucentLightContext BuildTranslucentLightContext(const Vec3& lightColour, const Vec3 (&faceScales)[2],
                                                     const Vec3& eye);

// (1, 1, 1, 1) in all six faces unless already white; sets the white flag.
void ResetLightCubeToWhite(TranslucentLightContext& context, ITranslucentConstants& constants);
// The context's six colours when the cube is white; clears the white flag.
void SetLightCubeFromContext(TranslucentLightContext& context, ITranslucentConstants& constants);

// What the callback reads of an object.
struct TranslucentObjectTraits {
  uint32_t colour = 0xFFFFFFFFu;  // blue, green, red, alpha from low to high byte
  uint16_t flags = 0;             // scene-object flag word (lit bit 1, fade band bit 2, bounds bits 5-6)
  const float* bounds = nullptr;  // sphere (centre, radius) or box (min, 0, max, 0)
  Vec3 position;                  // used when the object has neither bounds kind
  float fadeStartSquared = 0.0f;
  float fadeStart = 0.0f;
  float fadeInverse = 0.0f;  // 1 / (fade end - fade start)
};
TranslucentObjectTraits DescribeTranslucentObject(const CSceneObject& object);

// The point of the object's bounds nearest to the eye: a sphere's centre, or the eye held inside a
// box.
Vec3 NearestBoundsPoint(const TranslucentObjectTraits& object, const Vec3& eye);

// The alpha factor of an object with a fade band seen from `eye`: 1 up to the fade start, falling
// linearly to 0 at the fade end (held to 0..1; a non-finite result counts as faded out).
float TranslucentFadeFactor(const TranslucentObjectTraits& object, const Vec3& eye);

// The callback's work for one object (null: none, which puts the constants back to plain light).
void ApplyTranslucentObject(const TranslucentObjectTraits* object, TranslucentLightContext& context,
                            ITranslucentConstants& constants);

// What a translucent pass hands the batch queue as callback data.
struct TranslucentCallbackData {
  TranslucentLightContext* context = nullptr;
  ITranslucentConstants* constants = nullptr;
};

// The batch queue's per-object callback (BatchTransformCallback); `data` is a
// TranslucentCallbackData.
void TranslucentObjectCallback(uint32_t space, const CSceneObject* object, const Matrix3x4& objectToWorld,
                               const ScaledTransform* transform, void* data);

}  // namespace qv
