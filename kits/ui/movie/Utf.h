#pragma once
// UTF-8 and UTF-16 conversions for movie texts and values. Bad sequences become U+FFFD. Any thread.
#include <string>
#include <string_view>

namespace uikit::movie {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace uikit::movie
