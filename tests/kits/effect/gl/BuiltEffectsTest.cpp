// The engine's effect sources as the build compiles them load in both devices with the same
// parameter-use answers (the used lists the compiler computed satisfy GL's linker).
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kits/device/gl/GlDevice.h"
#include "kits/device/null/NullDevice.h"
#include "kits/effect/Effect.h"
#include "tools/fxbuild/EffectCompiler.h"

namespace effectkit::test {
namespace {

using devicekit::kOk;

// Lists the full paths of the .fx files directly inside the source directory. A directory that
// cannot be opened gives an empty list, which the test's first assertion turns into a failure.
std::vector<std::string> EffectSources() {
  std::vector<std::string> paths;
  DIR* dir = opendir(QV_GAME_EFFECT_SOURCES);
  if (dir == nullptr) return paths;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The length test keeps the unsigned subtraction from wrapping: "a.fx" has size 4 and is
    // compared from position 1, while a bare ".fx" is left out.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".fx") == 0) {
      paths.push_back(std::string(QV_GAME_EFFECT_SOURCES) + "/" + name);
    }
  }
  closedir(dir);
  // readdir promises no order, so sorting keeps the sequence of effects the same from run to run.
  std::sort(paths.begin(), paths.end());
  return paths;
}

devicekit::PresentParameters SmallParameters() {
  devicekit::PresentParameters p;
  p.backBufferWidth = 16;
  p.backBufferHeight = 16;
  p.backBufferFormat = devicekit::Format::A8R8G8B8;
  p.backBufferCount = 1;
  p.swapEffect = devicekit::swapeffect::kDiscard;
  p.windowed = 1;
  p.presentationInterval = devicekit::presentinterval::kImmediate;
  return p;
}

// For each technique, the parameters it uses (by IsParameterUsed), as text.
std::string UseTable(IEffect* effect) {
  // Builds one line per technique, such as "T: a b", with techniques and parameters both in index
  // order, so two tables are equal only when the answers match. The checks are EXPECT because
  // gtest's ASSERT macros need a function returning void.
  EffectDesc desc;
  EXPECT_EQ(effect->GetDesc(&desc), kOk);
  std::string table;
  for (uint32_t t = 0; t < desc.techniques; ++t) {
    TechniqueDesc technique;
    EXPECT_EQ(effect->GetTechniqueDesc(effect->GetTechnique(t), &technique), kOk);
    table += std::string(technique.name) + ":";
    for (uint32_t p = 0; p < desc.parameters; ++p) {
      if (!effect->IsParameterUsed(effect->GetParameter(0, p), effect->GetTechnique(t))) continue;
      ParameterDesc parameter;
      EXPECT_EQ(effect->GetParameterDesc(effect->GetParameter(0, p), &parameter), kOk);
      table += std::string(" ") + parameter.name;
    }
    table += "\n";
  }
  return table;
}

TEST(BuiltEffects, LoadInBothDevicesWithTheSameUseTables) {
  const std::vector<std::string> sources = EffectSources();
  ASSERT_FALSE(sources.empty()) << "no effect sources in " << QV_GAME_EFFECT_SOURCES;

  devicekit::IFactory* nullFactory = devicekit::null::CreateFactory();
  devicekit::PresentParameters p = SmallParameters();
  devicekit::IDevice* nullDevice = nullptr;
  ASSERT_EQ(nullFactory->CreateDevice(0, devicekit::DeviceType::Hal, nullptr,
                                      devicekit::create::kHardwareVertexProcessing, &p, &nullDevice),
            kOk);
  // Asks Mesa's software rasteriser for two threads. The final 0 keeps a value already in the
  // environment, and the call comes before the GL factory so that the driver can see it.
  setenv("LP_NUM_THREADS", "2", 0);
  std::string reason;
  devicekit::gl::GlFactoryOptions options;
  options.headless = true;
  devicekit::IFactory* glFactory = devicekit::gl::CreateFactory(options, &reason);
  devicekit::IDevice* glDevice = nullptr;
  // Without a factory glDevice stays null and the null device is still tested; with one, a device
  // that cannot be created fails the test.
  if (glFactory != nullptr) {
    // Filled in afresh, since the first CreateDevice had a pointer to this structure and could
    // have changed it.
    p = SmallParameters();
    ASSERT_EQ(glFactory->CreateDevice(0, devicekit::DeviceType::Hal, nullptr,
                                      devicekit::create::kHardwareVertexProcessing | devicekit::create::kMultithreaded,
                                      &p, &glDevice),
              kOk);
  }

  for (const std::string& path : sources) {
    SCOPED_TRACE(path);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    qv::tools::CompiledEffect compiled;
    qv::tools::EffectBuildError error;
    ASSERT_TRUE(qv::tools::CompileEffectSource(text.str(), path, compiled, error));
    const std::vector<uint8_t> payload = qv::tools::WriteEffectPayload(compiled.payload);
    std::string tables[2];
    devicekit::IDevice* devices[2] = {nullDevice, glDevice};
    for (int d = 0; d < 2; ++d) {
      if (devices[d] == nullptr) continue;
      IEffect* effect = nullptr;
      char log[2048] = {};
      ASSERT_EQ(CreateEffect(devices[d], payload.data(), static_cast<uint32_t>(payload.size()), 0, nullptr, &effect,
                             log, sizeof log),
                kOk)
          << (d == 0 ? "null: " : "GL: ") << log;
      tables[d] = UseTable(effect);
      // Released in every round, because the live-object and reference counts checked at the end
      // must come to zero.
      effect->Release();
    }
    // Even a technique using no parameters adds its name and a colon, so an empty table means no
    // techniques were reported.
    EXPECT_FALSE(tables[0].empty());
    if (glDevice != nullptr) {
      EXPECT_EQ(tables[0], tables[1]);
    }
  }

  if (glDevice != nullptr) {
    EXPECT_EQ(glDevice->Release(), 0u);
  }
  if (glFactory != nullptr) glFactory->Release();
  // Counted before the release below, as the control is reached through the device.
  EXPECT_EQ(devicekit::null::GetControl(nullDevice)->CountLiveObjects(), 0u);
  nullDevice->Release();
  nullFactory->Release();
  // Comes last because GTEST_SKIP returns from the test: the null device's checks and the clean-up
  // have run by then.
  if (glFactory == nullptr) GTEST_SKIP() << "loaded on the null device only; no headless GL: " << reason;
}

}  // namespace
}  // namespace effectkit::test
