// Loading and destroying shader effects: the container, the effect kit's effect in the shared
// pool, the technique table and the parameter tables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/effect/EffectContainer.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/params/ParameterKey.h"
#include "engine/render/shader/GlobalShaderConstant.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Kept for the record of how effects are made; the kit's behaviour does not depend on it.
constexpr uint32_t kEffectCreateFlags = 0x20000;
// Binding and parameter indices are u16 and 0xFFFF means "none".
constexpr uint32_t kMaxTableEntries = 0xFFFE;

// Callers must pass text as `reason`, since it goes to %s unchecked; a null name prints as an
// empty string.
void LogRefusal(const char* name, const char* reason) {
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] effect \"%s\" was refused: %s\n",
                               name != nullptr ? name : "", reason);
}

// Rounds up by whole division, so the alignment need not be a power of two but must not be zero:
// AlignUp(20, 8) is 27 / 8 * 8 = 24, and AlignUp(24, 8) stays 24.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Whether a parameter is filled from material parameter blocks: an "InstanceParam" annotation
// that reads true, unless a "UseAtRuntime" annotation reads false.
bool IsInstanceParameter(effectkit::IEffect& effect, effectkit::Handle parameter) {
  const effectkit::Handle instance = effect.GetAnnotationByName(parameter, "InstanceParam");
  bool value = false;
  // A missing, unreadable or false annotation gives the same answer: not an instance parameter.
  if (instance == 0 || devicekit::Failed(effect.GetBool(instance, &value)) || !value) return false;
  const effectkit::Handle runtime = effect.GetAnnotationByName(parameter, "UseAtRuntime");
  if (runtime == 0) return true;
  bool useAtRuntime = true;
  // An unreadable "UseAtRuntime" counts as an absent one, so only a value that was read as false
  // takes the parameter out.
  if (devicekit::Failed(effect.GetBool(runtime, &useAtRuntime))) return true;
  return useAtRuntime;
}

enum class ParameterRole : uint8_t { kNone, kGlobal, kMaterial };

// What classify finds out about one parameter. Both passes of BuildParameterTables reuse a single
// object, which classify resets first, so nothing carries over from the previous parameter.
struct ParameterInfo {
  ParameterRole role = ParameterRole::kNone;
  effectkit::ParameterDesc desc;
  uint32_t type = 0;
  CGlobalShaderConstant* constant = nullptr;  // kGlobal: found without a reference
  uint32_t mask = 0;                          // kGlobal
};

}  // namespace

// Binary search over the table that BuildTechniqueTable sorted by key. Key 0 is refused before the
// search because it stands for no technique, and 0 is likewise the answer when nothing matches.
effectkit::Handle CShaderEffect::FindTechniqueHandle(uint32_t key) const {
  if (key == 0 || techniques_ == nullptr) return 0;
  const TechniqueEntry* begin = techniques_;
  const TechniqueEntry* end = begin + techniqueCount_;
  const TechniqueEntry* found =
      std::lower_bound(begin, end, key, [](const TechniqueEntry& entry, uint32_t k) { return entry.key < k; });
  return found != end && found->key == key ? found->technique : 0;
}

// Must run before BuildParameterTables, which looks techniques up in this table. On false, `error`
// holds the reason and the caller cleans up with ReleaseTables.
bool CShaderEffect::BuildTechniqueTable(char* error, size_t errorSize) {
  effectkit::EffectDesc desc;
  if (devicekit::Failed(effect_->GetDesc(&desc))) {
    std::snprintf(error, errorSize, "the effect does not describe itself");
    return false;
  }
  techniqueCount_ = desc.techniques;
  if (techniqueCount_ == 0) return true;
  techniques_ = new (std::nothrow) TechniqueEntry[techniqueCount_];
  if (techniques_ == nullptr) {
    // The count goes back to 0 so that it never describes a table that does not exist.
    techniqueCount_ = 0;
    std::snprintf(error, errorSize, "no memory for %u techniques", desc.techniques);
    return false;
  }
  for (uint32_t i = 0; i < techniqueCount_; ++i) {
    const effectkit::Handle technique = effect_->GetTechnique(i);
    effectkit::TechniqueDesc techniqueDesc;
    uint32_t key = 0;
    // A technique whose name does not spell a key is not an error: its slot stays as constructed
    // and the load goes on.
    if (technique != 0 && devicekit::Succeeded(effect_->GetTechniqueDesc(technique, &techniqueDesc)) &&
        TechniqueKeyFromName(techniqueDesc.name, &key)) {
      techniques_[i] = TechniqueEntry{key, technique};
    }
  }
  // Stable: of two techniques with one key the first in the effect is found.
  std::stable_sort(techniques_, techniques_ + techniqueCount_,
                   [](const TechniqueEntry& a, const TechniqueEntry& b) { return a.key < b.key; });
  return true;
}

// Walks the parameters twice: the first walk counts, the second fills one allocation laid out as
// bindings, then material parameters, then names. On false, `error` is filled in, and
// ReleaseTables undoes whatever was built.
bool CShaderEffect::BuildParameterTables(char* error, size_t errorSize) {
  effectkit::IEffect& effect = *effect_;

  // Decides the role of one parameter. Early returns leave kNone, so parameters without a
  // description, a name or an engine type, and literals, land in neither table.
  const auto classify = [&](effectkit::Handle parameter, ParameterInfo& info) {
    info = ParameterInfo();
    if (devicekit::Failed(effect.GetParameterDesc(parameter, &info.desc)) || info.desc.name == nullptr) return;
    if ((info.desc.flags & effectkit::kParameterLiteral) != 0) return;
    info.type = GetEngineParameterType(info.desc);
    if (info.type == kParameterTypeNone) return;
    if (CGlobalShaderConstant* constant = FindGlobalShaderConstant(info.type, info.desc.name)) {
      for (uint32_t t = 0; t < techniqueCount_; ++t) {
        const TechniqueEntry& entry = techniques_[t];
        // The mask is the OR of the keys of the techniques that use the parameter: use by 0x20100
        // and by 0x40200 gives 0x60300.
        if (entry.technique != 0 && effect.IsParameterUsed(parameter, entry.technique)) info.mask |= entry.key;
      }
      if (info.mask != 0) {
        info.role = ParameterRole::kGlobal;
        info.constant = constant;
      }
      // A parameter that names a global constant never becomes a material parameter, even when no
      // technique uses it and it therefore gets no binding.
      return;
    }
    if (IsInstanceParameter(effect, parameter)) info.role = ParameterRole::kMaterial;
  };

  // First pass: how much the one allocation holds.
  size_t globalCount = 0;
  size_t materialCount = 0;
  size_t nameBytes = 0;
  ParameterInfo info;
  for (uint32_t i = 0;; ++i) {
    const effectkit::Handle parameter = effect.GetParameter(0, i);
    if (parameter == 0) break;
    classify(parameter, info);
    if (info.role == ParameterRole::kGlobal) ++globalCount;
    if (info.role == ParameterRole::kMaterial) {
      ++materialCount;
      nameBytes += std::strlen(info.desc.name) + 1;
    }
  }
  // Checked before the counts are narrowed to 16 bits. With at most 0xFFFE entries the highest
  // index is 0xFFFD, so no real index can be taken for the "none" value.
  if (globalCount > kMaxTableEntries || materialCount > kMaxTableEntries) {
    std::snprintf(error, errorSize, "%zu global-constant bindings and %zu material parameters (at most %u each)",
                  globalCount, materialCount, kMaxTableEntries);
    return false;
  }

  // The materials start at a multiple of their own alignment after the bindings. The names need no
  // padding, being single bytes, and so come last.
  const size_t materialsOffset = AlignUp(globalCount * sizeof(GlobalBinding), alignof(MaterialParameter));
  const size_t namesOffset = materialsOffset + materialCount * sizeof(MaterialParameter);
  const size_t total = namesOffset + nameBytes;
  // An effect with neither kind of parameter is valid and keeps null tables with counts of 0.
  if (total == 0) return true;
  tables_ = ::operator new(total, std::nothrow);
  if (tables_ == nullptr) {
    std::snprintf(error, errorSize, "no memory for the parameter tables (%zu bytes)", total);
    return false;
  }
  std::memset(tables_, 0, total);
  auto* bytes = static_cast<uint8_t*>(tables_);
  globals_ = globalCount != 0 ? reinterpret_cast<GlobalBinding*>(bytes) : nullptr;
  // Entries are constructed in place for the full first-pass count, though globalCount_ and
  // materialCount_ grow only as the second pass fills them. Readers must go by those two members.
  for (size_t i = 0; i < globalCount; ++i) new (&globals_[i]) GlobalBinding();
  materials_ = materialCount != 0 ? reinterpret_cast<MaterialParameter*>(bytes + materialsOffset) : nullptr;
  for (size_t i = 0; i < materialCount; ++i) new (&materials_[i]) MaterialParameter();
  char* names = reinterpret_cast<char*>(bytes + namesOffset);

  // Second pass: the same walk fills the tables. A constant that came or went in between (they
  // are made and dropped on other threads) must not overrun them.
  for (uint32_t i = 0;; ++i) {
    const effectkit::Handle parameter = effect.GetParameter(0, i);
    if (parameter == 0) break;
    classify(parameter, info);
    if (info.role == ParameterRole::kGlobal) {
      // The room was fixed by the first pass, so a binding that appeared since then is left out.
      if (globalCount_ == globalCount) continue;
      // The binding keeps its constant alive: a constant made at run time may lose its other
      // references while the effect still pushes into it.
      CGlobalShaderConstant* constant = FindOrCreateGlobalShaderConstant(info.desc.name, info.type);
      if (constant == nullptr) continue;
      // The reference just obtained passes to the table, and ReleaseTables gives it back. The
      // count rises only with a stored constant, so a skipped parameter leaves no gap.
      globals_[globalCount_++] = GlobalBinding{constant, info.mask, parameter};
    } else if (info.role == ParameterRole::kMaterial) {
      if (materialCount_ == materialCount) continue;
      const size_t nameSize = std::strlen(info.desc.name) + 1;
      // nameBytes now means the bytes still free. This check keeps the copy inside the block even
      // if a different set of parameters turns up as material ones than was counted.
      if (nameSize > nameBytes) continue;
      std::memcpy(names, info.desc.name, nameSize);
      const uint16_t index = materialCount_;
      MaterialParameter& material = materials_[index];
      // The key is made from the type and the id of the name, and it is what FindMaterialParameter
      // compares. The name pointer refers to the copy in this block, so it is valid until
      // ReleaseTables.
      material.key = MakeParameterKey(info.type, GetParameterNameId(names));
      material.name = names;
      material.parameter = parameter;
      material.type = static_cast<uint16_t>(info.type);
      for (uint32_t vertexKind = 0; vertexKind < kVertexKindCount; ++vertexKind) {
        for (uint32_t passGroup = 0; passGroup < kPassGroupCount; ++passGroup) {
          for (uint32_t meshType = 0; meshType < kMeshTypeCount; ++meshType) {
            // A combination without a technique yields handle 0 and is marked as unused. Where the
            // technique does use the parameter, the cell holds the parameter's own index in
            // materials_.
            const effectkit::Handle technique = FindTechniqueHandle(TechniqueKey(vertexKind, passGroup, meshType));
            material.usage[vertexKind][passGroup][meshType] =
                technique != 0 && effect.IsParameterUsed(parameter, technique) ? index : kNoEffectParameter;
          }
        }
      }
      ++materialCount_;
      names += nameSize;
      nameBytes -= nameSize;
    }
  }
  return true;
}

// Also serves a half-built effect, since it releases just the bindings that were filled and
// deleting null is harmless. Everything is reset to null or 0, so a second call finds nothing to
// free. The kit's effect is not touched; callers release it themselves.
void CShaderEffect::ReleaseTables() {
  // Must come before the block is freed, because the constant pointers live in it.
  for (uint32_t i = 0; i < globalCount_; ++i) {
    if (globals_[i].constant != nullptr) globals_[i].constant->Release();
  }
  // The entries are trivially destructible: the allocation goes as a whole.
  ::operator delete(tables_);
  tables_ = nullptr;
  globals_ = nullptr;
  globalCount_ = 0;
  materials_ = nullptr;
  materialCount_ = 0;
  delete[] techniques_;
  techniques_ = nullptr;
  techniqueCount_ = 0;
  delete[] resourceName_;
  resourceName_ = nullptr;
}

// Answers whether this effect can draw the combination, by returning itself or null; the technique
// handle is not passed on.
CShaderEffect* CShaderEffect::FindTechnique(uint32_t vertexKind, uint32_t passGroup, uint32_t meshType) {
  return FindTechniqueHandle(TechniqueKey(vertexKind, passGroup, meshType)) != 0 ? this : nullptr;
}

// Linear search, as the entries stand in the effect's parameter order and not by key. The first
// match wins, and the 16-bit counter cannot wrap because the table is capped at 0xFFFE entries.
uint16_t CShaderEffect::FindMaterialParameter(uint32_t key) const {
  for (uint16_t i = 0; i < materialCount_; ++i) {
    if (materials_[i].key == key) return i;
  }
  return kNoEffectParameter;
}

// Returns a listed, complete effect or null with the reason logged. The container and the device
// are checked before anything is allocated, so those refusals have nothing to undo.
CShaderEffect* CreateShaderEffect(const uint8_t* bytes, uint32_t size, const char* resourceName) {
  const char* name = resourceName != nullptr ? resourceName : "";
  EffectContainer container;
  const char* reason = nullptr;
  if (!ReadEffectContainer(bytes, size, &container, &reason)) {
    LogRefusal(name, reason);
    return nullptr;
  }
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) {
    LogRefusal(name, "there is no device");
    return nullptr;
  }
  auto* effect = new (std::nothrow) CShaderEffect();
  if (effect == nullptr) {
    LogRefusal(name, "no memory");
    return nullptr;
  }
  std::memcpy(effect->header_, container.header, sizeof effect->header_);
  effect->solidSortIndex_ = container.solidSortIndex;
  effect->unsupported_ = container.unsupported;

  char log[1024] = {};
  // The effect is created against the shared pool, so GetPool makes that pool here if nothing has
  // asked for it before.
  if (devicekit::Failed(effectkit::CreateEffect(device, container.payload, container.payloadSize, kEffectCreateFlags,
                                                GetShaderEffectPool().GetPool(), &effect->effect_, log,
                                                sizeof log)) ||
      effect->effect_ == nullptr) {
    LogRefusal(name, log[0] != '\0' ? log : "the effect kit refused the payload");
    delete effect;
    return nullptr;
  }
  const size_t nameSize = std::strlen(name) + 1;
  effect->resourceName_ = new (std::nothrow) char[nameSize];
  // The log buffer is reused for the later steps. Each failing step writes its own reason over
  // whatever the kit left there.
  if (effect->resourceName_ == nullptr) std::snprintf(log, sizeof log, "no memory for the name");
  // Order matters: the parameter tables need the technique table, and || stops at the first
  // failure.
  if (effect->resourceName_ == nullptr || !effect->BuildTechniqueTable(log, sizeof log) ||
      !effect->BuildParameterTables(log, sizeof log)) {
    LogRefusal(name, log);
    effect->ReleaseTables();
    effect->effect_->Release();
    delete effect;
    return nullptr;
  }
  std::memcpy(effect->resourceName_, name, nameSize);
  // Listed last, so the pool's device-lost and reset walks never meet an effect that is still
  // being built or was refused.
  GetShaderEffectPool().Add(effect);
  return effect;
}

void DestroyShaderEffect(CShaderEffect* effect) {
  if (effect == nullptr) return;
  // Its constants must not stay bound to it, nor the constants' target point at it.
  if (GetActiveEffect() == effect) effect->End();
  // Unlisted before its parts go, so the pool's walks cannot reach an effect whose kit object has
  // been released.
  GetShaderEffectPool().Remove(effect);
  effect->ReleaseTables();
  if (effect->effect_ != nullptr) effect->effect_->Release();
  delete effect;
}

}  // namespace qv
