// The renderer's start-up reads and writes the engine client's console values through the
// registered client: the windowed choice follows "Fullscreen" only when its text is exactly
// "True", and "TextureLOD", "ShadowMapSize" and "DrawShadows" get their defaults only where the
// client has no value.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/console/ConsoleState.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/thread/RenderThreadSetting.h"
#include "engine/render/thread/RendererStart.h"
#include "tests/client/ClientFakes.h"

namespace qv::test {
namespace {

class ClientRendererValuesTest : public ::testing::Test {
 protected:
  ClientRendererValuesTest() {
    services_ = fakes_.Services();
    client_ = std::make_unique<CZTClient>(services_, ManualClock::Clock(), &fakes_.module, &args_);
    EXPECT_EQ(client_->Init({}), 0);
    SetRendererThreaded(false);
    UseNullDeviceBackend(devicekit::null::NullScript());
  }
  ~ClientRendererValuesTest() override {
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    SetRendererThreaded(kRenderThreadedBuild);
    client_->Terminate();
  }

  // Starts and stops the renderer; answers the windowed choice its device was created with.
  bool StartedWindowed() {
    RendererRequest request;
    DeviceSettings out;
    EXPECT_TRUE(StartRenderer(request, out));
    const bool windowed = GetRenderDevice().GetPresentParameters().windowed != 0;
    StopRenderer();
    return windowed;
  }

  std::string Text(const char* name) {
    CConsoleValue* value = client_->GetConsoleState().FindValue(name);
    return value != nullptr ? value->GetText() : "(none)";
  }

  FakeServices fakes_;
  ClientServices services_;
  ICommandLineArgsCommonImp args_;
  std::unique_ptr<CZTClient> client_;
};

TEST_F(ClientRendererValuesTest, FullscreenCountsOnlyWhenExactlyTrue) {
  struct Case {
    const char* fullscreen;
    bool windowed;
  };
  const Case cases[] = {{"True", false}, {"true", true}, {"1", true}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullscreen);
    client_->GetConsoleState().Clear();
    client_->GetConsoleState().SetValueString("Fullscreen", c.fullscreen);
    EXPECT_EQ(StartedWindowed(), c.windowed);
  }
}

TEST_F(ClientRendererValuesTest, RendererSettingsGetDefaultsOnlyWhereTheClientHasNone) {
  CConsoleState& console = client_->GetConsoleState();
  console.Clear();
  console.SetValueString("ShadowMapSize", "2048");
  StartedWindowed();
  EXPECT_EQ(Text("TextureLOD"), "1");
  EXPECT_EQ(Text("ShadowMapSize"), "2048");
  EXPECT_EQ(Text("DrawShadows"), "1");

  console.SetValueString("TextureLOD", "0");
  StartedWindowed();
  EXPECT_EQ(Text("TextureLOD"), "0");
}

}  // namespace
}  // namespace qv::test
