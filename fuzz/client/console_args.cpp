// The "+" console commands of the command line: arguments split from arbitrary bytes (at zero
// bytes) become console lines. Properties: every line fits the line buffer, starts with '(' and
// holds only bytes of the arguments and the "(", ") " framing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/client/ConsoleArgs.h"
#include "fuzz/common/FuzzCheck.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());

  const std::vector<std::string> lines = qv::BuildConsoleArgLines(pointers.size(), pointers.data());
  for (const std::string& line : lines) {
    Check(line.size() < qv::kConsoleArgLineSize);
    Check(!line.empty() && line[0] == '(');
    Check(line.find('\0') == std::string::npos);
  }
  return 0;
}
