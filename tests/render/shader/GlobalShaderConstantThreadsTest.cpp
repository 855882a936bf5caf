// The global-constant registry under threads: the game module and loading effects find and make
// constants by name from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/shader/GlobalShaderConstant.h"

namespace qv {
namespace {

// Runs work(0) and work(1) on two threads that start together.
template <typename Work>
void RunOnTwoThreads(Work work) {
  std::atomic<int> ready{0};
  auto start = [&](int thread) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    work(thread);
  };
  std::thread first(start, 0);
  std::thread second(start, 1);
  first.join();
  second.join();
}

// Two threads asking for the same new names get one constant per name, never two.
TEST(GlobalShaderConstantThreadsTest, ThreadsAskingForOneNameShareOneConstant) {
  constexpr int kNames = 200;
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back("gsct_Shared" + std::to_string(i));
  std::vector<CGlobalShaderConstant*> got[2];
  RunOnTwoThreads([&](int thread) {
    for (const std::string& name : names)
      got[thread].push_back(FindOrCreateGlobalShaderConstant(name.c_str(), 3));
  });
  for (int i = 0; i < kNames; ++i) {
    ASSERT_NE(got[0][i], nullptr);
    EXPECT_EQ(got[0][i], got[1][i]) << names[i];
    got[0][i]->Release();
    got[1][i]->Release();
    EXPECT_EQ(FindGlobalShaderConstant(3, names[i].c_str()), nullptr) << names[i];
  }
}

// Finds racing with the last release of the same constant: a constant that is going is passed
// over (a new one is made), never handed out after it was freed.
TEST(GlobalShaderConstantThreadsTest, FindRacingTheLastReleaseNeverGetsAFreedConstant) {
  const uint32_t hash = ComputeNameHash("gsct_Churn", 0);
  std::atomic<int> wrong{0};
  RunOnTwoThreads([&](int) {
    for (int i = 0; i < 2000; ++i) {
      CGlobalShaderConstant* constant = FindOrCreateGlobalShaderConstant("gsct_Churn", 5);
      if (constant == nullptr || constant->GetNameHash() != hash) wrong.fetch_add(1);
      if (constant != nullptr) constant->Release();
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(FindGlobalShaderConstant(5, "gsct_Churn"), nullptr);
}

}  // namespace
}  // namespace qv
