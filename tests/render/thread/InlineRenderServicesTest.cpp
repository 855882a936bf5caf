// The renderer's services started inline, with recording render services: the renderer's own steps
// in its order minus the thread, the custom-draw memory and the movie manager, a stop that leaves
// no kind or loader behind and prints no report, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/thread/InlineRenderServices.h"
#include "engine/render/thread/RenderThreadSetting.h"
#include "engine/render/thread/RendererStart.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "tests/render/thread/FakeClientValues.h"
#include "tests/render/thread/RecordingRenderSteps.h"

namespace qv::test {
namespace {

const char* const kKinds[] = {"tex", "fxo", "mesh", "wldmsh", "inst", "wldclnt", "mat", "txanm", "vid"};

bool HasType(const char* kind) {
  ResourceTypeRef type;
  return GetResourceTypeRegistry().FindForName((std::string("probe.") + kind).c_str(), type);
}

class InlineRenderServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRenderServiceSteps(&steps);
    SetRendererClientValues(&client);
  }
  void TearDown() override {
    StopInlineRenderServices();
    StopRenderer();
    SetRenderServiceSteps(nullptr);
    SetRendererClientValues(nullptr);
    SetRendererThreaded(kRenderThreadedBuild);
    for (const char* kind : kKinds) GetResourceLoaderRegistry().Remove(kind);
  }

  bool Start(const char** missing = nullptr) {
    RendererRequest request;
    DeviceSettings out;
    return StartInlineRenderServices(request, out, missing);
  }

  RecordingRenderSteps steps;
  FakeClientValues client;
};

TEST_F(InlineRenderServicesTest, StartAndStopTakeTheRenderersStepsWithoutThreadOrReports) {
  const char* missing = nullptr;
  ASSERT_TRUE(Start(&missing));
  EXPECT_EQ(steps.Names(), (std::vector<std::string>{
                               "device create", "type tex", "type mesh", "type wldmsh", "type vid",
                               "type inst", "type wldclnt", "type txanm", "type mat", "system resources",
                               "draw primitives", "ui renderer", "block bloom", "block velocity pass",
                               "block ambient occlusion", "state machine begin single"}));
  for (const char* kind : kKinds) {
    EXPECT_NE(GetResourceLoaderRegistry().Find(kind), nullptr) << kind;
    EXPECT_TRUE(HasType(kind)) << kind;
  }
  // The recording steps build no system resources, so no engine material can be drawn.
  EXPECT_STREQ(missing, "fog_overlay.mat");
  EXPECT_EQ(client.values["DrawShadows"], "1");  // the renderer's defaults, as its start writes them

  // A second start is refused while they run.
  steps.Clear();
  EXPECT_FALSE(Start());
  EXPECT_TRUE(steps.Names().empty());

  StopInlineRenderServices();
  EXPECT_EQ(steps.Names(),
            (std::vector<std::string>{"system resources release", "draw primitives release",
                                      "block release bloom", "block release velocity pass",
                                      "block release ambient occlusion", "type gone mesh", "type gone wldmsh",
                                      "type gone inst", "type gone txanm", "type gone vid", "type gone mat",
                                      "type gone wldclnt", "type gone tex", "device release unreported",
                                      "named instances clear", "state machine end", "ui renderer forget"}));
  for (const char* kind : kKinds) {
    EXPECT_EQ(GetResourceLoaderRegistry().Find(kind), nullptr) << kind;
    EXPECT_FALSE(HasType(kind)) << kind;
  }
  steps.Clear();
  StopInlineRenderServices();
  EXPECT_TRUE(steps.Names().empty());
  EXPECT_TRUE(Start());  // and it starts again
}

TEST_F(InlineRenderServicesTest, RefusedWhenTheDeviceIsRefusedOrTheRendererRuns) {
  steps.failing = {"device create"};
  EXPECT_FALSE(Start());
  for (const char* kind : kKinds) {
    EXPECT_EQ(GetResourceLoaderRegistry().Find(kind), nullptr) << kind;
    EXPECT_FALSE(HasType(kind)) << kind;
  }
  steps.Clear();
  StopInlineRenderServices();
  EXPECT_TRUE(steps.Names().empty());

  steps.failing.clear();
  SetRendererThreaded(false);
  RendererRequest request;
  DeviceSettings out;
  ASSERT_TRUE(StartRenderer(request, out));
  steps.Clear();
  EXPECT_FALSE(Start());
  EXPECT_TRUE(steps.Names().empty());
}

}  // namespace
}  // namespace qv::test
