// Global shader constants: named, typed values that every compiled effect may declare and that
// the renderer sets once for all of them (view matrices, frame textures, shadow and light
// parameters, fog, tone mapping, the user-interface transform). A constant holds its value and
// knows whether the active effect uses it: a commit then pushes the value into that effect at
// once, or leaves it pending until an effect that uses it begins and binds it.
//
// Who calls it, on which thread
// - The registry (Find, Create, FindOrCreate, Visit, and the link and unlink of construction and
//   destruction) takes one lock: constants are found and made from any thread (the renderer
//   interface for the game module, effects as they load). The registry is a function-local
//   static that is never destroyed, so constants built by start-up initialisers (the static set,
//   StaticShaderConstants.h) and unlinked by exit handlers always meet a built registry.
// - Values, handle indices and pending sizes change on the render thread only: the setters,
//   Commit, and the two binding steps the active effect runs (BindForEffect, UnbindFromEffect).
// - AddRef and Release are interlocked, any thread. The last Release of a constant made at run
//   time deletes it, which unlinks it: a later find of its name fails. Static constants live from
//   start-up to exit whatever their count.
//
// Values: type codes and sizes are those of the parameter keys, except that a texture constant
// holds a device texture pointer and so takes sizeof(void*) bytes. Every push copies at most the
// value size; the pending size only says whether a bound effect still lacks the value (it is
// 0xFFFF once an effect has unbound the constant).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/render/params/ParameterKey.h"

namespace qv {

// The parameter type codes that a constant may have. Sizes follow the parameter types except for
// textures: a constant holds the device texture pointer itself, a parameter a counted value.
enum class GlobalConstantType : uint8_t {
  kTexture = kParameterTypeTexture,
  kFloat3 = kParameterTypeFloat3,
  kFloat4 = kParameterTypeFloat4,
  kInt = kParameterTypeInt,
  kFloat = kParameterTypeFloat,
  kBool = kParameterTypeBool,
  kFloat4x4 = kParameterTypeFloat4x4,
  kFloat4x3 = kParameterTypeFloat4x3,
  kFloat2 = kParameterTypeFloat2,
};

// Bytes of one value of the type code; 0 for codes no constant may have.
constexpr uint32_t GlobalConstantValueSize(uint32_t typeCode) {
  if (typeCode == kParameterTypeTexture) return sizeof(void*);
  return GetParameterValueSize(typeCode);
}
constexpr uint32_t GlobalConstantValueSize(GlobalConstantType type) {
  return GlobalConstantValueSize(static_cast<uint32_t>(type));
}

// The handle index of a constant that the active effect does not use.
inline constexpr uint16_t kGlobalConstantUnbound = 0xFFFF;

class CGlobalShaderConstant {
 public:
  // value: valueSize bytes that outlive the constant (the typed forms below hold them inline).
  // A static constant keeps `name` (a literal); any other copies it. Links the constant at the
  // head of the registry, with the whole value pending for the first effect that binds it. A
  // run-time constant whose name cannot be copied stays out of the registry (IsRegistered false).
  CGlobalShaderConstant(const char* name, GlobalConstantType type, uint32_t valueSize, void* value,
                        bool isStatic);
  // Unlinks the constant.
  virtual ~CGlobalShaderConstant();
  CGlobalShaderConstant(const CGlobalShaderConstant&) = delete;
  CGlobalShaderConstant& operator=(const CGlobalShaderConstant&) = delete;

  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  // At the last reference a run-time constant deletes itself; a static one never does.
  void Release();

  // After the value was written: pushes size bytes (at most the value size) into the active
  // effect when it uses the constant, else leaves them pending.
  void Commit(uint32_t size);
  // Writes a float2 constant's value and commits it; false (nothing written) for other types.
  bool SetFloat2(float x, float y);

  // The active effect's steps: at technique begin it makes bindingIndex (not 0xFFFF) the handle
  // index and receives the whole value; at its end the constant is unbound again.
  bool BindForEffect(uint16_t bindingIndex);
  void UnbindFromEffect();

  const char* GetName() const { return name_; }
  uint32_t GetNameHash() const { return nameHash_; }
  GlobalConstantType GetType() const { return type_; }
  bool IsStatic() const { return static_; }
  uint32_t GetValueSize() const { return valueSize_; }
  void* GetValue() { return value_; }
  const void* GetValue() const { return value_; }
  uint16_t GetHandleIndex() const { return handleIndex_; }
  uint16_t GetPendingSize() const { return pendingSize_; }
  bool IsRegistered() const { return name_ != nullptr; }

 private:
  friend struct GlobalConstantRegistryAccess;

  uint16_t handleIndex_ = kGlobalConstantUnbound;
  uint16_t pendingSize_;
  uint32_t valueSize_;
  void* value_;
  const char* name_;
  uint32_t nameHash_;
  std::atomic<int32_t> refCount_{1};
  bool static_;
  uint8_t reserved_ = 0;
  GlobalConstantType type_;
  CGlobalShaderConstant* next_ = nullptr;
  CGlobalShaderConstant* prev_ = nullptr;
};

// A constant holding Count values of its type inline.
template <GlobalConstantType Type, uint32_t Count = 1>
class CGlobalShaderConstantOf final : public CGlobalShaderConstant {
 public:
  static constexpr uint32_t kValueSize = GlobalConstantValueSize(Type) * Count;
  static_assert(kValueSize > 0 && kValueSize < kGlobalConstantUnbound);

  explicit CGlobalShaderConstantOf(const char* name, bool isStatic = false)
      : CGlobalShaderConstant(name, Type, kValueSize, storage_, isStatic) {}

 private:
  alignas(16) unsigned char storage_[kValueSize] = {};
};

// The typed constants made at run time: one value each.
using CGlobalTextureConstant = CGlobalShaderConstantOf<GlobalConstantType::kTexture>;
using CGlobalFloat3Constant = CGlobalShaderConstantOf<GlobalConstantType::kFloat3>;
using CGlobalFloat4Constant = CGlobalShaderConstantOf<GlobalConstantType::kFloat4>;
using CGlobalIntConstant = CGlobalShaderConstantOf<GlobalConstantType::kInt>;
using CGlobalFloatConstant = CGlobalShaderConstantOf<GlobalConstantType::kFloat>;
using CGlobalBoolConstant = CGlobalShaderConstantOf<GlobalConstantType::kBool>;
using CGlobalFloat4x4Constant = CGlobalShaderConstantOf<GlobalConstantType::kFloat4x4>;
using CGlobalFloat4x3Constant = CGlobalShaderConstantOf<GlobalConstantType::kFloat4x3>;
using CGlobalFloat2Constant = CGlobalShaderConstantOf<GlobalConstantType::kFloat2>;

// The newest constant with this type code and the name's hash; no reference is added. Null when
// none matches (and for a null name).
CGlobalShaderConstant* FindGlobalShaderConstant(uint32_t typeCode, const char* name);
// A new run-time constant (reference count 1); null for a type code without a value size, a null
// name, or when memory runs out.
CGlobalShaderConstant* CreateGlobalShaderConstant(uint32_t typeCode, const char* name);
// The live constant of that name and type with one more reference, else a new one; both under
// one hold of the registry lock, so two threads asking for one name get one constant. A constant
// whose last reference is going is passed over. Null as for CreateGlobalShaderConstant.
CGlobalShaderConstant* FindOrCreateGlobalShaderConstant(const char* name, uint32_t typeCode);
// Visits every registered constant, newest first, under the registry lock.
void VisitGlobalShaderConstants(const std::function<void(const CGlobalShaderConstant&)>& visit);

}  // namespace qv
