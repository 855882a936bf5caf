/*
 * Works out the light, cube and fade constants for each translucent object and writes them through
 * ITranslucentConstants. The batch queue calls TranslucentObjectCallback, which copies the
 * object's traits and passes them to ApplyTranslucentObject along with the list's context. The
 * context's white and fade flags carry over from one object to the next and decide which writes
 * can be skipped. They are right only while the cube and faded object colours are written through
 * these functions, and calls must follow draw order.
 */
#include "engine/render/translucent/TranslucentLighting.h"

#include <algorithm>
#include <cmath>

#include "engine/render/drawprim/DrawPrimConstants.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/shader/StaticShaderConstants.h"

namespace qv {

namespace {

namespace sc = shader_constants;

class CEngineTranslucentConstants final : public ITranslucentConstants {
 public:
  void SetObjectColor(const Vec4& colour) override { WriteGlobalConstant(sc::k_vObjectColor, colour); }
  void SetObjectLightColor(const Vec4& colour) override {
    WriteGlobalConstant(sc::k_vObjectLightColor, colour);
  }
  void SetLightCube(const Vec4 (&faces)[kTranslucentCubeFaces]) override {
    // The parameter is a reference to an array, so sizeof sees 6 x 16 bytes rather than the size
    // of a pointer.
    static_assert(sizeof(faces) == 96, "the whole cube is committed");
    WriteGlobalConstant(sc::k_vTranslucentLightCube, faces);
  }
};

// Red, green, blue, alpha of a colour word (blue in the low byte), each / 255.
Vec4 ColourToFloats(uint32_t colour) {
  // For example 0x80FF4000 gives red 1, green 64 / 255 = 0.251, blue 0 and alpha 128 / 255 =
  // 0.502.
  return {static_cast<float>((colour >> 16) & 0xFFu) / 255.0f,
          static_cast<float>((colour >> 8) & 0xFFu) / 255.0f, static_cast<float>(colour & 0xFFu) / 255.0f,
          static_cast<float>(colour >> 24) / 255.0f};
}

}  // namespace

ITranslucentConstants& GetEngineTranslucentConstants() {
  static CEngineTranslucentConstants constants;
  return constants;
}

TranslucentLightContext BuildTranslucentLightContext(const Vec3& lightColour, const Vec3 (&faceScales)[2],
                                                     const Vec3& eye) {
  TranslucentLightContext context;
  context.lightColour = lightColour;
  context.eye = eye;
  // Interleaves the two vectors into face order: face 3 is -y and takes faceScales[1].y, so a red
  // light of 0.5 with a scale of 0.4 there gives 0.2.
  const float scales[kTranslucentCubeFaces] = {faceScales[0].x, faceScales[1].x, faceScales[0].y,
                                               faceScales[1].y, faceScales[0].z, faceScales[1].z};
  for (uint32_t face = 0; face < kTranslucentCubeFaces; ++face) {
    const float s = scales[face];
    context.cube[face] = {lightColour.x * s, lightColour.y * s, lightColour.z * s, 1.0f};
  }
  return context;
}

void ResetLightCubeToWhite(TranslucentLightContext& context, ITranslucentConstants& constants) {
  if (context.white) return;
  Vec4 white[kTranslucentCubeFaces];
  std::fill(std::begin(white), std::end(white), Vec4{1.0f, 1.0f, 1.0f, 1.0f});
  constants.SetLightCube(white);
  context.white = true;
}

// Together with the reset this writes only on changes: after a reset, the objects lit, lit, unlit,
// lit cause the writes cube, none, white, cube.
void SetLightCubeFromContext(TranslucentLightContext& context, ITranslucentConstants& constants) {
  if (!context.white) return;
  constants.SetLightCube(context.cube);
  context.white = false;
}

TranslucentObjectTraits DescribeTranslucentObject(const CSceneObject& object) {
  TranslucentObjectTraits traits;
  traits.colour = object.GetColour();
  traits.flags = object.GetFlags();
  traits.bounds = object.GetBounds();
  traits.position = object.GetTransform().position;
  // Element 1 is already squared, for the cheap test in TranslucentFadeFactor; element 0 is not
  // read.
  const float* range = object.GetDistanceRange();
  traits.fadeStartSquared = range[1];
  traits.fadeStart = range[2];
  traits.fadeInverse = range[3];
  return traits;
}

Vec3 NearestBoundsPoint(const TranslucentObjectTraits& object, const Vec3& eye) {
  const float* b = object.bounds;
  if (b != nullptr && (object.flags & kSceneObjectSphereBounds) != 0) return {b[0], b[1], b[2]};
  if (b != nullptr && (object.flags & kSceneObjectBoxBounds) != 0) {
    // The inner max keeps the upper limit from falling below the lower one, for which std::clamp
    // is undefined: a minimum of 5 with a maximum of 3 holds the eye to 5. An eye inside the box
    // comes back unchanged, at distance 0.
    return {std::clamp(eye.x, b[0], std::max(b[0], b[4])), std::clamp(eye.y, b[1], std::max(b[1], b[5])),
            std::clamp(eye.z, b[2], std::max(b[2], b[6]))};
  }
  return object.position;
}

float TranslucentFadeFactor(const TranslucentObjectTraits& object, const Vec3& eye) {
  if ((object.flags & kSceneObjectFadeBand) == 0) return 1.0f;
  const float squared = (NearestBoundsPoint(object, eye) - eye).LengthSquared();
  // Comparing squares spares near objects the square root. The negated form also sends a NaN
  // distance to full alpha.
  if (!(squared > object.fadeStartSquared)) return 1.0f;
  // With a fade from 10 to 20 the inverse is 0.1: distance 15 gives l = 0.5 and factor 0.5, while
  // distance 25 gives -0.5, held to 0.
  const float l = (std::sqrt(squared) - object.fadeStart) * object.fadeInverse;
  const float factor = 1.0f - l;
  // Must precede the clamp, which would let a NaN through and turn positive infinity into 1.
  if (!std::isfinite(factor)) return 0.0f;
  return std::clamp(factor, 0.0f, 1.0f);
}

void ApplyTranslucentObject(const TranslucentObjectTraits* object, TranslucentLightContext& context,
                            ITranslucentConstants& constants) {
  const Vec3& light = context.lightColour;
  if (object == nullptr) {
    if (context.fade) {
      constants.SetObjectColor({1.0f, 1.0f, 1.0f, 1.0f});
      context.fade = false;
    }
    constants.SetObjectLightColor({light.x, light.y, light.z, 1.0f});
    ResetLightCubeToWhite(context, constants);
    return;
  }
  Vec4 colour = ColourToFloats(object->colour);
  // Copied before any fade, so the factor has to be applied to both alphas below.
  Vec4 lightColour = colour;
  if ((object->flags & kSceneObjectLit) != 0) {
    lightColour = {colour.x * light.x, colour.y * light.y, colour.z * light.z, colour.w};
    SetLightCubeFromContext(context, constants);
  } else {
    ResetLightCubeToWhite(context, constants);
  }
  // The queue set k_vObjectColor from the colour word and skips it while the word stays the same:
  // a fade written over it by the last object must be undone here.
  if (context.fade) {
    constants.SetObjectColor(colour);
    context.fade = false;
  }
  if ((object->flags & kSceneObjectFadeBand) != 0) {
    const float factor = TranslucentFadeFactor(*object, context.eye);
    // At factor 1 the object colour is left as the queue set it, and the fade flag stays clear.
    if (factor < 1.0f) {
      colour.w *= factor;
      lightColour.w *= factor;
      constants.SetObjectColor(colour);
      context.fade = true;
    }
  }
  // Written last, once the fade has settled its alpha, and for each object, since no flag tracks
  // this constant.
  constants.SetObjectLightColor(lightColour);
}

void TranslucentObjectCallback(uint32_t /*space*/, const CSceneObject* object,
                               const Matrix3x4& /*objectToWorld*/, const ScaledTransform* /*transform*/,
                               void* data) {
  auto* callback = static_cast<TranslucentCallbackData*>(data);
  if (callback == nullptr || callback->context == nullptr || callback->constants == nullptr) return;
  if (object == nullptr) {
    ApplyTranslucentObject(nullptr, *callback->context, *callback->constants);
    return;
  }
  const TranslucentObjectTraits traits = DescribeTranslucentObject(*object);
  ApplyTranslucentObject(&traits, *callback->context, *callback->constants);
}

}  // namespace qv
