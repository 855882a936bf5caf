// CCompress: the stateless ICompress registered as "ICompress.Default".
#pragma once

#include "engine/net/compress/ICompress.h"

namespace qv {

class CCompress final : public ICompress {
 public:
  const char* GetClassName() const override { return "CCompress"; }
  void CompressVector(CompressedVector& out, const Vec3& v) const override;
  bool DecompressVector(Vec3& out, const CompressedVector& in) const override;
  void CompressRotation(const Quaternion& rotation, CompressedRotation& bytes) const override;
  // Decode a received record once: the marks are removed in place, so a short form whose byte 0
  // arrived as -64 holds 64 afterwards, and a second call would take it for a long form and read
  // bytes 3-5.
  void DecompressRotation(CompressedRotation& bytes, Quaternion& out) const override;
  // A destination of this size lets CompressData write straight into it, without a temporary
  // buffer.
  size_t GetMaxCompressedSize(size_t size) const override;
  bool CompressData(const void* source, size_t sourceSize, void* destination, size_t capacity,
                    size_t& outSize) const override;
  bool DecompressData(const void* source, size_t sourceSize, void* destination, size_t capacity,
                      size_t& outSize) const override;
};

}  // namespace qv
