// The platform's utilities over the universe: application id, avatar images, overlay state.
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

namespace {

// Serves values that belong to the universe as a whole, not to the linked user: the application
// id, images by handle and the overlay switch. The id is read from the configuration without
// locking; the other two read the users part under the lock.
class LocalUtils final : public PlatformUtils {
 public:
  explicit LocalUtils(const LocalClientLink& link) : link_(link) {}
  uint32_t GetAppId() override { return link_.universe.Config().appId; }
  bool GetImageRgba(int32_t image, uint8_t* pixels, uint32_t bytes) override {
    return link_.universe.Locked([&](UniverseState& state, UniverseContext&) {
      return state.users.GetImageRgba(image, pixels, bytes);
    });
  }
  bool IsOverlayEnabled() override {
    return link_.universe.Locked(
        [](UniverseState& state, UniverseContext&) { return state.users.IsOverlayEnabled(); });
  }

 private:
  LocalClientLink link_;
};

}  // namespace

std::unique_ptr<PlatformUtils> MakeLocalUtilsInterface(const LocalClientLink& link) {
  return std::make_unique<LocalUtils>(link);
}

}  // namespace qv
