// A GL without glClipControl cannot give Direct3D's depth range: the factory says so instead of
// handing out a device that draws wrong. Mesa is told to hide the function (a program of its own,
// so the override is read before anything else makes a GL context).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kits/device/gl/GlDevice.h"

namespace devicekit::gl::test {
namespace {

TEST(GlNoClipControlTest, FactoryRefusesAGlWithoutClipControl) {
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_clip_control", 1);
  GlFactoryOptions options;
  std::string reason;
  IFactory* factory = CreateFactory(options, &reason);
  if (factory == nullptr && reason.find("glClipControl") == std::string::npos) {
    GTEST_SKIP() << "no headless GL: " << reason;
  }
  EXPECT_EQ(factory, nullptr);
  EXPECT_NE(reason.find("glClipControl"), std::string::npos) << reason;
  if (factory != nullptr) factory->Release();
}

}  // namespace
}  // namespace devicekit::gl::test
