#include "engine/render/device/GlDeviceBackend.h"

#include "kits/device/gl/GlDevice.h"

namespace qv {

devicekit::IFactory* CreateGlDeviceFactory(bool headless, std::string* error) {
  devicekit::gl::GlFactoryOptions options;
  options.headless = headless;
  std::string reason;
  devicekit::IFactory* factory = devicekit::gl::CreateFactory(options, &reason);
  if (factory == nullptr && error != nullptr) *error = reason.empty() ? "no reason given" : reason;
  return factory;
}

}  // namespace qv
