/*
 * Prepares the process in a fixed order and then hands control to EngineMain. The command line
 * comes first because the tool-control value read from it decides whether the single-instance
 * check runs at all. The job system starts only after that check, so a second instance leaves with
 * nothing to stop, and it is stopped once EngineMain has returned.
 */
#include <cstdio>
#include <cstring>

#include "engine/app/entry/ProgramEntry.h"
#include "engine/app/errors/EngineErrors.h"
#include "engine/app/instance/SingleInstance.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/job/JobSystem.h"

namespace qv {

int AppMain(int argc, const char* const* argv, const EntryServices& services) {
  static TInterfaceHolder<ICommandLineArgs> commandLine("ICommandLineArgs.Default");
  if (!commandLine || !commandLine->SetFromArgv(argc, argv)) {
    ShowErrorMessage(kEntryErrorCaption, kCommandLineErrorText);
  }
  // Arguments are kept to a fixed length; say so rather than run a cut value unannounced.
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::strlen(argv[i]) > ICommandLineArgsCommonImp::kMaxArgLength) {
      std::fprintf(stderr, "Warning: command-line argument %d is longer than %d characters and was cut\n", i,
                   ICommandLineArgsCommonImp::kMaxArgLength);
    }
  }

  const ToolControl tool =
      ParseToolControl(commandLine ? commandLine->GetValue("RunningUnderToolControl") : nullptr);
  CSingleInstanceGuard guard;
  // Stays null under tool control and when the guard could not be set up, so EngineMain gets a
  // guard to poll only in a confirmed first instance.
  CSingleInstanceGuard* polled = nullptr;
  if (!tool.present) {
    switch (guard.Acquire(services.instanceFolder)) {
      case SingleInstanceResult::kAnotherInstance:
        return 0;
      case SingleInstanceResult::kFirstInstance:
        polled = &guard;
        break;
      case SingleInstanceResult::kUnguarded:
        std::fprintf(stderr, "Running without the single-instance guard: %s\n", guard.GetError());
        break;
    }
  }

  if (!GetJobSystem().Start()) {
    ShowErrorMessage(kEntryErrorCaption, kSystemModulesErrorText);
    return -1;
  }
  const int result = EngineMain(services, polled);
  GetJobSystem().Stop();
  return result;
}

}  // namespace qv
