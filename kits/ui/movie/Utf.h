#pragma once
// UTF-8 and UTF-16 conversions for movie texts and values. Bad sequences become U+FFFD. Any thread.
#include <string>
#include <string_view>

namespace uikit::movie {

// False for any bad sequence (overlong forms, surrogates, code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace uikit::movie
