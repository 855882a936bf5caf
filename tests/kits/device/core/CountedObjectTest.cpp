// The caller's and the device's references, and when an object hears of them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kits/device/Device.h"
#include "kits/device/core/CountedObject.h"

namespace devicekit {
namespace {

struct Events {
  int acquired = 0;
  int released = 0;
  int destroyed = 0;
};

class Probe : public CountedObject<IObject> {
 public:
  explicit Probe(Events* events) : events_(events) {}

 protected:
  void OnExternalAcquired() override { ++events_->acquired; }
  void OnExternalReleased() override { ++events_->released; }
  void OnFinalRelease() override {
    ++events_->destroyed;
    delete this;
  }

 private:
  Events* events_;
};

TEST(CountedObject, CallerReleaseOfABoundObjectKeepsItUntilTheDeviceLetsGo) {
  Events events;
  auto* probe = new Probe(&events);
  EXPECT_EQ(probe->AddRef(), 2u);
  EXPECT_EQ(probe->Release(), 1u);
  {
    Binding<IObject> binding;
    binding.Set(probe);
    EXPECT_EQ(probe->InternalCount(), 1u);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(events.released, 1);
    EXPECT_EQ(events.destroyed, 0);
    // A caller's extra release changes nothing.
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(events.released, 1);
    // Handing the bound object out again makes it the caller's once more.
    IObject* shared = binding.Share();
    EXPECT_EQ(shared, probe);
    EXPECT_EQ(events.acquired, 1);
    EXPECT_EQ(shared->Release(), 0u);
    EXPECT_EQ(events.released, 2);
  }
  EXPECT_EQ(events.destroyed, 1);
}

TEST(CountedObject, RebindingReleasesTheOldObject) {
  Events first;
  Events second;
  auto* a = new Probe(&first);
  auto* b = new Probe(&second);
  Binding<IObject> binding;
  binding.Set(a);
  a->Release();
  binding.Set(a);  // the same object again stays alive
  EXPECT_EQ(first.destroyed, 0);
  binding.Set(b);
  EXPECT_EQ(first.destroyed, 1);
  b->Release();
  EXPECT_EQ(second.destroyed, 0);
  binding.Clear();
  EXPECT_EQ(second.destroyed, 1);
}

// The last caller release and the device's last release race on two threads: the object dies
// exactly once, after its release hook.
TEST(CountedObject, RacingLastReleasesDestroyOnce) {
  for (int round = 0; round < 200; ++round) {
    Events events;
    auto* probe = new Probe(&events);
    probe->AddInternalRef();
    std::atomic<bool> go{false};
    std::thread device([&] {
      while (!go.load()) {
      }
      probe->ReleaseInternalRef();
    });
    go.store(true);
    probe->Release();
    device.join();
    ASSERT_EQ(events.destroyed, 1);
    ASSERT_EQ(events.released, 1);
  }
}

}  // namespace
}  // namespace devicekit
