// A worker reads a typed holder while the main thread changes what is registered under its name,
// as job threads do while the game module is loaded and unloaded.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv::test {
namespace {

class IWho : public IBaseInterface {
 public:
  virtual const char* Who() const = 0;
};

class CWho : public IWho {
 public:
  CWho(const char* className, const char* who) : className_(className), who_(who) {}
  const char* GetClassName() const override { return className_; }
  const char* Who() const override { return who_; }

 private:
  // Only the pointers are kept, so the strings must outlive the object; the test passes literals.
  const char* className_;
  const char* who_;
};

TEST(InterfaceHolderThreads, AWorkerReadsWhileTheMainThreadSwitchesImplementations) {
  CWho first("CFirst", "first");
  CWho second("CSecond", "second");
  // Stays registered throughout, so the holder has first to fall back on whenever the newer
  // registration leaves. That is why the worker counts a null as wrong.
  CInterfaceRegistration base(&first, "IWho.Default");
  TInterfaceHolder<IWho> holder("IWho.Default");
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<int> wrong{0};
  std::thread worker([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      // Read once into a local, so that the null check and both comparisons look at the same
      // implementation even if a switch happens between them.
      const IWho* who = holder.GetInterface();
      if (who == nullptr ||
          (std::strcmp(who->Who(), "first") != 0 && std::strcmp(who->Who(), "second") != 0)) {
        wrong.fetch_add(1, std::memory_order_relaxed);
      }
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // Each pass switches twice: to second when newer is built and back to first when it is destroyed
  // at the end of the pass.
  for (int i = 0; i < 2000; ++i) {
    CInterfaceRegistration newer(&second, "IWho.Default");
    EXPECT_EQ(holder.GetInterface(), &second);
  }
  while (reads.load(std::memory_order_relaxed) < 100) std::this_thread::yield();
  // Set only after 100 reads, because the loop above may end before the worker has run at all, and
  // zero wrong reads would then prove nothing.
  stop.store(true, std::memory_order_relaxed);
  worker.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(holder.GetInterface(), &first);
}

}  // namespace
}  // namespace qv::test
