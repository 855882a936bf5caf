// Material Apply against a plain std::map lookup per entry, side by side, for materials of 10, 30
// and 60 entries with 0, 1 and 2 gathered blocks:
//   BM_MaterialApply/N/B: CMaterialBinding::Apply into the active effect (null device): one
//     forward walk over the key-sorted table, each block walked by a forward cursor.
//   BM_MapLookupApply/N/B: the same entries as a vector of {key, parameter, default value}, each
//     block a std::map from key to value; per entry the usage test, one map::find per block until
//     one has the key, then the same SetMaterialValue.
// Both push the same values into the same effect. Every block overrides a third of the entries
// (block 1 the entries 0, 3, 6, ..., block 2 the entries 1, 4, 7, ... and also 0, 3, 6, ... so the
// first block wins there). The technique uses every entry. "ns_per_entry" is the time per entry.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/null/NullDevice.h"
#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"
#include "tools/material/MaterialWriter.h"

namespace qv {
namespace {

constexpr char kEffectName[] = "shaders\\bench\\material.fxo";

std::string ParameterName(int i) { return "vParam" + std::to_string(i); }

// An effect of `count` float4 material parameters, all used by its technique.
std::vector<uint8_t> BenchEffect(int count) {
  tools::EffectPayloadDescription effect;
  tools::PayloadProgram program{"bench", "void main() {}\n", "void main() {}\n", {}};
  tools::PayloadPass pass;
  pass.name = "P0";
  for (int i = 0; i < count; ++i) {
    tools::PayloadParameter p;
    p.name = ParameterName(i);
    p.parameterClass = effectkit::ParameterClass::kVector;
    p.columns = 4;
    p.annotations = {tools::PayloadAnnotation::Bool("InstanceParam", true)};
    effect.parameters.push_back(p);
    program.uniforms.push_back({p.name, static_cast<uint16_t>(i)});
    pass.usedParameters.push_back(static_cast<uint16_t>(i));
  }
  effect.programs = {program};
  effect.techniques = {{"Translucent_Rigid", {}, {pass}}};
  tools::EffectContainerDescription container;
  container.payload = tools::WriteEffectPayload(effect);
  return tools::WriteEffectContainer(container);
}

struct MapEntry {
  uint32_t key;
  uint16_t parameter;
  float value[4];
};

class ApplyBench {
 public:
  ApplyBench(int count, int blocks) {
    UseNullDeviceBackend(devicekit::null::NullScript());
    RendererRequest request;
    request.settings.width = 64;
    request.settings.height = 64;
    DeviceSettings result;
    if (!GetRenderDevice().Create(request, true, result)) return;
    if (devicekit::null::INullControl* control = GetNullDeviceControl()) control->SetLogging(false);
    const std::vector<uint8_t> effectBytes = BenchEffect(count);
    effect_ = CreateShaderEffect(effectBytes.data(), static_cast<uint32_t>(effectBytes.size()), kEffectName);
    if (effect_ == nullptr) return;

    tools::MaterialContent content;
    content.effectName = kEffectName;
    for (int i = 0; i < count; ++i) {
      const float v = static_cast<float>(i);
      content.parameters.push_back(tools::MaterialParameter::Floats(ParameterName(i), {v, v, v, 1}));
    }
    const std::vector<uint8_t> bytes = tools::WriteMaterial(content);
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const bool read = material_.Read(*stream);
    stream->Release();
    if (!read) return;
    material_.OnLoaded("materials\\bench\\material.mat");
    material_.BindToEffect(effect_);

    for (uint32_t i = 0; i < material_.GetEntryCount(); ++i) {
      const CMaterialBinding::Entry& entry = material_.GetEntries()[i];
      MapEntry mapEntry{entry.key, entry.parameter, {}};
      std::memcpy(mapEntry.value, material_.GetEntryValue(i), sizeof(mapEntry.value));
      entries_.push_back(mapEntry);
    }
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < count; ++i) {
        if (i % 3 != 0 && !(b == 1 && i % 3 == 1)) continue;
        const uint32_t id = GetParameterNameId(ParameterName(i).c_str());
        const float v = 100.0f * static_cast<float>(b + 1) + static_cast<float>(i);
        blocks_[b].SetFloat4(id, v, v, v, 1);
        maps_[b][MakeParameterKey(kParameterTypeFloat4, id)] = {v, v, v, 1};
      }
    }
    uint32_t passes = 0;
    ready_ = effect_->Begin(0, kPassGroupTranslucent, &passes, 0);
  }

  ~ApplyBench() {
    if (ready_) effect_->End();
    material_.Clear();
    if (effect_ != nullptr) DestroyShaderEffect(effect_);
    GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }

  bool Ready() const { return ready_; }
  size_t Entries() const { return entries_.size(); }

  void Apply(int blocks) {
    material_.Apply(nullptr, ParameterDrawContext{}, blocks > 0 ? &blocks_[0] : nullptr);
  }

  // The material's own override: the second gathered block.
  void AddSecondBlock() { GetMaterialRegistry().AddOverride(material_.GetMaterialKey(), &blocks_[1]); }
  void RemoveSecondBlock() { GetMaterialRegistry().RemoveOverride(material_.GetMaterialKey(), &blocks_[1]); }

  void MapApply(int blocks) {
    for (const MapEntry& entry : entries_) {
      const uint16_t parameter = effect_->GetMaterialParameterForTechnique(entry.parameter);
      if (parameter == kNoEffectParameter) continue;
      const float* value = entry.value;
      for (int b = 0; b < blocks; ++b) {
        const auto found = maps_[b].find(entry.key);
        if (found != maps_[b].end()) {
          value = found->second.data();
          break;
        }
      }
      SetMaterialValue(parameter, value, sizeof(entry.value));
    }
  }

  // The value of parameter i in the effect after a push (for the check that both paths agree).
  float Pushed(int i) {
    float value[4] = {};
    effectkit::IEffect* kit = effect_->GetEffect();
    kit->GetValue(kit->GetParameterByName(0, ParameterName(i).c_str()), value, sizeof(value));
    return value[0];
  }

 private:
  CShaderEffect* effect_ = nullptr;
  CMaterialBinding material_;
  CParameterBlock blocks_[2];
  std::map<uint32_t, std::array<float, 4>> maps_[2];
  std::vector<MapEntry> entries_;
  bool ready_ = false;
};

void PerEntry(benchmark::State& state, size_t entries) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
  state.counters["ns_per_entry"] = benchmark::Counter(
      static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Both paths must push the same values before either is timed.
bool SamePushes(ApplyBench& bench, int count, int blocks) {
  std::vector<float> viaApply;
  std::vector<float> viaMap;
  bench.Apply(blocks);
  for (int i = 0; i < count; ++i) viaApply.push_back(bench.Pushed(i));
  bench.MapApply(blocks);
  for (int i = 0; i < count; ++i) viaMap.push_back(bench.Pushed(i));
  return viaApply == viaMap;
}

void BM_MaterialApply(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int blocks = static_cast<int>(state.range(1));
  ApplyBench bench(count, blocks);
  if (!bench.Ready()) return state.SkipWithError("no effect or material");
  if (blocks == 2) bench.AddSecondBlock();
  if (!SamePushes(bench, count, blocks)) return state.SkipWithError("the two paths push different values");
  for (auto _ : state) bench.Apply(blocks);
  if (blocks == 2) bench.RemoveSecondBlock();
  PerEntry(state, bench.Entries());
}

void BM_MapLookupApply(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int blocks = static_cast<int>(state.range(1));
  ApplyBench bench(count, blocks);
  if (!bench.Ready()) return state.SkipWithError("no effect or material");
  if (blocks == 2) bench.AddSecondBlock();
  if (!SamePushes(bench, count, blocks)) return state.SkipWithError("the two paths push different values");
  for (auto _ : state) bench.MapApply(blocks);
  if (blocks == 2) bench.RemoveSecondBlock();
  PerEntry(state, bench.Entries());
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int count : {10, 30, 60}) {
    for (int blocks : {0, 1, 2}) b->Args({count, blocks});
  }
}

BENCHMARK(BM_MaterialApply)->Apply(Sizes);
BENCHMARK(BM_MapLookupApply)->Apply(Sizes);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
