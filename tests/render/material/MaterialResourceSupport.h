// Materials and effects loaded the way the engine loads them: ".mat" and ".fxo" files in a private
// mounted folder, the real "mat" and "fxo" handlers registered on the render finalisation queue
// (the "fxo" handler creates effects through the render-service seam, which binds and unbinds
// their materials), and the renderer's device on the null back-end for the effects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/material/Material.h"
#include "engine/render/thread/FxoResourceType.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "kits/device/null/NullDevice.h"
#include "tests/render/material/MaterialEffectSupport.h"
#include "tests/render/thread/FakeClientValues.h"
#include "tests/resource/core/ResourceTestSupport.h"
#include "tools/material/MaterialWriter.h"

namespace qv::test {

class MaterialResourceTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    clientValues.values["ShadowMapSize"] = "1024";
    SetRendererClientValues(&clientValues);
    UseNullDeviceBackend(devicekit::null::NullScript());
    RendererRequest request;
    request.settings.width = 64;
    request.settings.height = 64;
    DeviceSettings result;
    ASSERT_TRUE(GetRenderDevice().Create(request, true, result));
    deviceMade = true;
    for (const auto& [name, type] : {std::pair{kMaterialTypeName, CreateMaterialResourceType()},
                                     std::pair{kFxoTypeName, CreateFxoResourceType()}}) {
      ASSERT_TRUE(GetResourceTypeRegistry().Add(name, type, kFinalizeQueueRender));
      type->Release();
    }
  }

  void TearDown() override {
    // The effects and materials still loaded go in the manager's shutdown, while the device lives.
    ResourceCoreTest::TearDown();
    GetResourceTypeRegistry().Remove(kMaterialTypeName);
    GetResourceTypeRegistry().Remove(kFxoTypeName);
    if (deviceMade) GetRenderDevice().Release();
    SetRendererClientValues(nullptr);
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }

  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  void WriteEffect(const std::string& name, const std::vector<EffectParameterDecl>& parameters,
                   const std::vector<EffectTechniqueDecl>& techniques) {
    WriteBytes(name, BuildMaterialEffect(parameters, techniques));
  }
  void WriteMaterial(const std::string& name, const tools::MaterialContent& content) {
    WriteBytes(name, tools::WriteMaterial(content));
  }
  // Loads and finalises what was asked for, as the loader and the render thread do.
  void Settle() {
    Serve();
    Finalise(-1.0, kFinalizeQueueRender);
  }
  static CShaderEffect* EffectOf(ResourceHandle* handle) {
    return handle != nullptr && handle->IsLoaded() ? static_cast<CShaderEffect*>(handle->PeekData()) : nullptr;
  }

  FakeClientValues clientValues;
  bool deviceMade = false;
};

}  // namespace qv::test
