// The process's one command-line object.

#include "engine/core/cmdline/CommandLineArgs.h"

namespace qv {

QV_REGISTER_INTERFACE(ICommandLineArgsCommonImp, "ICommandLineArgs.Default");

}  // namespace qv
