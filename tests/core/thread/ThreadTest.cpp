/*
 * Checks the thread wrapper's life cycle: start, running state, join, exit code, reuse and
 * destruction without a join. Thread procedures take a void pointer and return an int. Through
 * that pointer the tests pass a number, a struct to fill in or an event to set. Values written by
 * a thread are read after Join or after a wait on its event, which orders the accesses without a
 * lock.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

#include "engine/core/thread/Thread.h"

namespace qv {
namespace {

// The pointer itself carries the number. It goes through intptr_t, which has the pointer's width,
// and is then narrowed to int, so -1 comes back as -1.
int ReturnArgument(void* argument) { return static_cast<int>(reinterpret_cast<intptr_t>(argument)); }

TEST(CThread, CountsAsRunningUntilJoinedAndKeepsTheExitCode) {
  CThread thread;
  EXPECT_FALSE(thread.IsRunning());
  CEvent finished;
  // The static member has the plain function signature that Start takes. The struct lives on this
  // stack frame, so the thread must be joined before the test returns.
  struct Work {
    CEvent* finished;
    static int Run(void* self) {
      static_cast<Work*>(self)->finished->Set();
      return 42;
    }
  } work{&finished};
  ASSERT_TRUE(thread.Start(&Work::Run, &work, "Worker", 0, 0));
  ASSERT_EQ(finished.Wait(CEvent::kInfinite), CEvent::kSignalled);
  // The procedure has returned (or is about to): the thread still counts until Join.
  EXPECT_TRUE(thread.IsRunning());
  thread.Join();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.GetExitCode(), 42);
  thread.Join();  // a second Join does nothing
  EXPECT_EQ(thread.GetExitCode(), 42);
}

TEST(CThread, ExitCodesRoundTripIncludingNegativeOnes) {
  // The last value is the smallest int, written as a subtraction because 0x80000000 does not fit
  // an int literal.
  for (int code : {0, 1, -1, 0x7fffffff, -0x7fffffff - 1}) {
    CThread thread;
    ASSERT_TRUE(thread.Start(&ReturnArgument, reinterpret_cast<void*>(static_cast<intptr_t>(code)), nullptr));
    thread.Join();
    EXPECT_EQ(thread.GetExitCode(), code);
  }
}

TEST(CThread, RefusesASecondStartBeforeJoinAndCanBeReusedAfter) {
  CThread thread;
  ASSERT_TRUE(thread.Start(&ReturnArgument, reinterpret_cast<void*>(intptr_t{1}), "First"));
  // The exit code of 1 below shows that the refused start left the first thread undisturbed.
  EXPECT_FALSE(thread.Start(&ReturnArgument, reinterpret_cast<void*>(intptr_t{2}), "Second"));
  thread.Join();
  EXPECT_EQ(thread.GetExitCode(), 1);
  ASSERT_TRUE(thread.Start(&ReturnArgument, reinterpret_cast<void*>(intptr_t{3}), "Third"));
  EXPECT_EQ(thread.GetStartRecord().name, "Third");
  thread.Join();
  EXPECT_EQ(thread.GetExitCode(), 3);
}

struct SeenNames {
  std::string full;
  std::string os;
  size_t stackSize = 0;
};

int RecordNames(void* argument) {
  auto* seen = static_cast<SeenNames*>(argument);
  seen->full = GetCurrentThreadName();
  // Linux needs at least 16 bytes here, 15 characters and a terminator.
  char osName[32] = {};
  pthread_getname_np(pthread_self(), osName, sizeof osName);
  seen->os = osName;
  pthread_attr_t attributes;
  // If the query fails, stackSize stays 0 and the caller's minimum check reports it. On success
  // the attributes must be destroyed.
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &seen->stackSize);
    pthread_attr_destroy(&attributes);
  }
  return 0;
}

TEST(CThread, KeepsTheFullNameAndGivesTheSystemFifteenCharacters) {
  // "DownloadableContentLoader" has 25 characters. The system's copy is cut to the first 15, while
  // the engine keeps the whole name.
  const struct {
    const char* name;
    const char* os;
  } cases[] = {{"DownloadableContentLoader", "DownloadableCon"}, {"UDPDriver", "UDPDriver"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeenNames seen;
    CThread thread;
    ASSERT_TRUE(thread.Start(&RecordNames, &seen, c.name, 0, 64 * 1024));
    thread.Join();
    EXPECT_EQ(seen.full, c.name);
    EXPECT_EQ(seen.os, c.os);
    // The 64 KB asked for above is a request; the stack must still reach the engine's minimum.
    EXPECT_GE(seen.stackSize, kMinThreadStackSize);
  }
}

TEST(CThread, AnUnnamedThreadHasAnEmptyName) {
  SeenNames seen;
  CThread thread;
  ASSERT_TRUE(thread.Start(&RecordNames, &seen, ""));
  thread.Join();
  EXPECT_EQ(seen.full, "");
}

TEST(CThread, DestroyingAnUnjoinedThreadLetsItFinish) {
  static std::atomic<bool> ran{false};
  // Static: the detached thread may still be returning from Set when the test ends.
  static CEvent event;
  CEvent* const done = &event;
  {
    // The inner scope destroys the thread object before the wait below, so the procedure has to
    // finish without it.
    CThread thread;
    ASSERT_TRUE(thread.Start(
        [](void* event) {
          // Stored before Set, so the test finds it true once the wait returns.
          ran.store(true);
          static_cast<CEvent*>(event)->Set();
          return 0;
        },
        done, "Detached"));
  }
  EXPECT_EQ(done->Wait(CEvent::kInfinite), CEvent::kSignalled);
  EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace qv
