// The program entry. Until the engine's start-up arrives it starts the job threads as the engine
// will, runs the core demo and stops them again; command-line arguments are accepted and not used
// yet.
#include <cstdio>

#include "engine/app/CoreDemo.h"
#include "engine/core/job/JobSystem.h"

int main(int argc, char** argv) {
  static_cast<void>(argc);
  static_cast<void>(argv);
  if (!qv::GetJobSystem().Start()) {
    std::fprintf(stderr, "Could not start the job threads\n");
    return 1;
  }
  const int result = qv::RunCoreDemo();
  qv::GetJobSystem().Stop();
  return result;
}
