// An effect container from arbitrary bytes through the real load on the null device: the
// container, the effect kit's payload, the technique and parameter tables. A refused input
// leaves nothing in the pool; an accepted one must have sorted techniques and usage entries that
// name their own parameter, must run every technique it answers for, and must leave the pool
// when destroyed (the sanitizers see any leak).
#include <cstddef>
#include <cstdint>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/shader/GlobalConstantTarget.h"
#include "engine/render/thread/RendererRequest.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

// Creates the one device that all inputs share. A failure traps at once, since no input could be
// judged without a device. The return value exists only to initialise the static in the entry
// point.
bool Setup() {
  qv::UseNullDeviceBackend(devicekit::null::NullScript());
  qv::RendererRequest request;
  request.settings.width = 64;
  request.settings.height = 64;
  qv::DeviceSettings result;
  if (!qv::GetRenderDevice().Create(request, true, result)) __builtin_trap();
  if (devicekit::null::INullControl* control = qv::GetNullDeviceControl()) control->SetLogging(false);
  return true;
}

void CheckTables(qv::CShaderEffect& effect) {
  const qv::CShaderEffect::TechniqueEntry* techniques = effect.GetTechniques();
  for (uint32_t i = 0; i < effect.GetTechniqueCount(); ++i) {
    // Equal neighbours pass: the order is non-descending, not strict.
    if (i > 0) Check(techniques[i - 1].key <= techniques[i].key);
    // An entry without a technique must carry key 0, so it cannot stand after an entry with a
    // larger key.
    if (techniques[i].technique == 0) Check(techniques[i].key == 0);
  }
  for (uint32_t i = 0; i < effect.GetGlobalBindingCount(); ++i) {
    Check(effect.GetGlobalBindings()[i].constant != nullptr);
    Check(effect.GetGlobalBindings()[i].techniqueMask != 0);
  }
  for (uint16_t p = 0; p < effect.GetMaterialParameterCount(); ++p) {
    const qv::CShaderEffect::MaterialParameter& parameter = effect.GetMaterialParameters()[p];
    Check(parameter.name != nullptr);
    // The lookup may answer with an earlier parameter when two share a key: if parameters 1 and 4
    // have the same key, asking for 4's may give 1. A later index would mean the first match was
    // missed.
    Check(effect.FindMaterialParameter(parameter.key) <= p);
    for (const auto& byGroup : parameter.usage) {
      for (const auto& byMesh : byGroup) {
        for (uint16_t entry : byMesh) Check(entry == p || entry == qv::kNoEffectParameter);
      }
    }
  }
}

// Tries every combination of draw arguments, listed or not. Each successful Begin is paired with
// End before the next attempt, so the active-effect checks always start from a state with nothing
// active.
void RunTechniques(qv::CShaderEffect& effect) {
  for (uint32_t vertexKind = 0; vertexKind < qv::kVertexKindCount; ++vertexKind) {
    for (uint32_t passGroup = 0; passGroup < qv::kPassGroupCount; ++passGroup) {
      for (uint32_t meshType = 0; meshType < qv::kMeshTypeCount; ++meshType) {
        const bool listed = effect.FindTechnique(vertexKind, passGroup, meshType) != nullptr;
        uint32_t passes = 0;
        const bool begun = effect.Begin(vertexKind, passGroup, &passes, meshType);
        // One direction only: Begin may fail for a listed technique, but it must not succeed for
        // one that FindTechnique does not know.
        Check(!begun || listed);
        if (!begun) {
          // A failed Begin gets no End, so it must not leave the effect active.
          Check(qv::GetActiveEffect() == nullptr);
          continue;
        }
        Check(qv::GetActiveEffect() == &effect);
        // The answers are dropped; the calls are made between Begin and End so that the lookup
        // runs for each parameter while a technique is active.
        for (uint16_t p = 0; p < effect.GetMaterialParameterCount(); ++p) effect.GetMaterialParameterForTechnique(p);
        // At most four passes are run, which bounds the time an input with a huge pass count can
        // take.
        for (uint32_t pass = 0; pass < passes && pass < 4; ++pass) {
          // CommitChanges and EndPass belong only to a pass that has begun; a refused pass is
          // skipped and the next is still tried.
          if (effect.BeginPass(pass)) {
            effect.CommitChanges();
            effect.EndPass();
          }
        }
        effect.End();
        Check(qv::GetActiveEffect() == nullptr);
        Check(qv::GetActiveGlobalConstantTarget() == nullptr);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size > 1u << 20) return 0;
  // Taken after Setup, so effects the device itself may have put in the pool do not upset the
  // comparisons below.
  const uint32_t before = qv::GetShaderEffectPool().GetEffectCount();
  qv::CShaderEffect* effect = qv::CreateShaderEffect(data, static_cast<uint32_t>(size), "shaders\\fuzzed.fxo");
  if (effect == nullptr) {
    Check(qv::GetShaderEffectPool().GetEffectCount() == before);
    return 0;
  }
  Check(qv::GetShaderEffectPool().GetEffectCount() == before + 1);
  Check(effect->GetSolidSortIndex() <= 9);
  CheckTables(*effect);
  RunTechniques(*effect);
  qv::DestroyShaderEffect(effect);
  Check(qv::GetShaderEffectPool().GetEffectCount() == before);
  return 0;
}
