// The effect object behind IEffect: the payload's tables (PayloadModel.h) with per-parameter
// values, the device programs, and the drawing state of Begin .. End. Its work is split by
// purpose: EffectObject.cpp (life, the pool's calls, device loss), EffectWalk.cpp (handles,
// descriptions, annotations, typed reads), EffectValues.cpp (values and what changed),
// EffectDraw.cpp (techniques, Begin .. End), EffectPrograms.cpp (the device programs).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kits/effect/Effect.h"
#include "kits/effect/EffectHandles.h"
#include "kits/effect/ParameterShapes.h"
#include "kits/effect/PayloadModel.h"
#include "kits/effect/SavedDeviceState.h"
#include "kits/effect/ValueUpload.h"

namespace effectkit {

class CEffectPool;

class CEffect final : public IEffect {
 public:
  // Builds the effect on a read payload: links the programs, checks their active uniforms and
  // sends every default value. False with the reason in `error` (the object is then released
  // by the caller).
  CEffect(devicekit::IDevice* device, PayloadModel model, uint32_t tag);
  bool Build(std::string* error);
  void JoinPool(CEffectPool* pool);

  uint32_t AddRef() override;
  uint32_t Release() override;

  HResult GetDesc(EffectDesc* desc) override;
  Handle GetParameter(Handle parent, uint32_t index) override;
  Handle GetParameterByName(Handle parent, const char* name) override;
  Handle GetTechnique(uint32_t index) override;
  Handle GetTechniqueByName(const char* name) override;
  Handle GetPass(Handle technique, uint32_t index) override;
  Handle GetAnnotation(Handle object, uint32_t index) override;
  Handle GetAnnotationByName(Handle object, const char* name) override;
  HResult GetParameterDesc(Handle parameterOrAnnotation, ParameterDesc* desc) override;
  HResult GetTechniqueDesc(Handle technique, TechniqueDesc* desc) override;
  HResult GetPassDesc(Handle pass, PassDesc* desc) override;
  HResult GetBool(Handle handle, bool* value) override;
  HResult GetInt(Handle handle, int32_t* value) override;
  HResult GetFloat(Handle handle, float* value) override;
  HResult GetString(Handle handle, const char** value) override;
  bool IsParameterUsed(Handle parameter, Handle technique) override;
  HResult SetValue(Handle parameter, const void* data, uint32_t bytes) override;
  HResult GetValue(Handle parameter, void* data, uint32_t bytes) override;
  HResult SetTechnique(Handle technique) override;
  Handle GetCurrentTechnique() override;
  HResult Begin(uint32_t* passes, uint32_t flags) override;
  HResult BeginPass(uint32_t pass) override;
  HResult CommitChanges() override;
  HResult EndPass() override;
  HResult End() override;
  int32_t FindPassSampler(Handle pass, const char* samplerName) override;
  HResult OnLostDevice() override;
  HResult OnResetDevice() override;

 protected:
  ~CEffect() override;

 private:
  struct Parameter {
    const PayloadParameter* payload = nullptr;
    ParameterShape shape;
    uint32_t offset = 0;  // into floats_ (kFloats, kMatrixRows) or ints_ (kInts, kBools)
    devicekit::IBaseTexture* texture = nullptr;  // a held reference (texture parameters)
    uint64_t version = 1;  // changes with every value that differs from the one before
    uint32_t firstAnnotation = 0;
  };
  struct Annotation {
    const PayloadAnnotation* payload = nullptr;
  };
  struct ProgramUniform {
    const PayloadUniform* payload = nullptr;
    uint16_t parameter = 0;
    int32_t handle = -1;     // the device's, -1 when the linker dropped the uniform
    uint64_t uploaded = 0;   // the parameter version the program holds (0: none yet)
  };
  struct Program {
    devicekit::IShaderProgram* device = nullptr;
    std::vector<ProgramUniform> uniforms;  // active ones only
  };
  struct PassSampler {
    uint32_t unit = 0;
    uint16_t textureParameter = kNoParameter;
    uint64_t bound = 0;  // the texture parameter version set on the unit (0: none)
  };
  struct Pass {
    const PayloadPass* payload = nullptr;
    uint32_t technique = 0;
    uint32_t firstAnnotation = 0;
    std::vector<PassSampler> samplers;
  };
  struct Technique {
    const PayloadTechnique* payload = nullptr;
    uint32_t firstPass = 0;
    uint32_t firstAnnotation = 0;
    TouchedState touched;
  };

  // ---- Handles (EffectWalk.cpp)
  Parameter* FindParameter(Handle handle);
  Technique* FindTechnique(Handle handle);
  Pass* FindPass(Handle handle);
  const PayloadAnnotation* FindAnnotation(Handle handle);
  // The annotations of a parameter, technique or pass: first index and count; false otherwise.
  bool AnnotationRange(Handle object, uint32_t* first, uint32_t* count);
  // A number of a parameter or annotation: false when the handle names none (a string, a
  // texture, or a parameter of more than one value).
  bool ReadNumber(Handle handle, ParameterType* type, uint32_t* word);

  // ---- Values (EffectValues.cpp)
  ParameterValueView ValueOf(const Parameter& parameter) const;
  void SetTexture(Parameter& parameter, devicekit::IBaseTexture* texture);
  HResult UploadChanged(Program& program);
  HResult BindChangedTextures(Pass& pass);
  void ForgetUploads();

  // ---- Programs (EffectPrograms.cpp)
  bool LinkPrograms(std::string* error);
  bool CheckActiveUniforms(std::string* error);
  bool SendDefaults(std::string* error);

  // ---- Drawing (EffectDraw.cpp)
  HResult ApplyPass(Pass& pass);

  std::atomic<uint32_t> references_{1};
  devicekit::IDevice* device_ = nullptr;
  CEffectPool* pool_ = nullptr;
  const PayloadModel model_;
  const uint32_t tag_;
  uint64_t nextVersion_ = 1;  // the last version handed out
  std::vector<Parameter> parameters_;
  std::vector<Annotation> annotations_;
  std::vector<Program> programs_;
  std::vector<Technique> techniques_;
  std::vector<Pass> passes_;
  std::vector<float> floats_;
  std::vector<int32_t> ints_;
  UploadScratch scratch_;

  // Drawing state.
  int32_t currentTechnique_ = -1;
  bool begun_ = false;
  int32_t activePass_ = -1;  // index into passes_
  SavedDeviceState saved_;
};

}  // namespace effectkit
