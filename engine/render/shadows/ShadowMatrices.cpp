/*
 * Builds the world-to-shadow-map matrices of cascades, spots and box lights, and combines them
 * with an object's placement at draw time. A finished matrix reaches the draws in a
 * ShadowDrawContext, which must stay alive while they run because the callback reads it through
 * its data pointer. The spot and box builders start from the light's inverse placement and write
 * their output only on success; the cascade builder derives its axes from the light direction and
 * answers by value.
 */
#include "engine/render/shadows/ShadowMatrices.h"

#include <algorithm>
#include <cmath>

#include "engine/render/batch/BatchDrawBackend.h"
#include "engine/render/culling/MatrixHelpers.h"
#include "engine/render/culling/VectorOps.h"
#include "engine/render/drawprim/DrawPrimConstants.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/shadows/ShadowConstants.h"

namespace qv {

namespace {

void SetRow(Matrix4& m, int row, const Vec3& axis, float scale, float translation) {
  m.m[row][0] = axis.x * scale;
  m.m[row][1] = axis.y * scale;
  m.m[row][2] = axis.z * scale;
  m.m[row][3] = translation;
}

// Rejects the infinite box that stands for no casters, as well as an inverted one, so neither can
// drag the cascade's camera away.
bool BoxUsable(const Aabb& box) {
  const float v[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
  for (float f : v) {
    if (!std::isfinite(f)) return false;
  }
  return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}

// The light's inverse placement as a 3 x 4 (world to light space, the scale divided out).
Matrix3x4 InversePlacement(const CSceneObject& light) {
  ScaledTransform inverse = light.GetTransform();
  inverse.Invert();
  return ScaledTransformToMatrix3x4(inverse);
}

Matrix4 Widen(const Matrix3x4& m) {
  Matrix4 out;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) out.m[row][column] = m.m[row][column];
  }
  return out;
}

bool AllFinite(const Matrix4& m) {
  for (const auto& row : m.m) {
    for (float v : row) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

}  // namespace

void LightAxes(const Vec3& direction, Vec3& x, Vec3& y, Vec3& z) {
  const Vec3 from{0.0f, 0.0f, 1.0f};
  const float c = Dot(from, direction);
  Quaternion q;
  // Near the opposite direction both the cross product and 1 + c approach zero and the division
  // below would break down, so half a turn about x is used.
  if (c < -0.999999f) {
    q = {1.0f, 0.0f, 0.0f, 0.0f};
  } else {
    // The cross product with 1 + c as w is the half-angle rotation before normalising: direction
    // (1, 0, 0) gives axis (0, 1, 0) and w = 1, a quarter turn about y.
    const Vec3 axis = Cross(from, direction);
    const float w = 1.0f + c;
    const float length = std::sqrt(Dot(axis, axis) + w * w);
    q = {axis.x / length, axis.y / length, axis.z / length, w / length};
  }
  x = q.GetAxisX();
  y = q.GetAxisY();
  z = q.GetForward();
}

CascadeMatrix StableCascadeMatrix(const Sphere& sphere, const Vec3& direction, const Aabb& casterBox,
                                  uint32_t slotSize) {
  Vec3 x;
  Vec3 y;
  Vec3 z;
  LightAxes(direction, x, y, z);
  const Vec3& c = sphere.centre;
  const float r = sphere.radius;
  // The nearest caster depth relative to the centre, never in front of the sphere's near side.
  float nearest = -r;
  if (BoxUsable(casterBox)) {
    for (uint32_t k = 0; k < 8; ++k) {
      const Vec3 corner{(k & 1) ? casterBox.max.x : casterBox.min.x,
                        (k & 2) ? casterBox.max.y : casterBox.min.y,
                        (k & 4) ? casterBox.max.z : casterBox.min.z};
      nearest = std::min(nearest, Dot(z, corner - c));
    }
  }
  const Vec3 camera = c + nearest * z;
  // Depth spans from the pulled-back camera to the sphere's far side. With radius 10 and a caster
  // 50 in front of the centre, nearest is -50 and the scale 1 / 60; with no casters it is 1 / 20.
  const float depthScale = 1.0f / (r - nearest);
  const float inverseRadius = 1.0f / r;

  CascadeMatrix out;
  SetRow(out.matrix, 0, x, inverseRadius, -Dot(x, camera) * inverseRadius);
  SetRow(out.matrix, 1, y, inverseRadius, -Dot(y, camera) * inverseRadius);
  SetRow(out.matrix, 2, z, depthScale, -Dot(z, camera) * depthScale);
  // Snap: the world origin projects to the translation; move it onto the nearest whole texel.
  const float halfSize = static_cast<float>(slotSize) * 0.5f;
  if (halfSize > 0.0f) {
    // Only x and y snap, as depth has no texels. At 1024 texels halfSize is 512, so a translation
    // of 0.3 is 153.6 texels and moves to 154 / 512.
    for (int row = 0; row < 2; ++row) {
      const float texels = out.matrix.m[row][3] * halfSize;
      out.matrix.m[row][3] += (std::round(texels) - texels) / halfSize;
    }
  }
  out.scale = {inverseRadius, inverseRadius, depthScale};
  return out;
}

bool SpotShadowMatrix(const CSceneSpotProjector& light, Matrix4& out) {
  const float f = light.GetRange();
  const float n = std::max(light.GetNearDistance(), f / kSpotShadowNearDivisor);
  const float tx = std::tan(light.GetConeAngles()[0]);
  const float ty = std::tan(light.GetConeAngles()[1]);
  // The range must exceed n because depth divides by their difference; the negated forms also
  // refuse NaN.
  if (!(f > n) || !(tx > 0.0f) || !(ty > 0.0f)) return false;
  const Matrix3x4 inverse = InversePlacement(light);
  const float depth = f / (f - n);
  Matrix4 m;
  for (int column = 0; column < 4; ++column) {
    m.m[0][column] = inverse.m[0][column] / tx;
    m.m[1][column] = inverse.m[1][column] / ty;
    m.m[2][column] = inverse.m[2][column] * depth;
    m.m[3][column] = inverse.m[2][column];
  }
  // Clip z becomes depth * (z - n): with n = 1 and f = 100, z = 1 gives 0 and z = 100 gives 100,
  // which the divide by w = 100 brings to 1.
  m.m[2][3] -= n * depth;
  if (!AllFinite(m)) return false;
  out = m;
  return true;
}

bool DirectionalShadowMatrix(const CSceneDirectionalLight& light, Matrix4& out) {
  const Vec3& size = light.GetBoxSize();
  // A size of zero would divide by zero below; on any refusal out keeps its old value.
  if (!(size.x > 0.0f) || !(size.y > 0.0f) || !(size.z > 0.0f)) return false;
  const Matrix3x4 inverse = InversePlacement(light);
  const float scale[3] = {1.0f / size.x, 1.0f / size.y, 1.0f / size.z};
  Matrix4 m;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) m.m[row][column] = inverse.m[row][column] * scale[row];
  }
  if (!AllFinite(m)) return false;
  out = m;
  return true;
}

bool ShadowObjectToClip(uint32_t space, const Matrix3x4& objectToWorld, const Matrix4& shadowMatrix,
                        Matrix4& out) {
  switch (space) {
    case 0:
      // The placement is the right-hand factor so that it acts first on column vectors.
      out = Matrix4Multiply(shadowMatrix, Widen(objectToWorld));
      return true;
    case 1:
      out = shadowMatrix;
      return true;
    case 2:
    case 3:
      out = Matrix4Identity();
      return true;
    default:
      return false;
  }
}

void ShadowDrawCallback(uint32_t space, const CSceneObject* /*object*/, const Matrix3x4& objectToWorld,
                        const ScaledTransform* /*transform*/, void* data) {
  const auto* context = static_cast<const ShadowDrawContext*>(data);
  if (context == nullptr) return;
  Matrix4 toClip;
  // An unknown space leaves the constant as it was.
  if (!ShadowObjectToClip(space, objectToWorld, context->shadowMatrix, toClip)) return;
  if (context->backend != nullptr) {
    context->backend->SetConstant(BatchConstant::kObjectToClip, &toClip.m[0][0], 16);
  } else {
    WriteGlobalConstant(shader_constants::k_mObjectToClip, toClip);
  }
}

}  // namespace qv
