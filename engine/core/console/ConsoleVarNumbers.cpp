/*
 * Prints or parses the numeric variables. Integers go through the Long32 parsers, so results do
 * not depend on the width of the platform's long, and floats go through strtod.
 */
#include <cstdlib>

#include "engine/core/console/ConsoleArguments.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/console/Long32.h"

namespace qv {

bool CConsoleVarInt::Execute(int argc, const char* const* argv) {
  if (argc <= 0) {
    GetConsoleRepository().Print(kConsoleColourValue, 0, "%s = %d", GetName(), Get());
    return false;
  }
  // Text without digits, such as "abc", parses as 0 and is stored like any other value.
  Set(StrToLong32(console_vars::FirstArgument(argc, argv)));
  return true;
}

bool CConsoleVarUInt::Execute(int argc, const char* const* argv) {
  if (argc <= 0) {
    GetConsoleRepository().Print(kConsoleColourValue, 0, "%s = %u", GetName(), Get());
    return false;
  }
  const char* text = console_vars::FirstArgument(argc, argv);
  // The sign test uses the signed parse, as the value's own parse would wrap "-1" to 0xFFFFFFFF.
  if (StrToLong32(text) < 0) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "Warning: UInt was expecting unsigned input. Leaving variable unchanged.");
    return false;
  }
  // "3000000000" passes the sign test, where it clamps to 2147483647, and is stored here in full.
  Set(StrToULong32(text));
  return true;
}

bool CConsoleVarFloat::Execute(int argc, const char* const* argv) {
  if (argc <= 0) {
    GetConsoleRepository().Print(kConsoleColourValue, 0, "%s = %f", GetName(), static_cast<double>(Get()));
    return false;
  }
  const char* text = console_vars::FirstArgument(argc, argv);
  // strtod stops at the first character it cannot use: "1.5x" stores 1.5.
  Set(text != nullptr ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f);
  return true;
}

}  // namespace qv
