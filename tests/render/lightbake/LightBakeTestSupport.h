// A private user folder for the light-bake tests (the image files' one), and reading back the
// light-volume files they wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/imagefiles/ImageFilesTestSupport.h"
#include "tools/slvd/SlvdReader.h"

namespace qv::test {

class LightBakeFolderTest : public UserFolderTest {
 protected:
  std::vector<uint8_t> UserBytes(const std::string& relative) const { return ReadUserFile(relative); }
  bool ReadSlvd(const std::string& relative, tools::slvd::File& file) const {
    std::string error;
    const bool ok = tools::slvd::ReadFile(UserBytes(relative), file, error);
    EXPECT_TRUE(ok) << relative << ": " << error;
    return ok;
  }
};

}  // namespace qv::test
