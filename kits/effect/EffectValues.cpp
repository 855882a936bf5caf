// Values: CPU storage per parameter, what changed since each program last received it, and the
// texture references the values hold.
#include <algorithm>
#include <cstring>

#include "kits/effect/EffectObject.h"

namespace effectkit {

// The view borrows pointers into floats_ or ints_ and copies nothing, so it must not outlive a
// resize of those vectors. A texture parameter leaves both pointers as the view's defaults set
// them.
ParameterValueView CEffect::ValueOf(const Parameter& parameter) const {
  ParameterValueView view;
  view.upload = parameter.shape.upload;
  view.rows = parameter.payload->rows;
  view.columns = parameter.payload->columns;
  // An element count of 0 marks a value that is no array; the upload still has one element to
  // send.
  view.elements = parameter.payload->elements == 0 ? 1 : parameter.payload->elements;
  if (view.upload == UploadKind::kFloats || view.upload == UploadKind::kMatrixRows) {
    view.floats = floats_.data() + parameter.offset;
  } else if (view.upload != UploadKind::kNone) {
    view.ints = ints_.data() + parameter.offset;
  }
  return view;
}

void CEffect::SetTexture(Parameter& parameter, devicekit::IBaseTexture* texture) {
  // Setting the same pointer again changes neither the references nor the version, so nothing is
  // bound again for it.
  if (parameter.texture == texture) return;
  // The new reference is taken before the old one is dropped, since releasing the old texture may
  // destroy it.
  if (texture != nullptr) texture->AddRef();
  if (parameter.texture != nullptr) parameter.texture->Release();
  parameter.texture = texture;
  // Versions come from one counter for all parameters. A new number no longer equals the stamps
  // kept by uniforms and samplers, which is how they learn that a value changed.
  parameter.version = ++nextVersion_;
}

HResult CEffect::SetValue(Handle handle, const void* data, uint32_t bytes) {
  Parameter* parameter = FindParameter(handle);
  if (parameter == nullptr || (data == nullptr && bytes != 0)) return devicekit::kErrInvalidCall;
  if (parameter->shape.upload == UploadKind::kNone) {
    // A texture value is one whole pointer: a part of one names nothing.
    if (bytes < sizeof(devicekit::IBaseTexture*)) return devicekit::kErrInvalidCall;
    devicekit::IBaseTexture* texture = nullptr;
    std::memcpy(&texture, data, sizeof texture);
    SetTexture(*parameter, texture);
    return devicekit::kOk;
  }
  // A short write replaces only the front of the value and a long one is cut. For a vector of four
  // floats, 8 bytes change the first two and 40 bytes count as 16.
  const uint32_t size = std::min(bytes, parameter->shape.valueBytes);
  void* storage = (parameter->shape.upload == UploadKind::kFloats || parameter->shape.upload == UploadKind::kMatrixRows)
                      ? static_cast<void*>(floats_.data() + parameter->offset)
                      : static_cast<void*>(ints_.data() + parameter->offset);
  // The engine sets the same values again and again: only a different value is sent again.
  if (size == 0 || std::memcmp(storage, data, size) == 0) return devicekit::kOk;
  std::memcpy(storage, data, size);
  parameter->version = ++nextVersion_;
  return devicekit::kOk;
}

// Annotations are tried first, then parameters. A string annotation gives the address of its text,
// not the characters, and that text stays owned by the payload.
HResult CEffect::GetValue(Handle handle, void* data, uint32_t bytes) {
  if (data == nullptr && bytes != 0) return devicekit::kErrInvalidCall;
  if (const PayloadAnnotation* annotation = FindAnnotation(handle)) {
    if (annotation->type == ParameterType::kString) {
      const char* text = annotation->text.c_str();
      if (bytes < sizeof text) return devicekit::kErrInvalidCall;
      std::memcpy(data, &text, sizeof text);
    } else {
      std::memcpy(data, &annotation->word, std::min<uint32_t>(bytes, 4));
    }
    return devicekit::kOk;
  }
  const Parameter* parameter = FindParameter(handle);
  if (parameter == nullptr) return devicekit::kErrInvalidCall;
  if (parameter->shape.upload == UploadKind::kNone) {
    // Like every Get that answers an object, with a reference for the caller.
    if (bytes < sizeof(devicekit::IBaseTexture*)) return devicekit::kErrInvalidCall;
    // The caller receives this reference and must release it. With no texture set, a null pointer
    // is written and the call still succeeds.
    if (parameter->texture != nullptr) parameter->texture->AddRef();
    std::memcpy(data, &parameter->texture, sizeof parameter->texture);
    return devicekit::kOk;
  }
  const uint32_t size = std::min(bytes, parameter->shape.valueBytes);
  const void* storage =
      (parameter->shape.upload == UploadKind::kFloats || parameter->shape.upload == UploadKind::kMatrixRows)
          ? static_cast<const void*>(floats_.data() + parameter->offset)
          : static_cast<const void*>(ints_.data() + parameter->offset);
  if (size != 0) std::memcpy(data, storage, size);
  return devicekit::kOk;
}

// Sends a uniform only when its stamp differs from its parameter's version. With version 7 and
// stamp 5 the value goes out and the stamp becomes 7; the next call skips it.
HResult CEffect::UploadChanged(Program& program) {
  HResult result = devicekit::kOk;
  for (ProgramUniform& uniform : program.uniforms) {
    const Parameter& parameter = parameters_[uniform.parameter];
    if (uniform.uploaded == parameter.version) continue;
    const HResult sent = UploadParameterValue(program.device, uniform.handle, ValueOf(parameter), &scratch_);
    if (devicekit::Failed(sent)) {
      // The first error is reported, the other uniforms are still sent, and the failed one keeps
      // its old stamp, so the next call tries it again.
      if (devicekit::Succeeded(result)) result = sent;
      continue;
    }
    uniform.uploaded = parameter.version;
  }
  return result;
}

// Works like UploadChanged, but with a stamp per pass sampler. The stamp tells only what this
// sampler last sent, not what else may have been bound to the unit since.
HResult CEffect::BindChangedTextures(Pass& pass) {
  HResult result = devicekit::kOk;
  for (PassSampler& sampler : pass.samplers) {
    if (sampler.textureParameter == kNoParameter) continue;
    const Parameter& parameter = parameters_[sampler.textureParameter];
    if (sampler.bound == parameter.version) continue;
    const HResult set = device_->SetTexture(sampler.unit, parameter.texture);
    if (devicekit::Failed(set)) {
      if (devicekit::Succeeded(result)) result = set;
      continue;
    }
    sampler.bound = parameter.version;
  }
  return result;
}

// Stamp 0 stands for "never sent", so the next UploadChanged and BindChangedTextures send
// everything again. This relies on no parameter having version 0.
void CEffect::ForgetUploads() {
  for (Program& program : programs_) {
    for (ProgramUniform& uniform : program.uniforms) uniform.uploaded = 0;
  }
  for (Pass& pass : passes_) {
    for (PassSampler& sampler : pass.samplers) sampler.bound = 0;
  }
}

}  // namespace effectkit
