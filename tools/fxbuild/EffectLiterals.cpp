/*
 * Turns number text into values with std::from_chars and accepts it only if the whole text was
 * consumed. The sign comes separately and is applied last; ReadFloatLiteral hands hexadecimal text
 * to ReadIntLiteral.
 */
#include "tools/fxbuild/EffectLiterals.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "tools/fxbuild/EffectBuildError.h"

namespace qv::tools {

int64_t ReadIntLiteral(const std::string& text, bool negative, uint32_t line) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  int base = 10;
  // A bare `0x` stays decimal: parsing stops at the x, so it is refused as not an integer.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    begin += 2;
    base = 16;
  }
  uint64_t value = 0;
  const auto [stop, fault] = std::from_chars(begin, end, value, base);
  // The magnitude may reach 4294967295 with either sign, so the result needs the int64_t.
  if (fault == std::errc::result_out_of_range || (fault == std::errc() && stop == end && value > 0xFFFFFFFFull)) {
    throw EffectSourceFault(line, "the number " + text + " is too large");
  }
  if (fault != std::errc() || stop != end || begin == end) {
    throw EffectSourceFault(line, "\"" + text + "\" is not an integer");
  }
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

float ReadFloatLiteral(const std::string& text, bool negative, uint32_t line) {
  // Comes before the suffix is cut, or `0x1F` would lose its last digit.
  if (text.find_first_of("xX") != std::string::npos) {
    return static_cast<float>(ReadIntLiteral(text, negative, line));
  }
  std::string digits = text;
  if (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F')) digits.pop_back();
  double value = 0.0;
  const char* end = digits.data() + digits.size();
  const auto [stop, fault] = std::from_chars(digits.data(), end, value, std::chars_format::general);
  // Written as a negated `<=` so that NaN, which fails every comparison, is refused along with
  // infinity.
  if (fault == std::errc::result_out_of_range ||
      (fault == std::errc() && stop == end && !(std::fabs(value) <= std::numeric_limits<float>::max()))) {
    throw EffectSourceFault(line, "the number " + text + " does not fit a float");
  }
  if (fault != std::errc() || stop != end || digits.empty()) {
    throw EffectSourceFault(line, "\"" + text + "\" is not a number");
  }
  return static_cast<float>(negative ? -value : value);
}

}  // namespace qv::tools
