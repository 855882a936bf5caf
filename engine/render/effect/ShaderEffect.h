// Shader effects: the engine's side of a compiled effect. An ".fxo" file is a small container
// (magic "SRHR", version 3 or 4, a 16-byte header block, annotations) around the effect kit's
// payload (kits/effect/EffectPayload.h). At load the effect's techniques get keys from the tokens
// of their names (pass group, vertex kind, mesh type) and are sorted for binary search; its
// parameters split into global-constant bindings (parameters named as a CGlobalShaderConstant,
// with the OR of the keys of the techniques that use them) and material parameters (annotated
// "InstanceParam", filled from parameter blocks by the material binding) with a usage table per
// (vertex kind, pass group, mesh type).
//
// Contract
// - Container layout (little-endian): "SRHR"; u32 version (3 or 4); u16 annotation count N;
//   16 header bytes (bytes 10-17 go to the even positions 0, 2, ..., 14 of the kept block, bytes
//   18-25 to the odd positions); N annotations {u16 L, L name bytes (first 63 kept), u8 type,
//   u16 V, V value bytes (first 127 kept)}; version 4: u32 S, then S payload bytes; version 3:
//   the rest is the payload. Every length is checked against the buffer; a damaged container is
//   refused. Annotations by name, ignoring case: "k_nSolidSortIndex" (integer, base 0, clamped
//   to 0..9; no value: 0; no annotation: 4), "k_sEventTracker" (ignored), "k_bUnsupportedShader"
//   ("true", ignoring case: unsupported).
// - One effect is active at a time (Begin to End). While active it is the global constants'
//   target (GlobalConstantTarget.h): constants it bound push their committed values into it.
// - Texture values that carry the renderer's sRGB private mark (RendererPrivateData.h) are
//   listed at SetGlobalValue / SetMaterialValue (the first 8 since Begin); CommitChanges turns
//   sRGB reads on for their sampler units in the current pass, EndPass turns them off.
// - The "fxo" factory (the render-service seam's CreateEffect and DestroyEffect) binds the materials
//   that name a loaded effect (CMaterialRegistry::BindEffect) and unbinds them before the effect
//   is destroyed (CMaterialRegistry::UnbindEffect), so that this library does not depend on the
//   materials that depend on it.
//
// Threads: render thread only (creation and destruction: whichever thread finalises "fxo"
// resources, which is the render thread while it runs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kits/effect/Effect.h"

namespace qv {

// Pass groups as draws name them (TechniqueKey's second argument).
inline constexpr uint32_t kPassGroupTranslucent = 0;
inline constexpr uint32_t kPassGroupDepth = 1;
inline constexpr uint32_t kPassGroupShadowMap = 2;
inline constexpr uint32_t kPassGroupFullDeferred = 3;
inline constexpr uint32_t kPassGroupShadowMapDebug = 4;
inline constexpr uint32_t kPassGroupCount = 5;
// Vertex kinds: 0 rigid, 1 skeletal.
inline constexpr uint32_t kVertexKindCount = 2;
inline constexpr uint32_t kMeshTypeCount = 8;

inline constexpr uint16_t kNoEffectParameter = 0xFFFF;

// The key a draw asks for: vertex kind 0 -> 0x100, 1 -> 0x200; pass group 0 -> 0x20000,
// 1 -> 0x40000, 2 -> 0x30000, 3 -> 0x10000, 4 -> 0x50000; plus the mesh type when it is 0-7.
uint32_t TechniqueKey(uint32_t vertexKind, uint32_t passGroup, uint32_t meshType);
// The key of a technique name; false for a name that does not parse.
bool TechniqueKeyFromName(const char* name, uint32_t* key);
// The engine parameter type (1 texture, 2 float3, 3 float4, 4 int, 5 float, 6 bool, 9 float4x4,
// 10 float4x3, 11 float2) of an effect parameter; 0 when it is none of them.
uint32_t GetEngineParameterType(const effectkit::ParameterDesc& desc);

class CGlobalShaderConstant;

class CShaderEffect {
 public:
  struct TechniqueEntry {
    uint32_t key = 0;
    effectkit::Handle technique = 0;
  };
  struct GlobalBinding {
    CGlobalShaderConstant* constant = nullptr;
    uint32_t techniqueMask = 0;
    effectkit::Handle parameter = 0;
  };
  struct MaterialParameter {
    uint32_t key = 0;
    const char* name = nullptr;
    effectkit::Handle parameter = 0;
    uint16_t type = 0;
    uint16_t usage[kVertexKindCount][kPassGroupCount][kMeshTypeCount];
  };

  // The effect of a technique of that key, else null.
  CShaderEffect* FindTechnique(uint32_t vertexKind, uint32_t passGroup, uint32_t meshType);

  bool Begin(uint32_t vertexKind, uint32_t passGroup, uint32_t* passCount, uint32_t meshType);
  bool BeginPass(uint32_t pass);
  void CommitChanges();
  void EndPass();
  void End();

  // Index of the material parameter of that key, or kNoEffectParameter.
  uint16_t FindMaterialParameter(uint32_t key) const;
  // The usage-table entry of the material parameter for the active vertex kind, pass group and
  // mesh type: its index when the current technique uses it, else kNoEffectParameter (also for
  // an index out of range or a vertex kind or pass group outside the table). A mesh type above
  // 7 reads the entry of mesh type 0: Begin chose the technique without a mesh-type token for
  // it, whose key is that of mesh type 0.
  uint16_t GetMaterialParameterForTechnique(uint16_t index) const;

  effectkit::IEffect* GetEffect() const { return effect_; }
  const char* GetResourceName() const { return resourceName_; }
  bool IsUnsupported() const { return unsupported_ != 0; }
  uint16_t GetSolidSortIndex() const { return solidSortIndex_; }
  const uint8_t* GetHeaderBlock() const { return header_; }

  uint32_t GetTechniqueCount() const { return techniqueCount_; }
  const TechniqueEntry* GetTechniques() const { return techniques_; }
  uint32_t GetGlobalBindingCount() const { return globalCount_; }
  const GlobalBinding* GetGlobalBindings() const { return globals_; }
  uint16_t GetMaterialParameterCount() const { return materialCount_; }
  const MaterialParameter* GetMaterialParameters() const { return materials_; }

 private:
  friend CShaderEffect* CreateShaderEffect(const uint8_t*, uint32_t, const char*);
  friend void DestroyShaderEffect(CShaderEffect*);
  friend class ShaderEffectPool;

  // The handle of the technique of that key, or 0 (key 0 never names a technique: a draw asks
  // for it only with arguments outside every range).
  effectkit::Handle FindTechniqueHandle(uint32_t key) const;
  // The load's two tables; false (tables freed) when the effect cannot be described by them.
  bool BuildTechniqueTable(char* error, size_t errorSize);
  bool BuildParameterTables(char* error, size_t errorSize);
  // Frees the tables and the resource name and drops the references the bindings hold.
  void ReleaseTables();

  CShaderEffect* next_ = nullptr;
  CShaderEffect* prev_ = nullptr;
  effectkit::IEffect* effect_ = nullptr;
  effectkit::Handle currentPass_ = 0;
  TechniqueEntry* techniques_ = nullptr;
  uint32_t techniqueCount_ = 0;
  uint8_t header_[16] = {};
  void* tables_ = nullptr;  // one allocation: global bindings, material parameters, their names
  GlobalBinding* globals_ = nullptr;
  uint32_t globalCount_ = 0;
  MaterialParameter* materials_ = nullptr;
  uint16_t materialCount_ = 0;
  char* resourceName_ = nullptr;
  uint16_t unsupported_ = 0;
  uint16_t solidSortIndex_ = 4;
};

// The "fxo" factory's create: the effect of the container, or null (nothing stays behind).
CShaderEffect* CreateShaderEffect(const uint8_t* bytes, uint32_t size, const char* resourceName);
// The factory's destroy (after its materials were unbound): out of the pool list, everything
// released.
void DestroyShaderEffect(CShaderEffect* effect);

// The active effect (between Begin and End), or null.
CShaderEffect* GetActiveEffect();
// SetValue on the active effect's parameter of that binding / material parameter; a non-null
// texture value with the sRGB mark joins the active sRGB list. Nothing without an active effect
// or for an index out of range.
void SetGlobalValue(uint16_t bindingIndex, const void* value, uint32_t size);
void SetMaterialValue(uint16_t parameterIndex, const void* value, uint32_t size);

// Every loaded effect and the shared effect-kit pool.
class ShaderEffectPool {
 public:
  void Add(CShaderEffect* effect);
  void Remove(CShaderEffect* effect);
  void OnLostDevice();
  bool OnResetDevice();
  effectkit::IEffectPool* GetPool();
  uint32_t GetEffectCount() const;
};
ShaderEffectPool& GetShaderEffectPool();

}  // namespace qv
