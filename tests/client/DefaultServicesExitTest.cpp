// The client's own services end with the client's Terminate alone. A process that ends without it
// (a library calling exit(), as Xlib's own handler does when the display goes) must not tear them
// down from a static destructor, where the statics they reach may already be gone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/client/ClientServices.h"
#include "engine/ui/UIMgr.h"

namespace qv::test {
namespace {

TEST(DefaultClientServicesExitTest, AnExitWithoutTerminateTearsNoServiceDown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered before the services exist, so it runs after their destructors would: the
        // user-interface manager the services made is still there.
        std::atexit([] { std::_Exit(GetUIMgrInstance() != nullptr ? 0 : 3); });
        ClientServices services = DefaultClientServices();
        services.ui->Create();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::test
