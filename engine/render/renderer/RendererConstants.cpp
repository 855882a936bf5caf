// CRendererHandle: global shader constants (RendererHandle.h). A setter refuses a null constant or
// one of another type code; otherwise the value travels with a reference to the constant, and on
// the render thread the constant stores it, commits it and the reference goes.
#include <cstring>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/RendererPost.h"
#include "engine/render/shader/GlobalShaderConstant.h"

namespace qv {

namespace {

template <uint32_t kSize>
struct ConstantValue {
  unsigned char bytes[kSize];
};

template <uint32_t kSize>
void RunSetConstant(CGlobalShaderConstant* constant, ConstantValue<kSize> value) {
  std::memcpy(constant->GetValue(), value.bytes, kSize);
  constant->Commit(kSize);
  constant->Release();
}

// Posts the value's bytes to a constant of `typeCode`; false (nothing posted) otherwise.
template <uint32_t kSize>
bool PostConstant(CGlobalShaderConstant* constant, uint32_t typeCode, const void* value) {
  if (constant == nullptr || static_cast<uint32_t>(constant->GetType()) != typeCode) return false;
  if (constant->GetValueSize() < kSize) return false;
  ConstantValue<kSize> copy;
  std::memcpy(copy.bytes, value, kSize);
  constant->AddRef();
  PostToRenderer(&RunSetConstant<kSize>, constant, copy);
  return true;
}

}  // namespace

CGlobalShaderConstant* CRendererHandle::FindGlobalShaderConstant(const char* name, uint32_t typeCode) {
  return FindOrCreateGlobalShaderConstant(name, typeCode);
}

void CRendererHandle::ReleaseGlobalShaderConstant(CGlobalShaderConstant* constant) {
  if (constant == nullptr) return;
  PostToRenderer(+[](CGlobalShaderConstant* c) { c->Release(); }, constant);
}

bool CRendererHandle::SetShaderConstantFloat2(CGlobalShaderConstant* constant, const float* value) {
  if (value == nullptr) return false;
  return PostConstant<8>(constant, kParameterTypeFloat2, value);
}

bool CRendererHandle::SetShaderConstantFloat3(CGlobalShaderConstant* constant, const Vec3& value) {
  const float v[3] = {value.x, value.y, value.z};
  return PostConstant<12>(constant, kParameterTypeFloat3, v);
}

bool CRendererHandle::SetShaderConstantFloat4(CGlobalShaderConstant* constant, const Vec4& value) {
  const float v[4] = {value.x, value.y, value.z, value.w};
  return PostConstant<16>(constant, kParameterTypeFloat4, v);
}

bool CRendererHandle::SetShaderConstantFloat(CGlobalShaderConstant* constant, float value) {
  return PostConstant<4>(constant, kParameterTypeFloat, &value);
}

bool CRendererHandle::SetShaderConstantBool(CGlobalShaderConstant* constant, uint8_t value) {
  // Stored as a 32-bit word holding the byte.
  const uint32_t word = value;
  return PostConstant<4>(constant, kParameterTypeBool, &word);
}

bool CRendererHandle::SetShaderConstantInt(CGlobalShaderConstant* constant, int32_t value) {
  return PostConstant<4>(constant, kParameterTypeInt, &value);
}

bool CRendererHandle::SetShaderConstantFloat4x3(CGlobalShaderConstant* constant, const Matrix3x4& value) {
  static_assert(sizeof(Matrix3x4) == 48);
  return PostConstant<48>(constant, kParameterTypeFloat4x3, &value);
}

bool CRendererHandle::SetShaderConstantFloat4x4(CGlobalShaderConstant* constant, const Matrix4& value) {
  static_assert(sizeof(Matrix4) == 64);
  return PostConstant<64>(constant, kParameterTypeFloat4x4, &value);
}

}  // namespace qv
