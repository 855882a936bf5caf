// Techniques and the draw bracket: Begin saves, BeginPass sets, CommitChanges sends what
// changed, End restores.
#include "kits/effect/EffectObject.h"

namespace effectkit {

HResult CEffect::SetTechnique(Handle handle) {
  uint32_t index = 0;
  // The kind and tag may match while the index is past this effect's table, so the bound is
  // checked too.
  if (begun_ || !ReadHandle(handle, HandleKind::kTechnique, tag_, &index) || index >= techniques_.size()) {
    return devicekit::kErrInvalidCall;
  }
  currentTechnique_ = static_cast<int32_t>(index);
  return devicekit::kOk;
}

Handle CEffect::GetCurrentTechnique() {
  if (currentTechnique_ < 0) return 0;
  return MakeHandle(HandleKind::kTechnique, tag_, static_cast<uint32_t>(currentTechnique_));
}

// A failed call leaves the effect not begun and the pass count 0, so it needs no End.
HResult CEffect::Begin(uint32_t* passes, uint32_t flags) {
  if (passes != nullptr) *passes = 0;
  if (begun_ || currentTechnique_ < 0) return devicekit::kErrInvalidCall;
  const Technique& technique = techniques_[static_cast<size_t>(currentTechnique_)];
  if ((flags & kDoNotSaveState) == 0) {
    // Runs before any pass touches the device and covers what all passes of the technique assign,
    // which is why the technique can't change until End.
    const HResult saved = saved_.Capture(device_, technique.touched);
    if (devicekit::Failed(saved)) {
      saved_.Drop();
      return saved;
    }
  }
  begun_ = true;
  if (passes != nullptr) *passes = static_cast<uint32_t>(technique.payload->passes.size());
  return devicekit::kOk;
}

HResult CEffect::ApplyPass(Pass& pass) {
  HResult result = devicekit::kOk;
  // Keeps the first failure but lets later steps run: if steps 2 and 5 fail, the caller gets the
  // result of step 2.
  const auto keep = [&result](HResult step) {
    if (devicekit::Failed(step) && devicekit::Succeeded(result)) result = step;
  };
  Program& program = programs_[pass.payload->program];
  keep(device_->SetShaderProgram(program.device));
  for (const PayloadState& state : pass.payload->renderStates) {
    keep(device_->SetRenderState(static_cast<devicekit::RenderState>(state.state), state.value));
  }
  for (const PayloadSampler& sampler : pass.payload->samplers) {
    for (const PayloadState& state : sampler.states) {
      keep(device_->SetSamplerState(sampler.unit, static_cast<devicekit::SamplerState>(state.state), state.value));
    }
  }
  // Units may have changed since this pass last ran (other effects, End's restore): set every
  // texture of the pass again.
  for (PassSampler& sampler : pass.samplers) sampler.bound = 0;
  keep(BindChangedTextures(pass));
  keep(UploadChanged(program));
  return result;
}

HResult CEffect::BeginPass(uint32_t index) {
  if (!begun_ || activePass_ >= 0) return devicekit::kErrInvalidCall;
  const Technique& technique = techniques_[static_cast<size_t>(currentTechnique_)];
  if (index >= technique.payload->passes.size()) return devicekit::kErrInvalidCall;
  // The index counts within the technique: with firstPass 3, index 1 runs passes_[4].
  Pass& pass = passes_[technique.firstPass + index];
  const HResult applied = ApplyPass(pass);
  if (devicekit::Failed(applied)) return applied;
  // Set only once the pass applied in full, so after a failure no pass is open and CommitChanges
  // is refused.
  activePass_ = static_cast<int32_t>(technique.firstPass + index);
  return devicekit::kOk;
}

HResult CEffect::CommitChanges() {
  if (activePass_ < 0) return devicekit::kErrInvalidCall;
  Pass& pass = passes_[static_cast<size_t>(activePass_)];
  // Both steps run even if the textures fail; a texture failure is then the one reported.
  const HResult bound = BindChangedTextures(pass);
  const HResult sent = UploadChanged(programs_[pass.payload->program]);
  return devicekit::Failed(bound) ? bound : sent;
}

HResult CEffect::EndPass() {
  if (activePass_ < 0) return devicekit::kErrInvalidCall;
  activePass_ = -1;
  return devicekit::kOk;
}

HResult CEffect::End() {
  if (!begun_) return devicekit::kErrInvalidCall;
  activePass_ = -1;  // a pass left open ends with the technique
  // Cleared before the restore, so the bracket is closed and a new Begin is accepted even when the
  // restore fails.
  begun_ = false;
  return saved_.Restore(device_);
}

}  // namespace effectkit
