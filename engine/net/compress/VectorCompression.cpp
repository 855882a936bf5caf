#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/net/compress/CCompress.h"

namespace qv {
namespace {

// Ratios are scaled by 2^18 - 1 when compressed and divided by 2^18 when decompressed.
constexpr float kRatioScale = 262143.0f;
constexpr float kRatioDivisor = 262144.0f;

// Converting NaN or infinity to an integer is undefined, so such components are replaced first.
float SanitiseComponent(float v) {
  if (std::isnan(v)) return 0.0f;
  if (std::isinf(v)) return v < 0.0f ? -FLT_MAX : FLT_MAX;
  return v;
}

// |component| / |major| lies in [0, 1], so the product fits 18 bits.
uint32_t Ratio(float component, float major) {
  return static_cast<uint32_t>(std::fabs(component) / std::fabs(major) * kRatioScale);
}

}  // namespace

void CCompress::CompressVector(CompressedVector& out, const Vec3& v) const {
  const float c[3] = {SanitiseComponent(v.x), SanitiseComponent(v.y), SanitiseComponent(v.z)};
  int axis = 0;
  float major = c[0];
  if (std::fabs(c[1]) > std::fabs(major)) {
    axis = 1;
    major = c[1];
  }
  if (std::fabs(c[2]) > std::fabs(major)) {
    axis = 2;
    major = c[2];
  }
  // With major x, A is y and B is z; with major y, A is x and B is z; with major z, A is x, B is y.
  const float a = axis == 0 ? c[1] : c[0];
  const float b = axis == 2 ? c[1] : c[2];

  out.major = major;
  out.flags = static_cast<uint8_t>(axis << kVectorAxisShift);
  if (std::fabs(major) == 0.0f) {
    out.ratioA = 0;
    out.ratioB = 0;
    return;
  }
  const uint32_t ratioA = Ratio(a, major);
  const uint32_t ratioB = Ratio(b, major);
  const bool majorNegative = major < 0.0f;
  out.ratioA = static_cast<uint16_t>(ratioA & 0xffff);
  out.ratioB = static_cast<uint16_t>(ratioB & 0xffff);
  uint32_t flags = out.flags;
  flags |= (ratioB >> 16) & kVectorRatioBHighMask;
  if ((b < 0.0f) != majorNegative) flags |= kVectorSignB;
  flags |= ((ratioA >> 16) & 3u) << kVectorRatioAHighShift;
  if ((a < 0.0f) != majorNegative) flags |= kVectorSignA;
  out.flags = static_cast<uint8_t>(flags);
}

bool CCompress::DecompressVector(Vec3& out, const CompressedVector& in) const {
  const int axis = in.flags >> kVectorAxisShift;
  if (!std::isfinite(in.major) || axis > 2) {
    out = Vec3{};
    return false;
  }
  const uint32_t ratioA = in.ratioA | (((in.flags >> kVectorRatioAHighShift) & 3u) << 16);
  const uint32_t ratioB = in.ratioB | ((in.flags & kVectorRatioBHighMask) << 16);
  float a = in.major * (static_cast<float>(ratioA) / kRatioDivisor);
  float b = in.major * (static_cast<float>(ratioB) / kRatioDivisor);
  if ((in.flags & kVectorSignA) != 0) a = -a;
  if ((in.flags & kVectorSignB) != 0) b = -b;
  switch (axis) {
    case 0:
      out = {in.major, a, b};
      break;
    case 1:
      out = {a, in.major, b};
      break;
    default:
      out = {a, b, in.major};
      break;
  }
  return true;
}

}  // namespace qv
