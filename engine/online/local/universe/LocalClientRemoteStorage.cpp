// The user's cloud files for the universe's application, over the cloud part.
#include "engine/online/local/context/UniverseText.h"
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

namespace {

// Gives the signed-in user access to cloud files, with each operation keyed by user and
// application id. The methods hand their arguments to the cloud part through Cloud, which holds
// the universe's lock for that one operation. A size read before FileRead can therefore be out of
// date by the time of the read.
class LocalRemoteStorage final : public PlatformRemoteStorage {
 public:
  explicit LocalRemoteStorage(const LocalClientLink& link)
      : link_(link), appId_(link.universe.Config().appId) {}

  int32_t GetFileSize(const char* name) override {
    return Cloud([&](UniverseCloud& cloud) { return cloud.GetFileSize(link_.user, appId_, name); });
  }
  int32_t FileRead(const char* name, void* data, int32_t capacity) override {
    return Cloud([&](UniverseCloud& cloud) { return cloud.Read(link_.user, appId_, name, data, capacity); });
  }
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    return Cloud([&](UniverseCloud& cloud) { return cloud.Write(link_.user, appId_, name, data, size); });
  }
  int32_t GetFileCount() override {
    return Cloud([&](UniverseCloud& cloud) { return cloud.Count(link_.user, appId_); });
  }
  bool GetFileNameAndSize(int32_t index, char* name, uint32_t capacity, int32_t* size) override {
    std::string found;
    const bool ok = Cloud(
        [&](UniverseCloud& cloud) { return cloud.NameAndSize(link_.user, appId_, index, &found, size); });
    // Runs after the lock is released and on failure too. found starts empty, so name gets empty
    // text if the lookup stored nothing.
    CopyText(found, name, capacity);
    return ok;
  }

 private:
  // The return type is spelled out instead of deduced, which lets Cloud stand below the methods
  // that call it.
  template <typename F>
  auto Cloud(F&& f) -> decltype(f(std::declval<UniverseCloud&>())) {
    return link_.universe.Locked([&](UniverseState& state, UniverseContext&) { return f(state.cloud); });
  }

  LocalClientLink link_;
  uint32_t appId_;
};

}  // namespace

std::unique_ptr<PlatformRemoteStorage> MakeLocalRemoteStorageInterface(const LocalClientLink& link) {
  return std::make_unique<LocalRemoteStorage>(link);
}

}  // namespace qv
