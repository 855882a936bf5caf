/*
 * Turns a read payload into the effect's tables and values, and manages its life until the last
 * reference goes. The constructor fills tables and asks nothing of the device but a reference;
 * Build then does the device work that can fail, and JoinPool comes last. Table entries point into
 * model_, which is const and lives as long as they do. Techniques, passes and annotations sit in
 * flat vectors, each owner keeping the index of its first entry.
 */
#include "kits/effect/EffectObject.h"

#include <bit>
#include <cstring>

#include "kits/effect/EffectPool.h"

namespace effectkit {

static_assert(std::endian::native == std::endian::little, "payload values are copied as little-endian words");

CEffect::CEffect(devicekit::IDevice* device, PayloadModel model, uint32_t tag)
    : device_(device), model_(std::move(model)), tag_(tag) {
  device_->AddRef();
  uint32_t floatCount = 0;
  uint32_t intCount = 0;
  parameters_.reserve(model_.parameters.size());
  // Reads model_, not the constructor's argument, which has been moved from; the payload pointers
  // must lead into the member.
  for (const PayloadParameter& payload : model_.parameters) {
    Parameter parameter;
    parameter.payload = &payload;
    DescribeParameterShape(payload.parameterClass, payload.type, payload.rows, payload.columns, payload.elements,
                           &parameter.shape);
    // Floats and integers get separate arrays, with offsets counted in words: float parameters of
    // 12 and 4 words start at 0 and 12, while a first int between them starts at 0 in ints_.
    if (parameter.shape.upload == UploadKind::kFloats || parameter.shape.upload == UploadKind::kMatrixRows) {
      parameter.offset = floatCount;
      floatCount += parameter.shape.words;
    } else if (parameter.shape.upload != UploadKind::kNone) {
      parameter.offset = intCount;
      intCount += parameter.shape.words;
    }
    parameter.firstAnnotation = static_cast<uint32_t>(annotations_.size());
    for (const PayloadAnnotation& annotation : payload.annotations) annotations_.push_back({&annotation});
    parameters_.push_back(parameter);
  }
  // Values start as the defaults, or zero.
  floats_.assign(floatCount, 0.0f);
  ints_.assign(intCount, 0);
  // A second walk over the parameters, because the arrays can be sized only once all words are
  // counted. Default bytes are either absent or exactly the value's size, so each copy fills its
  // own slot.
  for (const Parameter& parameter : parameters_) {
    const std::vector<uint8_t>& bytes = parameter.payload->defaultValue;
    if (bytes.empty()) continue;
    if (parameter.shape.upload == UploadKind::kFloats || parameter.shape.upload == UploadKind::kMatrixRows) {
      std::memcpy(floats_.data() + parameter.offset, bytes.data(), bytes.size());
    } else if (parameter.shape.upload != UploadKind::kNone) {
      std::memcpy(ints_.data() + parameter.offset, bytes.data(), bytes.size());
    }
  }
  for (const PayloadTechnique& payload : model_.techniques) {
    Technique technique;
    technique.payload = &payload;
    technique.firstPass = static_cast<uint32_t>(passes_.size());
    technique.firstAnnotation = static_cast<uint32_t>(annotations_.size());
    for (const PayloadAnnotation& annotation : payload.annotations) annotations_.push_back({&annotation});
    for (const PayloadPass& passPayload : payload.passes) {
      Pass pass;
      pass.payload = &passPayload;
      pass.technique = static_cast<uint32_t>(techniques_.size());
      // Taken after the technique's own annotations were added: if those start at 5 and number 2,
      // the first pass starts at 7.
      pass.firstAnnotation = static_cast<uint32_t>(annotations_.size());
      for (const PayloadAnnotation& annotation : passPayload.annotations) annotations_.push_back({&annotation});
      for (const PayloadState& state : passPayload.renderStates) technique.touched.AddRenderState(state.state);
      for (const PayloadSampler& sampler : passPayload.samplers) {
        pass.samplers.push_back({sampler.unit, sampler.textureParameter, 0});
        for (const PayloadState& state : sampler.states) technique.touched.AddSamplerState(sampler.unit, state.state);
        // Units are 0-15, so the shift stays within the mask. The technique gathers the units of
        // all its passes for Begin to save.
        technique.touched.textureUnits |= 1u << sampler.unit;
      }
      passes_.push_back(std::move(pass));
    }
    techniques_.push_back(std::move(technique));
  }
}

bool CEffect::Build(std::string* error) {
  return LinkPrograms(error) && CheckActiveUniforms(error) && SendDefaults(error);
}

void CEffect::JoinPool(CEffectPool* pool) {
  pool_ = pool;
  // This reference keeps the pool alive until the destructor, past the Remove call in Release.
  pool_->AddRef();
  pool_->Add(this);
}

CEffect::~CEffect() {
  saved_.Drop();
  for (Parameter& parameter : parameters_) {
    if (parameter.texture != nullptr) parameter.texture->Release();
  }
  for (Program& program : programs_) {
    if (program.device != nullptr) program.device->Release();
  }
  if (pool_ != nullptr) pool_->Release();
  ReleaseEffectTag(tag_);
  // Comes last, since the textures and programs released above belong to the device.
  device_->Release();
}

uint32_t CEffect::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t CEffect::Release() {
  const uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // Leave the pool's list first, so a pool walk never reaches an effect being taken apart.
    if (pool_ != nullptr) pool_->Remove(this);
    delete this;
  }
  return left;
}

HResult CEffect::OnLostDevice() {
  // A reset succeeds only once every Default-pool resource is released: let go of those the
  // values and the saved state hold. Their parameters read null until the caller sets them again.
  for (Parameter& parameter : parameters_) {
    if (parameter.texture != nullptr && parameter.texture->GetPool() == devicekit::Pool::Default) {
      SetTexture(parameter, nullptr);
    }
  }
  saved_.DropDefaultPoolTextures();
  return devicekit::kOk;
}

HResult CEffect::OnResetDevice() {
  // Programs and their uniform values live through a reset; send everything again all the same,
  // so the effect never relies on what a device keeps.
  ForgetUploads();
  return devicekit::kOk;
}

}  // namespace effectkit
