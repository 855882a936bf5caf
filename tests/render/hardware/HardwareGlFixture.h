// The process's renderer on GL (llvmpipe) with the sample archive, for the hardware report's GL
// checks; skipped where no EGL display can be made.
#pragma once

#include "tests/render/renderer/ArenaSceneFixture.h"

namespace qv::test {

class HardwareReportGlTest : public ArenaSceneTest {
 protected:
  void SetUp() override {
    if (!StartRenderer(DeviceBackendKind::kGl)) GTEST_SKIP() << "no GL device here";
  }
};

}  // namespace qv::test
