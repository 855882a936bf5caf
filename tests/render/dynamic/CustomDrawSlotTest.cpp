// The engine client hands the game module the registered custom-draw interface (slot 102).
#include <gtest/gtest.h>

#include "engine/client/EngineClientInterface.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/dynamic/RenderCustomDraw.h"

namespace qv::test {
namespace {

TEST(CustomDrawSlotTest, EngineClientAnswersTheRegisteredInterface) {
  TInterfaceHolder<IEngineClient> client("IEngineClient.Default");
  ASSERT_NE(client.GetInterface(), nullptr);
  IRenderCustomDraw* customDraw = client->GetRenderCustomDraw();
  ASSERT_NE(customDraw, nullptr);
  EXPECT_EQ(customDraw, &GetWin32CustomRender());
  EXPECT_STREQ(customDraw->GetClassName(), "CWin32CustomRender");
}

}  // namespace
}  // namespace qv::test
