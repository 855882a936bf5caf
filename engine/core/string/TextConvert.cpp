/*
 * Converts between UTF-8 and UTF-16 by decoding one code point at a time and encoding it in the
 * other form. The length functions take the same decoding steps as the converters but only add up
 * the units. The buffer classes depend on that match: they measure first, choose the inline or
 * heap buffer, then convert into it.
 */
#include "engine/core/string/TextConvert.h"

#include "engine/core/string/Strings.h"
#include "engine/core/string/UtfCodec.h"

namespace qv {

size_t Utf8ToUtf16Length(const char* text, size_t length) {
  size_t units = 0;
  // The step is whatever the decoder reports as used, so it must consume at least one unit per
  // call for the loop to end.
  for (size_t at = 0, used = 0; text != nullptr && at < length; at += used) {
    units += utf::Utf16Units(utf::DecodeUtf8(text + at, length - at, &used));
  }
  return units;
}

size_t Utf16ToUtf8Length(const char16_t* text, size_t length) {
  size_t units = 0;
  for (size_t at = 0, used = 0; text != nullptr && at < length; at += used) {
    units += utf::Utf8Units(utf::DecodeUtf16(text + at, length - at, &used));
  }
  return units;
}

size_t Utf8ToUtf16(const char* text, size_t length, char16_t* dst, size_t dstSize) {
  if (dst == nullptr || dstSize == 0) return 0;
  size_t written = 0;
  for (size_t at = 0, used = 0; text != nullptr && at < length; at += used) {
    const char32_t code = utf::DecodeUtf8(text + at, length - at, &used);
    const size_t units = utf::Utf16Units(code);
    // One unit is reserved for the terminator. With dstSize 3, "a" followed by a surrogate pair
    // needs 1 + 2 > 2, so the result is just "a".
    if (written + units > dstSize - 1) break;
    utf::EncodeUtf16(code, dst + written);
    written += units;
  }
  dst[written] = u'\0';
  return written;
}

size_t Utf16ToUtf8(const char16_t* text, size_t length, char* dst, size_t dstSize) {
  if (dst == nullptr || dstSize == 0) return 0;
  size_t written = 0;
  for (size_t at = 0, used = 0; text != nullptr && at < length; at += used) {
    const char32_t code = utf::DecodeUtf16(text + at, length - at, &used);
    const size_t units = utf::Utf8Units(code);
    // With dstSize 3 a euro sign, three bytes long, does not fit beside the terminator and the
    // result is empty.
    if (written + units > dstSize - 1) break;
    utf::EncodeUtf8(code, dst + written);
    written += units;
  }
  dst[written] = '\0';
  return written;
}

size_t Utf8ToUtf16(const char* text, char16_t* dst, size_t dstSize) {
  return Utf8ToUtf16(text, StrLen(text), dst, dstSize);
}

size_t Utf16ToUtf8(const char16_t* text, char* dst, size_t dstSize) {
  return Utf16ToUtf8(text, WStrLen(text), dst, dstSize);
}

// The buffers are sized from the exact converted length, so neither the inline nor the heap
// buffer can be too small (a UTF-16 unit may need three UTF-8 bytes, a surrogate pair four).
template <size_t InlineSize>
TConvertToWide<InlineSize>::TConvertToWide(const char* text) {
  inline_[0] = u'\0';
  // Returning here leaves result_ null, which keeps a null text distinct from an empty one.
  if (text == nullptr) return;
  const size_t length = StrLen(text);
  const size_t size = Utf8ToUtf16Length(text, length) + 1;
  char16_t* buffer = inline_;
  // With InlineSize 32, 31 units stay inline and 32 go to the heap. heap_ stays null for inline
  // text, so the destructor's delete does nothing.
  if (size > InlineSize) buffer = heap_ = new char16_t[size];
  length_ = Utf8ToUtf16(text, length, buffer, size);
  result_ = buffer;
}

template <size_t InlineSize>
TConvertToNarrow<InlineSize>::TConvertToNarrow(const char16_t* text) {
  inline_[0] = '\0';
  if (text == nullptr) return;
  const size_t length = WStrLen(text);
  const size_t size = Utf16ToUtf8Length(text, length) + 1;
  char* buffer = inline_;
  // The test uses the converted size: 100 euro signs are 100 units but need 301 bytes, past an
  // inline buffer of 256.
  if (size > InlineSize) buffer = heap_ = new char[size];
  length_ = Utf16ToUtf8(text, length, buffer, size);
  result_ = buffer;
}

// The constructors are defined only in this source file, so another InlineSize needs its own
// instantiation here and an extern declaration in the header.
template class TConvertToWide<32>;
template class TConvertToWide<128>;
template class TConvertToNarrow<256>;

}  // namespace qv
