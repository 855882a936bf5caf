/*
 * Breaks description text into words and turns single words into numbers. The number parsers
 * demand that the whole word is used up, so "12abc" is refused, not read as 12.
 */
#include "tools/common/DescriptionWords.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace qv::tools {

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::vector<std::string>> SplitDescriptionLines(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  // The <= lets a final newline yield one more, empty entry: "a\n" gives two entries and empty
  // text gives one.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    lines.push_back(SplitWords(line));
    start = end + 1;
  }
  return lines;
}

bool ParseFloat(const std::string& text, float& out) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars accepts "inf" and "nan" too, hence the finiteness test.
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(out);
}

bool ParseInteger(const std::string& text, uint32_t& out) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const bool negative = first != last && *first == '-';
  if (negative) ++first;
  int base = 10;
  if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    first += 2;
    base = 16;
  }
  uint64_t value = 0;
  const auto result = std::from_chars(first, last, value, base);
  // The value is unsigned, so from_chars refuses a second minus sign, as in "--5". A bare "0x"
  // stays decimal and stops at the x.
  if (result.ec != std::errc() || result.ptr != last || first == last) return false;
  if (negative ? value > 0x80000000ull : value > 0xFFFFFFFFull) return false;
  // "-1" becomes 0xFFFFFFFF and "-2147483648" becomes 0x80000000.
  out = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
  return true;
}

bool ParseRecordValue(const std::string& text, uint32_t& out) {
  // E is also a hex digit: without this test "0x1E" would go to the float parser.
  const bool isHex = text.find("0x") != std::string::npos || text.find("0X") != std::string::npos;
  if (!isHex && text.find_first_of(".eE") != std::string::npos) {
    float value = 0.0f;
    if (!ParseFloat(text, value)) return false;
    // "1.5" is stored as 0x3FC00000.
    std::memcpy(&out, &value, sizeof(out));
    return true;
  }
  return ParseInteger(text, out);
}

}  // namespace qv::tools
