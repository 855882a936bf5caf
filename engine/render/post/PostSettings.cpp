#include "engine/render/post/PostSettings.h"

#include <cstring>

namespace qv {
namespace {

// Sequential little-endian reads and writes over one block.
class BlockReader {
 public:
  BlockReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? bytes_[at_++] : (at_++, 0); }
  void Skip(size_t count) { at_ += count; }
  float Float() {
    float value = 0.0f;
    if (at_ + sizeof value <= size_) std::memcpy(&value, bytes_ + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  uint32_t Word() {
    uint32_t value = 0;
    if (at_ + sizeof value <= size_) std::memcpy(&value, bytes_ + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  Vec3 Vector() {
    Vec3 v;
    v.x = Float();
    v.y = Float();
    v.z = Float();
    return v;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

class BlockWriter {
 public:
  BlockWriter(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) { std::memset(bytes_, 0, size_); }
  void Byte(uint8_t value) {
    if (at_ < size_) bytes_[at_] = value;
    ++at_;
  }
  void Skip(size_t count) { at_ += count; }
  void Float(float value) { Put(&value, sizeof value); }
  void Word(uint32_t value) { Put(&value, sizeof value); }
  void Vector(const Vec3& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }

 private:
  void Put(const void* value, size_t size) {
    if (at_ + size <= size_) std::memcpy(bytes_ + at_, value, size);
    at_ += size;
  }
  uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

float WordAsFloat(uint32_t word) {
  float value = 0.0f;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

uint32_t FloatAsWord(float value) {
  uint32_t word = 0;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

}  // namespace

BloomSettings ReadBloomSettings(const RenderSceneParams& params) {
  BlockReader in(params.bloom, sizeof params.bloom);
  BloomSettings s;
  s.enable = in.Byte() != 0;
  in.Skip(3);
  s.exposure = in.Float();
  s.luminanceWeight = in.Float();
  s.imageBlend = in.Float();
  s.imageWeight = in.Float();
  s.z = in.Float();
  s.y = in.Float();
  s.x = in.Float();
  s.radialBlur = in.Word() != 0;
  s.radialLight = in.Vector();
  s.filterScale = in.Float();
  for (float& value : s.radialValues) value = in.Float();
  return s;
}

void WriteBloomSettings(RenderSceneParams& params, const BloomSettings& s) {
  BlockWriter out(params.bloom, sizeof params.bloom);
  out.Byte(s.enable ? 1 : 0);
  out.Skip(3);
  out.Float(s.exposure);
  out.Float(s.luminanceWeight);
  out.Float(s.imageBlend);
  out.Float(s.imageWeight);
  out.Float(s.z);
  out.Float(s.y);
  out.Float(s.x);
  out.Word(s.radialBlur ? 1u : 0u);
  out.Vector(s.radialLight);
  out.Float(s.filterScale);
  for (float value : s.radialValues) out.Float(value);
}

FogSettings ReadFogSettings(const RenderSceneParams& params) {
  BlockReader in(params.fog, sizeof params.fog);
  FogSettings s;
  s.mode = in.Byte();
  in.Skip(1);
  s.fog.red = in.Byte();
  s.fog.green = in.Byte();
  s.fog.blue = in.Byte();
  s.light.red = in.Byte();
  s.light.green = in.Byte();
  s.light.blue = in.Byte();
  s.fog.a = in.Float();
  s.light.a = in.Float();
  s.fog.b = in.Float();
  s.light.b = in.Float();
  s.fog.c = in.Float();
  s.light.c = in.Float();
  s.fog.d = in.Float();
  s.light.d = in.Float();
  s.lightDirection = in.Vector();
  return s;
}

void WriteFogSettings(RenderSceneParams& params, const FogSettings& s) {
  BlockWriter out(params.fog, sizeof params.fog);
  out.Byte(s.mode);
  out.Skip(1);
  out.Byte(s.fog.red);
  out.Byte(s.fog.green);
  out.Byte(s.fog.blue);
  out.Byte(s.light.red);
  out.Byte(s.light.green);
  out.Byte(s.light.blue);
  out.Float(s.fog.a);
  out.Float(s.light.a);
  out.Float(s.fog.b);
  out.Float(s.light.b);
  out.Float(s.fog.c);
  out.Float(s.light.c);
  out.Float(s.fog.d);
  out.Float(s.light.d);
  out.Vector(s.lightDirection);
}

DepthOfFieldSettings ReadDepthOfFieldSettings(const RenderSceneParams& params) {
  BlockReader in(params.depthOfField, sizeof params.depthOfField);
  DepthOfFieldSettings s;
  s.enable = in.Byte() != 0;
  in.Skip(3);
  s.farStart = in.Float();
  s.farEnd = in.Float();
  s.farValue = in.Float();
  s.nearStart = in.Float();
  s.nearEnd = in.Float();
  s.nearValue = in.Float();
  return s;
}

void WriteDepthOfFieldSettings(RenderSceneParams& params, const DepthOfFieldSettings& s) {
  BlockWriter out(params.depthOfField, sizeof params.depthOfField);
  out.Byte(s.enable ? 1 : 0);
  out.Skip(3);
  out.Float(s.farStart);
  out.Float(s.farEnd);
  out.Float(s.farValue);
  out.Float(s.nearStart);
  out.Float(s.nearEnd);
  out.Float(s.nearValue);
}

BoxBlurSettings ReadBoxBlurSettings(const RenderSceneParams& params) {
  BlockReader in(params.boxBlur, sizeof params.boxBlur);
  BoxBlurSettings s;
  s.enable = in.Byte() != 0;
  in.Skip(3);
  s.start = in.Float();
  s.end = in.Float();
  s.value1 = in.Float();
  s.value2 = in.Float();
  return s;
}

void WriteBoxBlurSettings(RenderSceneParams& params, const BoxBlurSettings& s) {
  BlockWriter out(params.boxBlur, sizeof params.boxBlur);
  out.Byte(s.enable ? 1 : 0);
  out.Skip(3);
  out.Float(s.start);
  out.Float(s.end);
  out.Float(s.value1);
  out.Float(s.value2);
}

VignetteSettings ReadVignetteSettings(const RenderSceneParams& params) {
  VignetteSettings s;
  s.enable = params.vignette.enable != 0;
  s.start = WordAsFloat(params.vignette.words[0]);
  s.end = WordAsFloat(params.vignette.words[1]);
  s.value = WordAsFloat(params.vignette.words[2]);
  s.colour = params.vignette.words[3];
  return s;
}

void WriteVignetteSettings(RenderSceneParams& params, const VignetteSettings& s) {
  params.vignette.enable = s.enable ? 1 : 0;
  params.vignette.words[0] = FloatAsWord(s.start);
  params.vignette.words[1] = FloatAsWord(s.end);
  params.vignette.words[2] = FloatAsWord(s.value);
  params.vignette.words[3] = s.colour;
}

PostSwitches ReadPostSwitches(const RenderSceneParams& params) {
  PostSwitches s;
  s.objectMotionBlur = params.switches[2] != 0;
  s.ambientOcclusion = params.switches[3] != 0;
  s.cameraMotionBlur = (params.cameraMotionBlur & 0xFFu) != 0;
  s.velocitySampleScale = params.velocitySampleScale;
  return s;
}

}  // namespace qv
