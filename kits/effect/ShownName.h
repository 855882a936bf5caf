// A name from a payload as a message shows it: quoted, printable ASCII, anything else as '?'.
#pragma once

#include <string>

namespace effectkit {

inline std::string ShownName(const std::string& name) {
  std::string shown = "'";
  for (const char c : name) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  return shown + "'";
}

}  // namespace effectkit
