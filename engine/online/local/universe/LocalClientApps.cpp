// The application's standing with the universe: the user's anti-cheat ban flag.
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

namespace {

class LocalApps final : public PlatformApps {
 public:
  explicit LocalApps(const LocalClientLink& link) : link_(link) {}
  bool IsAntiCheatBanned() override {
    return link_.universe.Locked([&](UniverseState& state, UniverseContext&) {
      const UniverseUser* user = state.users.Find(link_.user);
      return user != nullptr && user->antiCheatBanned;
    });
  }

 private:
  LocalClientLink link_;
};

}  // namespace

std::unique_ptr<PlatformApps> MakeLocalAppsInterface(const LocalClientLink& link) {
  return std::make_unique<LocalApps>(link);
}

}  // namespace qv
