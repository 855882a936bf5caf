// The platform's utilities (application id, images, overlay state) and the application's standing
// with the platform.
// Threads: any thread (the layer is thread-safe).
#pragma once

#include <cstdint>

namespace qv {

class PlatformUtils {
 public:
  virtual ~PlatformUtils() = default;
  virtual uint32_t GetAppId() = 0;
  // RGBA pixels of an image handle; false when the handle is unknown or `bytes` does not match.
  virtual bool GetImageRgba(int32_t image, uint8_t* pixels, uint32_t bytes) = 0;
  virtual bool IsOverlayEnabled() = 0;
};

class PlatformApps {
 public:
  virtual ~PlatformApps() = default;
  // Whether the user is barred from secured servers by the platform's anti-cheat.
  virtual bool IsAntiCheatBanned() = 0;
};

}  // namespace qv
