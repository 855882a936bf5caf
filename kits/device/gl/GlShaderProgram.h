// A linked GLSL program with the device's epilogues (GlShaderSource.h), its uniforms' values kept
// on the CPU until the next draw that uses it, and its samplers bound to their units.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kits/device/Device.h"
#include "kits/device/core/CountedObject.h"
#include "kits/device/gl/GlApi.h"

namespace devicekit::gl {

class CGlDevice;

// What the epilogues need at a draw, in the form they take it.
struct EpilogueValues {
  float pixelFixup[4] = {};
  float clipPlanes[6][4] = {};
  int32_t alphaFunc = 8;  // cmp::kAlways
  float alphaRef = 0.0f;
  friend bool operator==(const EpilogueValues&, const EpilogueValues&) = default;
};

class CGlShaderProgram final : public CountedObject<IShaderProgram> {
 public:
  // Compiles and links (the caller holds the context). kErrInvalidCall with the compiler's or
  // linker's text in `log` on failure.
  static HResult Create(CGlDevice* device, const ShaderProgramDesc& desc, CGlShaderProgram** program, char* log,
                        size_t logSize);

  int32_t FindUniform(const char* name) const override;
  int32_t FindSampler(const char* name) const override;
  HResult SetFloats(int32_t uniform, const float* values, uint32_t count) override;
  HResult SetInts(int32_t uniform, const int32_t* values, uint32_t count) override;

  GLuint Name() const { return program_; }
  CGlDevice* Device() const { return device_; }
  // Uploads the uniforms set since the last draw and the epilogue values when they changed
  // (`stamp` changes with them: an equal stamp skips the comparison). The program is current
  // (glUseProgram) and the caller holds the context.
  void UploadForDraw(const EpilogueValues& epilogue, uint64_t stamp);

 protected:
  void OnFinalRelease() override;

 private:
  struct Uniform {
    std::string name;
    GLint location = -1;
    GLenum type = 0;
    uint32_t components = 0;  // per element
    uint32_t elements = 0;
    bool integer = false;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    bool dirty = false;
  };
  struct Sampler {
    std::string name;
    uint32_t unit = 0;
  };

  CGlDevice* device_ = nullptr;
  GLuint program_ = 0;
  std::string name_;
  std::vector<Uniform> uniforms_;
  std::vector<Sampler> samplers_;
  GLint fixupLocation_ = -1;
  GLint clipPlanesLocation_ = -1;
  GLint alphaFuncLocation_ = -1;
  GLint alphaRefLocation_ = -1;
  EpilogueValues uploadedEpilogue_;
  bool epilogueUploaded_ = false;
  uint64_t uploadedStamp_ = 0;
  std::atomic<bool> anyDirty_{false};
  mutable std::mutex mutex_;  // the uniform values (set on any thread, read at draws)

  CGlShaderProgram(CGlDevice* device, GLuint program, std::string name);
  void ReadUniforms(const ShaderProgramDesc& desc);
  static void Upload(const Uniform& uniform);
};

}  // namespace devicekit::gl
