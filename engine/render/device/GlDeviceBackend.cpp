#include "engine/render/device/GlDeviceBackend.h"

namespace qv {

// This build carries no GL back-end: the automatic choice falls back to the null device.
devicekit::IFactory* CreateGlDeviceFactory(bool /*headless*/, std::string* error) {
  if (error != nullptr) *error = "this build has no GL back-end";
  return nullptr;
}

}  // namespace qv
