#include "engine/app/entry/AppState.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/app/entry/EntryInternal.h"
#include "engine/app/entry/ProgramEntry.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/platform/Platform.h"

namespace qv {

namespace {
TInterfaceHolder<ICommandLineArgs>& CommandLine() {
  static TInterfaceHolder<ICommandLineArgs> holder("ICommandLineArgs.Default");
  return holder;
}
}  // namespace

// Never destroyed: the record holds the client, which the entry's shutdown terminates. A process
// that ends without it (exit() called from a library) must not terminate the client from a static
// destructor, after the statics it reaches may be gone.
AppState& GetAppState() {
  static AppState& state = *new AppState;
  return state;
}

const char* GetCommandLineValue(const char* name) {
  ICommandLineArgs* args = CommandLine().GetInterface();
  return args ? args->GetValue(name) : nullptr;
}

void TraceEntryStep(const AppState& state, const char* step) {
  if (state.services && state.services->trace) state.services->trace(step);
}

bool ApplyWorkingDirectory(const char* enginePath) {
  const std::string native = ToNativePath(enginePath);
  if (native.empty() || chdir(native.c_str()) != 0) {
    std::fprintf(stderr, "Cannot make '%s' the working folder\n", enginePath);
    return false;
  }
  InvalidatePathCache();
  return true;
}

}  // namespace qv
