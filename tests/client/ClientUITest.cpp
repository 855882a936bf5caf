// The engine client's user-interface manager: made over the UI kit by Create, handed out through
// slot 111 while it lives (the latest manager still alive when there are more), terminated and
// deleted by Destroy.
#include <gtest/gtest.h>

#include "engine/client/ClientUI.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "tests/render/renderer/TestRenderer.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/ui/UIMgr.h"
#include "kits/ui/UIKit.h"

namespace qv::test {
namespace {

TEST(ClientUI, CreateMakesTheManagerSlot111AnswersItAndDestroyEndsIt) {
  TInterfaceHolder<IEngineClient> engine{"IEngineClient.Default"};
  ASSERT_TRUE(engine);
  TestRenderer renderer;
  CClientUI ui;
  ui.SetRenderer(&renderer);
  EXPECT_EQ(engine->GetUIMgr(), nullptr);

  ui.Create();
  CUIMgr* manager = ui.GetManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(engine->GetUIMgr(), manager);
  ui.Create();  // a second Create keeps the manager
  EXPECT_EQ(ui.GetManager(), manager);

  // The game module initialises it; the movie types exist until Destroy terminates it.
  ASSERT_TRUE(engine->GetUIMgr()->Init());
  {
    ResourceTypeRef type;
    EXPECT_TRUE(GetResourceTypeRegistry().FindForName("ui\\menu.gfx", type));
  }

  // A manager made and destroyed on the side (a tool, a test) leaves the slot to the client's.
  {
    CUIMgr other(uikit::GetKit());
    EXPECT_EQ(engine->GetUIMgr(), &other);
  }
  EXPECT_EQ(engine->GetUIMgr(), manager);

  ui.Destroy();
  EXPECT_EQ(ui.GetManager(), nullptr);
  EXPECT_EQ(engine->GetUIMgr(), nullptr);
  ResourceTypeRef type;
  EXPECT_FALSE(GetResourceTypeRegistry().FindForName("ui\\menu.gfx", type));
  ui.Destroy();  // nothing left to destroy
}

}  // namespace
}  // namespace qv::test
