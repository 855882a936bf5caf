// The four draw-primitive effects as the system resources find them: each compiled from its
// source in game/shaders/internal (what qv-fxbuild builds into the sample archive) or from a
// payload the test gives, made a shader effect and attached, loaded, to the resource handle of
// "shaders\internal\<file name>". The handles stay locked while the holder lives; its end unloads
// them (the effects are destroyed by the unload, as the "fxo" handler destroys its effects).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/resource/core/ResourceHandle.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace qv {
class CShaderEffect;
}

namespace qv::test {

// The payload of a draw-primitive effect source file (e.g. "DrawPrimModulateNoBlend.fx").
tools::EffectPayloadDescription CompileDrawPrimEffectSource(const std::string& fileName);

// A version-4 container of the payload.
std::vector<uint8_t> ContainerOf(const tools::EffectPayloadDescription& payload);

class DrawPrimEffectResources {
 public:
  // `replaced`: effect byte -> the payload to load in place of the source's.
  explicit DrawPrimEffectResources(const std::map<uint32_t, tools::EffectPayloadDescription>& replaced = {});
  ~DrawPrimEffectResources();
  DrawPrimEffectResources(const DrawPrimEffectResources&) = delete;
  DrawPrimEffectResources& operator=(const DrawPrimEffectResources&) = delete;

  // Null when it did not load.
  CShaderEffect* Get(uint32_t effectByte) const { return effects_[effectByte]; }
  bool AllLoaded() const;
  // Gives the holder's locks back early (the effects unload once nobody else holds them).
  void Unlock();

 private:
  ResourceHandleRef handles_[4];
  CShaderEffect* effects_[4] = {};
  bool locked_ = true;
};

}  // namespace qv::test
