#include "engine/render/debug/DrawPrimQuad.h"

namespace qv {
namespace {

void SetVector(float (&out)[3], const Vec3& value) {
  out[0] = value.x;
  out[1] = value.y;
  out[2] = value.z;
}

// Corner k takes the far edge across (x) and down (y) when its bit is set: 0 (x, y), 1 (x + w, y),
// 2 (x + w, y + h), 3 (x, y + h).
constexpr bool kFarX[4] = {false, true, true, false};
constexpr bool kFarY[4] = {false, false, true, true};

}  // namespace

CDrawPrimQuad::CDrawPrimQuad() { SetVectors({0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}); }

void CDrawPrimQuad::SetPositions(float x, float y, float width, float height) {
  for (uint32_t k = 0; k < 4; ++k) {
    vertices_[k].x = kFarX[k] ? x + width : x;
    vertices_[k].y = kFarY[k] ? y + height : y;
    vertices_[k].z = 1.0f;
  }
}

void CDrawPrimQuad::SetTexCoords(float u, float v, float width, float height) {
  for (uint32_t k = 0; k < 4; ++k) {
    vertices_[k].u = kFarX[k] ? u + width : u;
    vertices_[k].v = kFarY[k] ? v + height : v;
  }
}

void CDrawPrimQuad::SetColor(uint32_t colour) {
  for (DrawPrimMaterialVertex& vertex : vertices_) vertex.colour = colour;
}

void CDrawPrimQuad::SetVectors(const Vec3& normal, const Vec3& tangent, const Vec3& binormal) {
  for (DrawPrimMaterialVertex& vertex : vertices_) {
    SetVector(vertex.normal, normal);
    SetVector(vertex.tangent, tangent);
    SetVector(vertex.binormal, binormal);
  }
}

}  // namespace qv
