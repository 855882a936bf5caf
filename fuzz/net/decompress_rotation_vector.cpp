// DecompressRotation and DecompressVector on arbitrary wire bytes: every rotation is a finite
// unit quaternion and the marks of the short form are gone afterwards; every vector is finite (or
// rejected as zero), and a decoded vector survives another compression round within its
// quantisation error.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/net/compress/Compress.h"
#include "fuzz/common/FuzzCheck.h"

using namespace qv;

namespace {

using qv::fuzz::Check;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckRotation(const CCompress& compress, const uint8_t* data) {
  CompressedRotation bytes;
  std::memcpy(bytes.data(), data, bytes.size());
  const bool shortForm = IsShortRotation(bytes);
  Quaternion q;
  compress.DecompressRotation(bytes, q);
  Check(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  Check(std::fabs(length - 1.0f) < 1e-5f);
  if (shortForm) Check(bytes[0] >= 0 && bytes[1] >= 0);
}

void CheckVector(const CCompress& compress, const uint8_t* data) {
  CompressedVector in;
  std::memcpy(&in.major, data, 4);
  in.ratioA = static_cast<uint16_t>(data[4] | data[5] << 8);
  in.ratioB = static_cast<uint16_t>(data[6] | data[7] << 8);
  in.flags = data[8];
  Vec3 v{1, 1, 1};
  if (!compress.DecompressVector(v, in)) {
    Check(v == (Vec3{0, 0, 0}));
    return;
  }
  Check(Finite(v));
  CompressedVector again;
  compress.CompressVector(again, v);
  Vec3 w;
  Check(compress.DecompressVector(w, again));
  Check(Finite(w));
  // Each component comes back within a few ratio steps of the major (plus the spacing of
  // subnormal floats, where a tiny major loses precision).
  const float tolerance = std::fabs(in.major) * (3.0f / 262144.0f) + FLT_MIN;
  Check(std::fabs(w.x - v.x) <= tolerance && std::fabs(w.y - v.y) <= tolerance &&
        std::fabs(w.z - v.z) <= tolerance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CCompress compress;
  // The input is read as consecutive records: 6 rotation bytes, then 9 vector bytes, repeated.
  while (size >= 6) {
    CheckRotation(compress, data);
    data += 6;
    size -= 6;
    if (size < 9) break;
    CheckVector(compress, data);
    data += 9;
    size -= 9;
  }
  return 0;
}
