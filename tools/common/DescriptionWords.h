// The pieces the text descriptions of tools/ are read with: a line split into words, and a finite
// float that takes a whole word.
//
// Threads: any; nothing is shared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

// The line's words, split at white space.
std::vector<std::string> SplitWords(std::string_view line);
// True when the whole word is a finite float.
bool ParseFloat(const std::string& text, float& out);

}  // namespace qv::tools
