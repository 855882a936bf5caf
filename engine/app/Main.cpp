// The program entry. Until the engine's start-up arrives it runs the core demo; command-line
// arguments are accepted and not used yet.
#include "engine/app/CoreDemo.h"

int main(int argc, char** argv) {
  static_cast<void>(argc);
  static_cast<void>(argv);
  return qv::RunCoreDemo();
}
