// Update delivers events without allocating: events arrive allocated by their poster and linked
// through their own ring link. This program counts every allocation made on the test's thread
// while Update runs: global operator new is replaced here, and malloc, calloc and realloc calls
// from the engine's statically linked code are wrapped at link time (-Wl,--wrap).
#include <cstdlib>
#include <new>

// The replacements must be seen by the shared libraries too (the build hides symbols by default).
#define QV_EXPORTED __attribute__((visibility("default")))

#include "engine/online/events/OnlineEvents.h"
#include "tests/online/core/CoreTestKit.h"

extern "C" {
void* __real_malloc(size_t bytes);
void* __real_calloc(size_t count, size_t bytes);
void* __real_realloc(void* block, size_t bytes);
}

namespace {

thread_local bool tCounting = false;
thread_local int tAllocations = 0;

void* CountedAllocate(size_t bytes) {
  if (tCounting) ++tAllocations;
  return __real_malloc(bytes == 0 ? 1 : bytes);
}

}  // namespace

extern "C" {
QV_EXPORTED void* __wrap_malloc(size_t bytes) {
  if (tCounting) ++tAllocations;
  return __real_malloc(bytes);
}
QV_EXPORTED void* __wrap_calloc(size_t count, size_t bytes) {
  if (tCounting) ++tAllocations;
  return __real_calloc(count, bytes);
}
QV_EXPORTED void* __wrap_realloc(void* block, size_t bytes) {
  if (tCounting) ++tAllocations;
  return __real_realloc(block, bytes);
}
}

QV_EXPORTED void* operator new(size_t bytes) {
  if (void* block = CountedAllocate(bytes)) return block;
  throw std::bad_alloc();
}
QV_EXPORTED void* operator new[](size_t bytes) {
  if (void* block = CountedAllocate(bytes)) return block;
  throw std::bad_alloc();
}
QV_EXPORTED void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return CountedAllocate(bytes);
}
QV_EXPORTED void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
  return CountedAllocate(bytes);
}
QV_EXPORTED void operator delete(void* block) noexcept { std::free(block); }
QV_EXPORTED void operator delete[](void* block) noexcept { std::free(block); }
QV_EXPORTED void operator delete(void* block, size_t) noexcept { std::free(block); }
QV_EXPORTED void operator delete[](void* block, size_t) noexcept { std::free(block); }
QV_EXPORTED void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
QV_EXPORTED void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace qv::test {
namespace {

class Receiver : public IFriendsListener {
 public:
  uint32_t GetSide() const override { return 0; }
  void OnPlayerInfo(bool ok, const FriendRecord& record) override { received += ok ? 1 : 0; }
  int received = 0;
};

int CountAllocations(const std::function<void()>& run) {
  tAllocations = 0;
  tCounting = true;
  run();
  tCounting = false;
  return tAllocations;
}

TEST(OnlineDelivery, TheCountingReallyCounts) {
  EXPECT_EQ(CountAllocations([] { delete new int(1); }), 1);
  EXPECT_EQ(CountAllocations([] { std::free(std::malloc(16)); }), 1);
}

TEST(OnlineDelivery, UpdateAllocatesNothingWhateverTheNumberOfEvents) {
  for (const int count : {1, 64, 2048}) {
    CoreUnderTest t;
    Receiver receiver;
    FriendRecord record;
    for (int i = 0; i < count; ++i) {
      t.core->PostEvent(MakeOnlineEvent(7, &receiver, &IFriendsListener::OnPlayerInfo, true, record));
    }
    EXPECT_EQ(CountAllocations([&] { t.core->Update(0); }), 0) << count << " events";
    EXPECT_EQ(receiver.received, count);
  }
}

}  // namespace
}  // namespace qv::test
