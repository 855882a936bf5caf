// A private user folder for the light-bake tests, and reading back what they wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tools/slvd/SlvdReader.h"

namespace qv::test {

class UserFolderTest : public testing::Test {
 protected:
  UserFolderTest() {
    folder.MakeFolder("user");
    SetUserDirectoryOverride(folder.Engine("user").c_str());
  }
  ~UserFolderTest() override { SetUserDirectoryOverride(""); }

  std::vector<uint8_t> UserBytes(const std::string& relative) const {
    const std::string bytes = folder.ReadFile("user/" + relative);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  bool ReadSlvd(const std::string& relative, tools::slvd::File& file) const {
    std::string error;
    const bool ok = tools::slvd::ReadFile(UserBytes(relative), file, error);
    EXPECT_TRUE(ok) << relative << ": " << error;
    return ok;
  }

  TempTestFolder folder;
};

}  // namespace qv::test
