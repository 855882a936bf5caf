// The pieces the text descriptions of tools/ are read with: a line split into words, and the
// numbers that take a whole word.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

// The line's words, split at white space.
std::vector<std::string> SplitWords(std::string_view line);
// Every line's words, "#" starting a comment; entry i holds line i + 1 (empty for a blank line).
std::vector<std::vector<std::string>> SplitDescriptionLines(std::string_view text);
// True when the whole word is a finite float.
bool ParseFloat(const std::string& text, float& out);
// A 32-bit integer taking the whole word: decimal, negative (down to -2^31, stored as 32 bits)
// or "0x" hex.
bool ParseInteger(const std::string& text, uint32_t& out);
// A property record value: an integer as ParseInteger takes it, or a float (its 32 bits) when the
// word has "." or an exponent.
bool ParseRecordValue(const std::string& text, uint32_t& out);

}  // namespace qv::tools
