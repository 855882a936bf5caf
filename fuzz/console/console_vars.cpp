// Console-line arguments into variables of every type: each value must match what the C
// library with a 32-bit long (checked against the 64-bit library, clamped) or strtod gives,
// refused values must leave the variable alone, and a command must see its arguments intact.
//
// Input: tokens separated by '\n'; the first also goes to the repository as a command name.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console/ConsoleVars.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

std::vector<std::string> g_commandArgs;

bool RecordArgs(int argc, const char* const* argv) {
  g_commandArgs.clear();
  for (int i = 0; i < argc; ++i) g_commandArgs.emplace_back(argv[i]);
  return true;
}

int64_t ClampedStrtoll(const char* text) {
  long long value = std::strtoll(text, nullptr, 0);
  return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  static CConsoleVarBool boolVar("Fuzz.Bool", false, "");
  static CConsoleVarInt intVar("Fuzz.Int", 0, "");
  static CConsoleVarUInt uintVar("Fuzz.UInt", 5u, "");
  static CConsoleVarFloat floatVar("Fuzz.Float", 0.0f, "");
  static CConsoleVarString stringVar("Fuzz.String", "", "");
  static CConsoleCommand command("Fuzz.Command", &RecordArgs, "");

  std::vector<std::string> tokens(1);
  for (size_t i = 0; i < size && tokens.size() <= 64; ++i) {
    if (data[i] == '\n') {
      tokens.emplace_back();
    } else {
      tokens.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& token : tokens) argv.push_back(token.c_str());
  int argc = static_cast<int>(argv.size());
  const char* first = argv[0];

  bool oldBool = boolVar.Get();
  bool boolSet = boolVar.Execute(argc, argv.data());
  bool expectBoolSet = argc == 1 && (std::strcmp(first, "0") == 0 || std::strcmp(first, "1") == 0);
  Check(boolSet == expectBoolSet);
  Check(boolVar.Get() == (expectBoolSet ? first[0] == '1' : oldBool));

  Check(intVar.Execute(argc, argv.data()));
  Check(intVar.Get() == ClampedStrtoll(first));

  uint32_t oldUInt = uintVar.Get();
  bool uintSet = uintVar.Execute(argc, argv.data());
  if (ClampedStrtoll(first) < 0) {
    Check(!uintSet && uintVar.Get() == oldUInt);
  } else {
    unsigned long long wide = std::strtoull(first, nullptr, 0);
    Check(uintSet && uintVar.Get() == (wide > UINT32_MAX ? UINT32_MAX : wide));
  }

  Check(floatVar.Execute(argc, argv.data()));
  float expected = static_cast<float>(std::strtod(first, nullptr));
  Check(std::isnan(expected) ? std::isnan(floatVar.Get()) : floatVar.Get() == expected);

  Check(stringVar.Execute(argc, argv.data()));
  Check(std::strcmp(stringVar.Get(), first) == 0);

  Check(command.Execute(argc, argv.data()));
  Check(static_cast<int>(g_commandArgs.size()) == argc);
  for (int i = 0; i < argc; ++i) Check(g_commandArgs[i] == argv[i]);

  // The whole input as a command line: name, then arguments. Printing the value with no
  // arguments must also be safe for any registered variable it happens to name.
  GetConsoleRepository().Execute(first, argc - 1, argv.data() + 1);
  GetConsoleRepository().Execute(first, 0, nullptr);
  return 0;
}
