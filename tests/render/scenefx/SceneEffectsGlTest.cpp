// The scene's effects on the GL device (llvmpipe, EGL surfaceless): every effect the game's
// content build compiled (the engine's scene effects and the arena's surface effects) is created
// by the effect layer, so each of its programs compiles and links and every uniform the linker
// keeps is one its passes list as used; each has the techniques it has on the null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/thread/RendererRequest.h"

namespace qv {
namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

// The files of that extension in the folders below `root`, sorted.
std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& root, const char* extension) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"shaders/engine", "shaders/arena"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      if (entry.path().extension() == extension) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool CreateDevice() {
  RendererRequest request;
  request.settings.width = 64;
  request.settings.height = 64;
  DeviceSettings result;
  return GetRenderDevice().Create(request, true, result);
}

// The technique keys of each file's effect on the current device; an empty list for a refused one.
std::vector<std::vector<uint32_t>> LoadAll(const std::vector<std::filesystem::path>& files) {
  std::vector<std::vector<uint32_t>> keys;
  for (const auto& file : files) {
    const std::vector<uint8_t> bytes = ReadFile(file);
    CShaderEffect* effect =
        CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), file.filename().c_str());
    keys.emplace_back();
    if (effect == nullptr) continue;
    for (uint32_t i = 0; i < effect->GetTechniqueCount(); ++i)
      keys.back().push_back(effect->GetTechniques()[i].key);
    DestroyShaderEffect(effect);
  }
  return keys;
}

TEST(SceneEffectsGl, EveryBuiltEffectCompilesAndLinks) {
  const std::vector<std::filesystem::path> files = FilesOf(QV_SCENE_CONTENT_DIR, ".fxo");
  // One compiled effect for every source: the engine's 34 and the arena's.
  ASSERT_EQ(files.size(), FilesOf(QV_SCENE_SOURCE_DIR, ".fx").size());
  ASSERT_GE(files.size(), 34u);

  ASSERT_TRUE(UseNullDeviceBackend(devicekit::null::NullScript()));
  ASSERT_TRUE(CreateDevice());
  const std::vector<std::vector<uint32_t>> onNull = LoadAll(files);
  GetRenderDevice().Release();

  setenv("LP_NUM_THREADS", "2", 0);
  ASSERT_TRUE(UseDeviceBackend(DeviceBackendKind::kGl));
  if (!CreateDevice()) {
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    GTEST_SKIP() << "no GL device here (no EGL surfaceless display, or a build without the GL back-end)";
  }
  const std::vector<std::vector<uint32_t>> onGl = LoadAll(files);
  GetRenderDevice().Release();
  UseDeviceBackend(DeviceBackendKind::kAutomatic);

  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    EXPECT_FALSE(onNull[i].empty());
    EXPECT_EQ(onGl[i], onNull[i]);
  }
}

}  // namespace
}  // namespace qv
