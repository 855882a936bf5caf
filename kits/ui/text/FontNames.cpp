/*
 * Lowers ASCII capitals so family names can serve as case-blind keys; other bytes stay.
 */
#include "kits/ui/text/FontNames.h"

namespace uikit {

std::string FoldFamilyName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace uikit
