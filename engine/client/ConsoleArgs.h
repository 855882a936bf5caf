// The console commands of the command line: "+name a b" becomes the console line "(name) (a) (b) ".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

// Characters a command line's console line may hold, terminator included; longer lines are cut.
inline constexpr size_t kConsoleArgLineSize = 1024;

// Arguments in order: one starting with '+' runs the command being built and starts "(name) ";
// each further argument appends "(argument) " until a switch (a dash followed by a letter) ends
// the collecting. Lines are cut at kConsoleArgLineSize - 1 bytes, never inside a UTF-8 character.
std::vector<std::string> BuildConsoleArgLines(size_t count, const char* const* args);

}  // namespace qv
