// The formatter of error templates: the message-formatting subset the data file may use, over a
// typed list of inserts. Templates come from a data file, so a directive never decides how an insert is
// read: the insert's own type does, and a directive that does not suit it is set aside.

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/app/errors/EngineErrors.h"
#include "engine/app/errors/ErrorTextUnits.h"

namespace qv {
namespace {

// Longest directive between the '!' marks that is looked at; a longer one is no directive.
constexpr size_t kMaxDirectiveLength = 32;
// Widths and precisions above this could never fit in a result anyway.
constexpr unsigned kMaxFieldSize = kEngineErrorBufferSize;

enum class Conversion { kNone, kSigned, kUnsigned, kText };

struct FormatDirective {
  std::string flags;  // printf flags, as written
  unsigned width = 0;
  bool hasPrecision = false;
  unsigned precision = 0;
  char conversion = 0;
  Conversion kind = Conversion::kNone;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ReadNumber(std::string_view text, size_t& at, unsigned& value) {
  const size_t start = at;
  value = 0;
  while (at < text.size() && IsDigit(text[at])) {
    if (at - start >= 4) return false;  // more digits than any field could use
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    ++at;
  }
  return value <= kMaxFieldSize;
}

// Parses "[flags][width][.precision][length]conversion" and nothing more; kNone when it is not
// one of the conversions the insert types can take.
FormatDirective ParseDirective(std::string_view text) {
  FormatDirective directive;
  size_t at = 0;
  while (at < text.size() && std::string_view("-+ #0").find(text[at]) != std::string_view::npos) {
    directive.flags += text[at++];
  }
  if (!ReadNumber(text, at, directive.width)) return {};
  if (at < text.size() && text[at] == '.') {
    ++at;
    directive.hasPrecision = true;
    if (!ReadNumber(text, at, directive.precision)) return {};
  }
  // Length modifiers say how a C argument would be read; a typed insert keeps its own width.
  for (std::string_view length : {"I64", "I32", "hh", "ll", "h", "l", "w", "I", "j", "z", "t"}) {
    if (text.substr(at, length.size()) == length) {
      at += length.size();
      break;
    }
  }
  if (at + 1 != text.size()) return {};
  directive.conversion = text[at];
  switch (directive.conversion) {
    case 'd':
    case 'i':
      directive.kind = Conversion::kSigned;
      break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      directive.kind = Conversion::kUnsigned;
      break;
    case 's':
    case 'S':
      directive.kind = Conversion::kText;
      break;
    default:
      directive.kind = Conversion::kNone;
  }
  return directive;
}

Conversion KindOf(const ErrorInsert& insert) {
  if (std::holds_alternative<int64_t>(insert)) return Conversion::kSigned;
  if (std::holds_alternative<uint32_t>(insert)) return Conversion::kUnsigned;
  return Conversion::kText;
}

std::string FormatNumber(const FormatDirective& directive, const ErrorInsert& insert) {
  std::string format = "%";
  for (const char flag : directive.flags) {
    // '#' has a meaning only for the octal and hexadecimal conversions.
    if (flag == '#' &&
        (directive.conversion == 'd' || directive.conversion == 'i' || directive.conversion == 'u'))
      continue;
    format += flag;
  }
  if (directive.width != 0) format += std::to_string(directive.width);
  if (directive.hasPrecision) {
    format += '.';
    format += std::to_string(directive.precision);
  }
  char buffer[kMaxFieldSize + 64];
  if (const auto* value = std::get_if<int64_t>(&insert)) {
    format += "ll";
    format += directive.conversion;
    std::snprintf(buffer, sizeof(buffer), format.c_str(), static_cast<long long>(*value));
  } else {
    format += directive.conversion;
    std::snprintf(buffer, sizeof(buffer), format.c_str(), static_cast<unsigned>(std::get<uint32_t>(insert)));
  }
  return buffer;
}

// Text inserts measure precision and width in UTF-16 units, as wide text would.
std::string FormatText(const FormatDirective& directive, const std::string& cleanText) {
  std::string text =
      directive.hasPrecision ? error_detail::CleanUtf8(cleanText, directive.precision) : cleanText;
  const size_t units = error_detail::Utf16UnitsOfCleanText(text);
  if (units >= directive.width) return text;
  const std::string padding(directive.width - units, ' ');
  return directive.flags.find('-') != std::string::npos ? text + padding : padding + text;
}

std::string NaturalForm(const ErrorInsert& insert) {
  if (const auto* value = std::get_if<int64_t>(&insert)) return std::to_string(*value);
  if (const auto* value = std::get_if<uint32_t>(&insert)) return std::to_string(*value);
  return std::get<std::string>(insert);
}

// Appends clean text while it fits in the budget.
class BoundedOutput {
 public:
  BoundedOutput(std::string& out, size_t maxUnits) : out_(out), maxUnits_(maxUnits) {}
  bool Append(std::string_view cleanText) {
    units_ += error_detail::Utf16UnitsOfCleanText(cleanText);
    if (units_ > maxUnits_) return false;
    out_.append(cleanText);
    return true;
  }
  size_t RemainingUnits() const { return maxUnits_ - units_; }

 private:
  std::string& out_;
  size_t maxUnits_;
  size_t units_ = 0;
};

}  // namespace

bool FormatErrorTemplate(std::string_view templateText, ErrorInserts inserts, std::string& out,
                         size_t bufferUnits) {
  out.clear();
  if (bufferUnits == 0) return false;
  if (bufferUnits > kEngineErrorBufferSize) bufferUnits = kEngineErrorBufferSize;
  const std::string text = error_detail::CleanUtf8(templateText, SIZE_MAX);
  BoundedOutput output(out, bufferUnits - 1);
  auto fail = [&out] {
    out.clear();
    return false;
  };

  size_t at = 0;
  while (at < text.size()) {
    const size_t percent = text.find('%', at);
    if (!output.Append(std::string_view(text).substr(at, percent - at))) return fail();
    if (percent == std::string::npos) break;
    at = percent + 1;
    if (at >= text.size()) {
      if (!output.Append("%")) return fail();
      break;
    }
    const char next = text[at];
    if (next == '0') break;  // ends the text here
    if (next == '%' || next == 'n') {
      if (!output.Append(next == '%' ? "%" : "\n")) return fail();
      ++at;
      continue;
    }
    if (next < '1' || next > '9') {
      if (!output.Append("%")) return fail();  // not an escape: left as written
      continue;
    }

    size_t number = static_cast<size_t>(next - '0');
    size_t end = at + 1;
    if (end < text.size() && IsDigit(text[end]))
      number = number * 10 + static_cast<size_t>(text[end++] - '0');
    if (number > inserts.size()) {
      // No insert behind the number: the reference stays as written.
      if (!output.Append(std::string_view(text).substr(percent, end - percent))) return fail();
      at = end;
      continue;
    }
    const ErrorInsert& insert = inserts[number - 1];
    FormatDirective directive;
    if (end < text.size() && text[end] == '!') {
      const size_t close = text.find('!', end + 1);
      if (close != std::string::npos && close - end - 1 <= kMaxDirectiveLength) {
        directive = ParseDirective(std::string_view(text).substr(end + 1, close - end - 1));
        end = close + 1;
      }
    }
    std::string rendered;
    if (directive.kind != Conversion::kNone && directive.kind == KindOf(insert)) {
      rendered = directive.kind == Conversion::kText
                     ? FormatText(directive, error_detail::CleanUtf8(std::get<std::string>(insert),
                                                                     output.RemainingUnits() + 1))
                     : FormatNumber(directive, insert);
    } else {
      rendered = error_detail::CleanUtf8(NaturalForm(insert), output.RemainingUnits() + 1);
    }
    if (!output.Append(rendered)) return fail();
    at = end;
  }
  return true;
}

}  // namespace qv
