#pragma once
// Text split into characters that each name their format: what plain text and markup both become
// before layout. Line breaks ("\n", "\r\n", "\r", <br>) are the character '\n'. Invalid UTF-16
// (a lone surrogate) becomes U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kits/ui/UIKit.h"

namespace uikit {

// Bounds that keep hostile input cheap: sizes outside them are clamped, formats past the count
// reuse the current one, tags nested deeper than the depth are read but change nothing.
inline constexpr float kMinTextPixelSize = 1.0f;
inline constexpr float kMaxTextPixelSize = 512.0f;
inline constexpr size_t kMaxMarkupFormats = 1024;
inline constexpr size_t kMaxMarkupDepth = 64;

struct SStyledChar {
  char32_t character = 0;
  uint16_t format = 0;  // index into SStyledText::formats
};

struct SStyledText {
  std::vector<STextFormat> formats;
  std::vector<SStyledChar> chars;
};

// A format with its size clamped to the bounds above (a size that is not a number becomes 12).
STextFormat SanitisedFormat(const STextFormat& format);

SStyledText ParsePlainText(std::u16string_view text, const STextFormat& format);
// The markup subset: <b>, <i>, <u>, <br>, <font face size color> and
// the five entities; unknown tags are dropped and their text kept; a '<' without a closing '>'
// is text.
SStyledText ParseMarkup(std::u16string_view markup, const STextFormat& format);

void AppendUtf16(std::u16string& out, char32_t character);

}  // namespace uikit
