/*
 * Checks what argument parsing reports and keeps when memory runs out. BudgetMemory replaces the
 * engine's allocator for a scope and returns null once its budget is spent, so a test picks which
 * allocation fails. Each test declares the allocator, then the override, then the argument object;
 * destruction runs the other way, so the object is gone before the override ends and the allocator
 * dies.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/memory/EngineMemory.h"

namespace qv {
namespace {

// Serves the first `budget` container allocations from the real allocator, then fails.
class BudgetMemory final : public IMemory {
 public:
  explicit BudgetMemory(int budget) : budget_(budget) {}

  void* AllocTagged(size_t size, const MemTag& tag) override {
    // The budget is compared before it is lowered, so a budget of 1 serves one call and refuses
    // the next. The three allocating calls share it.
    return budget_-- > 0 ? real_->AllocTagged(size, tag) : nullptr;
  }
  void* Alloc(size_t size) override { return budget_-- > 0 ? real_->Alloc(size) : nullptr; }
  void* AllocAligned(size_t size, size_t alignment) override {
    return budget_-- > 0 ? real_->AllocAligned(size, alignment) : nullptr;
  }
  void Free(void* block) override { real_->Free(block); }
  void* AllocBlock(int sizeClass, const MemTag& tag) override { return nullptr; }
  void FreeBlock(int sizeClass, void* block) override {}
  IMemoryPool* CreatePool(size_t, size_t, int) override { return nullptr; }
  void SetOutOfMemoryHandler(OutOfMemoryHandler, void*) override {}

 private:
  // Fetched while the object is constructed, which in these tests happens before the override is
  // installed.
  IMemory* real_ = MemGetIMemoryFromModule();
  int budget_;
};

std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "w" + std::to_string(i) + " ";
  return text;
}

TEST(CommandLineMemoryTest, ParseStopsWithFalseWhenTheListCannotGrow) {
  // The words are w0 to w39. With a budget of 1, w0 to w31 are kept and w32 is the first that
  // finds no room.
  const std::string text = Words(40);
  {
    BudgetMemory memory(0);
    ScopedEngineMemoryOverride useMemory(&memory);
    ICommandLineArgsCommonImp args;
    EXPECT_FALSE(args.Parse(text.c_str()));
    EXPECT_EQ(args.GetCount(), 0);
  }
  {
    // The first block holds 32 arguments; growing past them fails and keeps what was read.
    BudgetMemory memory(1);
    ScopedEngineMemoryOverride useMemory(&memory);
    ICommandLineArgsCommonImp args;
    EXPECT_FALSE(args.Parse(text.c_str()));
    ASSERT_EQ(args.GetCount(), 32);
    EXPECT_STREQ(args.GetArg(31), "w31");
    EXPECT_EQ(args.GetArg(32), nullptr);
  }
}

// With a budget of 0 not even the program name can be stored, so the list stays empty.
TEST(CommandLineMemoryTest, SetFromArgvReportsAFailedStore) {
  BudgetMemory memory(0);
  ScopedEngineMemoryOverride useMemory(&memory);
  const char* argv[] = {"quorvane", "-x"};
  ICommandLineArgsCommonImp args;
  EXPECT_FALSE(args.SetFromArgv(2, argv));
  EXPECT_EQ(args.GetCount(), 0);
}

}  // namespace
}  // namespace qv
