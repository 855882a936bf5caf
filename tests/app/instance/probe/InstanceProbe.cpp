// Behaves like the program entry around the single-instance guard.
// Usage: app_instance_probe <runtime folder> <run ms> [tool-control value]
// Exit codes: 0 another instance was raised; 3 no guard could be set up; 42 this instance was
// asked to raise while running; 4 it ran for <run ms> without a raise request. Prints "running"
// once it runs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/app/instance/SingleInstance.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const qv::ToolControl tool = qv::ParseToolControl(argc > 3 ? argv[3] : nullptr);
  qv::CSingleInstanceGuard guard;
  if (!tool.present) {
    switch (guard.Acquire(argv[1])) {
      case qv::SingleInstanceResult::kAnotherInstance:
        return 0;
      case qv::SingleInstanceResult::kUnguarded:
        return 3;
      case qv::SingleInstanceResult::kFirstInstance:
        break;
    }
  }
  bool raised = false;
  guard.SetRaiseHandler([](void* context) { *static_cast<bool*>(context) = true; }, &raised);
  printf("running\n");
  fflush(stdout);
  const int runMs = atoi(argv[2]);
  for (int waited = 0; waited < runMs; waited += 5) {
    guard.Poll();
    if (raised) return 42;
    usleep(5000);
  }
  return 4;
}
