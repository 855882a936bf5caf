// Helpers of the console tests: printed lines in a compact form for comparisons.
#pragma once

#include <cstdio>
#include <string>

#include "modules/console/ConsoleOutputCapture.h"

namespace qv::test {

// "V:" for the value colour, "W:" for the warning colour, else the colour in hex; one line per
// print, joined with '\n'.
inline std::string DescribeOutput(CConsoleOutputCapture& capture) {
  std::string out;
  for (const CConsoleOutputCapture::Line& line : capture.Take()) {
    if (!out.empty()) out += '\n';
    if (line.colour == kConsoleColourValue) {
      out += "V:";
    } else if (line.colour == kConsoleColourWarning) {
      out += "W:";
    } else {
      char colour[16];
      std::snprintf(colour, sizeof(colour), "%08x:", line.colour);
      out += colour;
    }
    out += line.text;
  }
  return out;
}

}  // namespace qv::test
