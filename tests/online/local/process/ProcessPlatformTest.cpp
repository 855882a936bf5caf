// The process's platform signs in as the login user of an in-process universe.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "engine/online/local/process/ProcessOnlinePlatform.h"

namespace qv {
namespace {

TEST(ProcessPlatformTest, SignsInAsTheLoginNameOfThisProcess) {
  OnlinePlatform& platform = GetProcessOnlinePlatform();
  EXPECT_EQ(&platform, &GetProcessOnlinePlatform());
  EXPECT_FALSE(platform.IsClientPresent());  // its owner starts it
  ASSERT_TRUE(platform.Init());
  const passwd* entry = getpwuid(getuid());
  const std::string expected = entry != nullptr && entry->pw_name[0] != '\0' ? entry->pw_name : "Player";
  EXPECT_EQ(ProcessLoginName(), expected);
  char name[256];
  ASSERT_TRUE(platform.Friends()->GetPersonaName(name, sizeof(name)));
  EXPECT_EQ(std::string(name), expected);
  const OnlineId id = platform.User()->GetUserId();
  EXPECT_TRUE(id.IsValid());
  EXPECT_EQ(id.GetAccountType(), 1u);
  platform.Shutdown();
  EXPECT_EQ(platform.User(), nullptr);
}

}  // namespace
}  // namespace qv
