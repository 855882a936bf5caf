// Conversions between narrow text (UTF-8, the system code page) and wide text (UTF-16 in
// char16_t). Pure functions and stack-bound buffer classes; any thread.
//
// Malformed input never overruns and never fails: each invalid or truncated UTF-8 sequence
// (the maximal ill-formed subpart) and each lone surrogate becomes U+FFFD. Valid input round-trips
// exactly. Lengths are in code units (bytes for UTF-8, char16_t for UTF-16), without terminator.
#pragma once

#include <cstddef>

namespace qv {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Units the converted text needs (no terminator).
size_t Utf8ToUtf16Length(const char* text, size_t length);
size_t Utf16ToUtf8Length(const char16_t* text, size_t length);

// Converts `length` units of text into dst, which holds dstSize units with the terminator. Stops
// before a character that does not fit whole (a surrogate pair or a multi-byte sequence is never
// split), always terminates when dstSize > 0, and returns the units written (no terminator).
// A null text converts as empty.
size_t Utf8ToUtf16(const char* text, size_t length, char16_t* dst, size_t dstSize);
size_t Utf16ToUtf8(const char16_t* text, size_t length, char* dst, size_t dstSize);

// Terminated-text forms (null converts as empty).
size_t Utf8ToUtf16(const char* text, char16_t* dst, size_t dstSize);
size_t Utf16ToUtf8(const char16_t* text, char* dst, size_t dstSize);

// Scoped conversion of a terminated text: the result lives in an inline buffer of InlineSize units
// or, for longer text, in a heap buffer (operator new[]) freed by the destructor. A null text gives
// a null result.
template <size_t InlineSize>
class TConvertToWide {
 public:
  explicit TConvertToWide(const char* text);
  ~TConvertToWide() { delete[] heap_; }
  TConvertToWide(const TConvertToWide&) = delete;
  TConvertToWide& operator=(const TConvertToWide&) = delete;

  const char16_t* Get() const { return result_; }
  operator const char16_t*() const { return result_; }
  size_t Length() const { return length_; }
  bool IsOnHeap() const { return heap_ != nullptr; }

 private:
  char16_t inline_[InlineSize];
  char16_t* heap_ = nullptr;
  const char16_t* result_ = nullptr;
  size_t length_ = 0;
};

template <size_t InlineSize>
class TConvertToNarrow {
 public:
  explicit TConvertToNarrow(const char16_t* text);
  ~TConvertToNarrow() { delete[] heap_; }
  TConvertToNarrow(const TConvertToNarrow&) = delete;
  TConvertToNarrow& operator=(const TConvertToNarrow&) = delete;

  const char* Get() const { return result_; }
  operator const char*() const { return result_; }
  size_t Length() const { return length_; }
  bool IsOnHeap() const { return heap_ != nullptr; }

 private:
  char inline_[InlineSize];
  char* heap_ = nullptr;
  const char* result_ = nullptr;
  size_t length_ = 0;
};

using ConvertToWide32 = TConvertToWide<32>;
using ConvertToWide128 = TConvertToWide<128>;
using ConvertToNarrow256 = TConvertToNarrow<256>;

extern template class TConvertToWide<32>;
extern template class TConvertToWide<128>;
extern template class TConvertToNarrow<256>;

}  // namespace qv
