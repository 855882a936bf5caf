#include <utility>

#include "engine/core/console/ConsoleArguments.h"
#include "engine/core/console/ConsoleVars.h"

namespace qv {

bool CConsoleVarString::Execute(int argc, const char* const* argv) {
  if (argc <= 0) {
    GetConsoleRepository().Print(kConsoleColourValue, 0, "%s = %s", GetName(), Get());
    return false;
  }
  Set(console_vars::FirstArgument(argc, argv));
  return true;
}

void CConsoleVarString::Set(CConsoleStringRef value) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(value_, value);
  }
  // The old value is released here, outside the lock; a reader's snapshot may still hold it.
}

}  // namespace qv
