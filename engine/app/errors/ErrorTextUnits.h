// Helpers of this folder for measuring and cleaning UTF-8 text in UTF-16 units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::error_detail {

// The longest prefix of text, in whole characters, that takes at most maxUnits UTF-16 units, with
// every ill-formed sequence replaced by U+FFFD; a zero byte ends the text.
std::string CleanUtf8(std::string_view text, size_t maxUnits);
// The same into a fixed buffer of outSize bytes (also cut where the bytes would not fit), always
// terminated when outSize > 0; answers the bytes written. Does not allocate.
size_t CleanUtf8Into(std::string_view text, size_t maxUnits, char* out, size_t outSize);

// UTF-16 units of text that CleanUtf8 has already made well-formed.
size_t Utf16UnitsOfCleanText(std::string_view text);

}  // namespace qv::error_detail
