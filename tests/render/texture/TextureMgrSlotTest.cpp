// The engine client hands the game module the registered texture service (slot 103).
#include <gtest/gtest.h>

#include "engine/client/EngineClientInterface.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/texture/manager/TextureManager.h"

namespace qv::test {
namespace {

TEST(TextureMgrSlotTest, EngineClientAnswersTheRegisteredService) {
  TInterfaceHolder<IEngineClient> client("IEngineClient.Default");
  ASSERT_NE(client.GetInterface(), nullptr);
  IRenderTextureMgr* textures = client->GetRenderTextureMgr();
  ASSERT_NE(textures, nullptr);
  EXPECT_EQ(textures, &GetTextureMgr());
  EXPECT_STREQ(textures->GetClassName(), "CZTTextureMgr");
}

}  // namespace
}  // namespace qv::test
