// An effect compiled from source by qv-fxbuild at build time (BuiltEffect.fx) loads on the null
// device and on GL with the same technique keys, global-constant bindings and usage tables: the
// parameter-use lists the builder computed answer alike on both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/shader/GlobalShaderConstant.h"
#include "engine/render/thread/RendererRequest.h"

namespace qv {
namespace {

// Loads a built effect on whichever device is current and copies its tables into plain values, so
// that whole loads can be compared with ==. The test writes the expected tables by hand, checks
// the null device's load against them, then holds a second built file and the GL load to the null
// result. Both back-ends go through the one global render device, so each round must choose the
// back-end, create the device, load, and release it before the next begins.
struct MaterialRow {
  uint32_t key = 0;
  uint32_t type = 0;
  // (vertex kind, pass group, mesh type) of every usage entry that is not "unused".
  std::vector<uint32_t> used;
  bool operator==(const MaterialRow&) const = default;
};

// Equality covers the order of every list as well as its contents. A failed load leaves loaded
// false and the rest at defaults, so it cannot equal the expected tables.
struct Tables {
  bool loaded = false;
  uint16_t sortIndex = 0;
  std::vector<uint32_t> techniqueKeys;
  std::vector<std::pair<std::string, uint32_t>> globals;  // constant name, technique mask
  std::vector<MaterialRow> materials;
  bool operator==(const Tables&) const = default;
};

// A file that cannot be opened gives an empty vector, the same as an empty file; LoadTables passes
// it on without checking.
std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

// Packs one byte per part, so vertex kind 1, pass group 0, mesh type 2 gives 0x10002. Values stay
// distinct while pass group and mesh type are below 256.
uint32_t Combination(uint32_t vertexKind, uint32_t passGroup, uint32_t meshType) {
  return vertexKind << 16 | passGroup << 8 | meshType;
}

// Loads the file on the render device as it is and reads the tables back.
Tables LoadTables(const char* path) {
  Tables tables;
  const std::vector<uint8_t> bytes = ReadFile(path);
  CShaderEffect* effect = CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), "shaders\\built.fxo");
  if (effect == nullptr) return tables;
  tables.loaded = true;
  tables.sortIndex = effect->GetSolidSortIndex();
  for (uint32_t i = 0; i < effect->GetTechniqueCount(); ++i) tables.techniqueKeys.push_back(effect->GetTechniques()[i].key);
  for (uint32_t i = 0; i < effect->GetGlobalBindingCount(); ++i) {
    const CShaderEffect::GlobalBinding& binding = effect->GetGlobalBindings()[i];
    // The name is copied into a std::string, so the tables stay usable after the effect is
    // destroyed.
    tables.globals.emplace_back(binding.constant->GetName(), binding.techniqueMask);
  }
  for (uint16_t p = 0; p < effect->GetMaterialParameterCount(); ++p) {
    const CShaderEffect::MaterialParameter& parameter = effect->GetMaterialParameters()[p];
    MaterialRow row;
    row.key = parameter.key;
    row.type = parameter.type;
    for (uint32_t v = 0; v < kVertexKindCount; ++v) {
      for (uint32_t g = 0; g < kPassGroupCount; ++g) {
        for (uint32_t m = 0; m < kMeshTypeCount; ++m) {
          // Each slot holds either the "unused" marker or the index of the parameter that owns the
          // table.
          const uint16_t entry = parameter.usage[v][g][m];
          if (entry == kNoEffectParameter) continue;
          EXPECT_EQ(entry, p) << "a usage entry names its own parameter";
          // The nested loops add combinations in ascending order, so the expected lists must be
          // written that way too: 0, 0x300, 0x10002.
          row.used.push_back(Combination(v, g, m));
        }
      }
    }
    tables.materials.push_back(row);
  }
  DestroyShaderEffect(effect);
  return tables;
}

// Uses the back-end chosen last, so the choice has to come first. The test treats false as a
// failure on the null device but as a reason to skip on GL.
bool CreateDevice() {
  RendererRequest request;
  request.settings.width = 64;
  request.settings.height = 64;
  DeviceSettings result;
  return GetRenderDevice().Create(request, true, result);
}

// The type fills the top four bits and the low 28 bits of the name's hash fill the rest, so type 3
// gives keys from 0x30000000 to 0x3FFFFFFF.
uint32_t Key(uint32_t type, const char* name) { return type << 28 | (ComputeNameHash(name, 0) & 0x0FFFFFFF); }

TEST(BuiltEffect, LoadsAlikeOnTheNullDeviceAndOnGl) {
  // Written plainly from BuiltEffect.fx.
  Tables expected;
  expected.loaded = true;
  expected.sortIndex = 6;
  expected.techniqueKeys = {0x10100, 0x20100, 0x20202, 0x40100};
  expected.globals = {{"k_mObjectToWorld", 0x70100}, {"k_mObjectToClip", 0x70302}, {"k_vObjectColor", 0x10100}};
  // Rows stand in the effect's parameter order, since row p is read from parameter p.
  expected.materials = {
      {Key(3, "vMaterialColour"), 3, {Combination(0, 0, 0), Combination(0, 3, 0), Combination(1, 0, 2)}},
      {Key(5, "fRimPower"), 5, {Combination(1, 0, 2)}},
      {Key(1, "tDiffuse"), 1, {Combination(0, 0, 0), Combination(1, 0, 2)}},
  };

  ASSERT_TRUE(UseNullDeviceBackend(devicekit::null::NullScript()));
  ASSERT_TRUE(CreateDevice());
  const Tables onNull = LoadTables(QV_BUILT_EFFECT_PATH);
  const Tables onNullVersion3 = LoadTables(QV_BUILT_EFFECT_V3_PATH);
  GetRenderDevice().Release();
  EXPECT_EQ(onNull, expected);
  EXPECT_EQ(onNullVersion3, onNull);

  // The final 0 keeps a thread count already set in the environment.
  setenv("LP_NUM_THREADS", "2", 0);
  ASSERT_TRUE(UseDeviceBackend(DeviceBackendKind::kGl));
  if (!CreateDevice()) {
    // GTEST_SKIP returns at once, so the automatic choice is restored before it for the tests that
    // follow.
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    GTEST_SKIP() << "no GL device here (no EGL surfaceless display, or a build without the GL back-end)";
  }
  const Tables onGl = LoadTables(QV_BUILT_EFFECT_PATH);
  GetRenderDevice().Release();
  UseDeviceBackend(DeviceBackendKind::kAutomatic);
  EXPECT_EQ(onGl, onNull);
}

}  // namespace
}  // namespace qv
