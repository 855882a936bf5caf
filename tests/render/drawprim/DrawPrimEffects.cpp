/*
 * Builds the four draw-primitive effects in memory and plants them in the resource system as if
 * they had been loaded. Each goes from source text, or a payload given by the test, through a
 * container to a shader effect, which is then wrapped in a resource record and set on the locked
 * handle of its path. The record's type destroys the effect at unload, so the holder must give
 * back its locks and handles before the effects can go.
 */
#include "tests/render/drawprim/DrawPrimEffects.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/system/SystemResources.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/resource/files/EngineResourcePath.h"
#include "tools/fxbuild/EffectCompiler.h"
#include "tools/fxbuild/EffectContainerWriter.h"

namespace qv::test {
namespace {

// The "fxo" handler's part that matters here: finalised data is a shader effect, destroyed when
// the resource unloads.
class LoadedEffectType final : public CResourceType {
 public:
  // Nothing is read from a stream: the constructor below attaches finished effects itself.
  void* Load(IStreamIn&) override { return nullptr; }
  void* Finalize(void* data, const char*) override { return data; }
  void Discard(void*) override {}
  void Destroy(void* data) override {
    if (data != nullptr) DestroyShaderEffect(static_cast<CShaderEffect*>(data));
  }
  uint32_t GetSize(void*) override { return 1; }
};

// A file that cannot be opened gives an empty string, which the caller checks for.
std::string ReadSource(const std::string& fileName) {
  std::ifstream file(std::string(QV_DRAWPRIM_EFFECT_DIR) + "/" + fileName, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

tools::EffectPayloadDescription CompileDrawPrimEffectSource(const std::string& fileName) {
  tools::CompiledEffect compiled;
  tools::EffectBuildError error;
  const std::string text = ReadSource(fileName);
  // The function returns a value, so fatal assertions cannot be used; a failure is recorded and
  // the payload is returned as it stands.
  EXPECT_FALSE(text.empty()) << fileName << " not found in " << QV_DRAWPRIM_EFFECT_DIR;
  EXPECT_TRUE(tools::CompileEffectSource(text, fileName, compiled, error)) << error.Format();
  return compiled.payload;
}

std::vector<uint8_t> ContainerOf(const tools::EffectPayloadDescription& payload) {
  tools::EffectContainerDescription container;
  container.payload = tools::WriteEffectPayload(payload);
  return tools::WriteEffectContainer(container);
}

DrawPrimEffectResources::DrawPrimEffectResources(
    const std::map<uint32_t, tools::EffectPayloadDescription>& replaced) {
  auto* type = new LoadedEffectType();
  // The index is the effect byte, which is also the key into `replaced` and the slot `Get` reads.
  for (uint32_t i = 0; i < 4; ++i) {
    const char* fileName = GetDrawPrimEffectFileName(static_cast<DrawPrimEffect>(i));
    std::string source(fileName);
    // Swaps the four characters of ".fxo" for ".fx", so the name must end in an extension of that
    // length.
    source.replace(source.size() - 4, 4, ".fx");
    const auto found = replaced.find(i);
    const std::vector<uint8_t> bytes =
        ContainerOf(found != replaced.end() ? found->second : CompileDrawPrimEffectSource(source));
    char path[260];
    FormatEngineResourcePath(kEngineResourceShaders, fileName, path, sizeof path);
    effects_[i] = CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), path);
    if (effects_[i] == nullptr || !GetResourceHandle(path, handles_[i])) continue;
    handles_[i]->Lock();
    ResourceData* record = ResourceData::Create(type);
    record->data = effects_[i];
    // When the handle refuses the record, both record and effect are still owned here and are
    // freed separately. The emptied slot makes `AllLoaded` answer false.
    if (!handles_[i]->SetData(record)) {
      ADD_FAILURE() << path << " was loaded already";
      ResourceData::Free(record);
      DestroyShaderEffect(effects_[i]);
      effects_[i] = nullptr;
    }
  }
  type->Release();
}

DrawPrimEffectResources::~DrawPrimEffectResources() {
  // Locks go first, then the references; running the main queue last lets the unloads happen
  // before the destructor returns.
  Unlock();
  for (ResourceHandleRef& handle : handles_) handle.Reset();
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
}

void DrawPrimEffectResources::Unlock() {
  // The flag lets a test unlock early without the destructor unlocking a second time.
  if (!locked_) return;
  locked_ = false;
  for (ResourceHandleRef& handle : handles_) {
    // A slot whose effect was not created has an empty handle.
    if (handle) handle->Unlock();
  }
}

bool DrawPrimEffectResources::AllLoaded() const {
  for (const CShaderEffect* effect : effects_) {
    if (effect == nullptr) return false;
  }
  return true;
}

}  // namespace qv::test
