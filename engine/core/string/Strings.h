// The engine's string routines: fixed buffers that are never overrun, null-safe comparisons,
// duplicates, path extensions, and a short-string holder.
//
// Contract
// - Every routine that writes takes the buffer size (in characters) and always leaves the result
//   terminated when the size is not 0. A null source counts as the empty string.
// - Comparisons: a null string sorts before every non-null one (even ""); two nulls are equal.
//   Case folding is ASCII-only and does not depend on the locale.
// - Narrow text is UTF-8 in char; wide text is UTF-16 in char16_t (never wchar_t).
// - Every function may be called from any thread; a buffer or CHeapString belongs to one thread
//   at a time.
// - Conversions between UTF-8 and UTF-16 are in TextConvert.h; the name hash is in NameHash.h.
#pragma once

#include <cstdarg>
#include <cstddef>

#define QV_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

namespace qv {

// Buffer sizes the engine uses for names, messages and paths.
constexpr size_t kStrSize32 = 32;
constexpr size_t kStrSize255 = 255;
constexpr size_t kStrSize256 = 256;
constexpr size_t kMaxPathSize = 260;

// ---- Narrow text ----

size_t StrLen(const char* text);    // null gives 0
bool StrIsEmpty(const char* text);  // null or ""

// Copies with truncation; nothing for a null destination or size 0.
void StrCopy(char* dst, const char* src, size_t size);
// Copies at most n characters of src, with truncation to the buffer.
void StrCopyN(char* dst, const char* src, size_t size, size_t n);
// Appends with truncation; dst must already be terminated within size.
void StrAppend(char* dst, const char* src, size_t size);

// printf-style formatting into dst. Returns the characters written, or -1 when the text was
// truncated, the destination is null or size is 0, or the format failed. A truncated result
// keeps as much as fits and is terminated. A null format counts as "".
int StrFormatV(char* dst, size_t size, const char* fmt, va_list args);
int StrFormat(char* dst, size_t size, const char* fmt, ...) QV_PRINTF_FORMAT(3, 4);
int StrFormat32(char* dst, const char* fmt, ...) QV_PRINTF_FORMAT(2, 3);      // 32 characters
int FormatString255(char* dst, const char* fmt, ...) QV_PRINTF_FORMAT(2, 3);  // 255 characters
int FormatString256(char* dst, const char* fmt, ...) QV_PRINTF_FORMAT(2, 3);  // 256 characters
int StrFormat260(char* dst, const char* fmt, ...) QV_PRINTF_FORMAT(2, 3);     // 260 characters

// Byte-wise unsigned comparison: negative, 0 or positive.
int StrCompare(const char* a, const char* b);
// The same with ASCII letters folded to one case.
int StrICompare(const char* a, const char* b);
// Compares at most n characters.
int StrNCompare(const char* a, const char* b, size_t n);

// A copy through operator new[]; null for null. Free with StrFreeEngine.
char* StrDupEngine(const char* text);
void StrFreeEngine(char* text);
// A copy through MemAlloc; null for null or "" (and when the allocation fails). Free with MemFree.
char* StrDup(const char* text);

// Index just after the last '.' of the path's last component; -1 when there is none.
int FindExtension(const char* path);
// True when the path's extension equals ext (given without the dot), ignoring ASCII case.
bool HasExtension(const char* path, const char* ext);
// Replaces the path's extension with ext (given without the dot), or appends "." and ext when the
// path's last component has none. False, with the path unchanged, for a null path or when the
// result would not fit in size characters with its terminator.
bool ReplaceExtension(char* path, size_t size, const char* ext);

// A text holder: shorter texts live in a 32-character inline buffer, 32 characters or more on the
// heap (StrDup). Get() is never null.
class CHeapString {
 public:
  static constexpr size_t kInlineSize = 32;

  CHeapString() = default;
  explicit CHeapString(const char* text) { Set(text); }
  CHeapString(const CHeapString& other) { Set(other.Get()); }
  CHeapString& operator=(const CHeapString& other);
  ~CHeapString() { Clear(); }

  // Replaces the text. False (and empty) when a long text cannot be allocated.
  bool Set(const char* text);
  // Frees and empties.
  void Clear();

  const char* Get() const { return heap_ != nullptr ? heap_ : inline_; }
  size_t Length() const { return StrLen(Get()); }
  bool IsEmpty() const { return Get()[0] == '\0'; }
  bool IsOnHeap() const { return heap_ != nullptr; }

 private:
  char* heap_ = nullptr;
  char inline_[kInlineSize] = {};
};

// ---- Wide text (UTF-16 in char16_t) ----

size_t WStrLen(const char16_t* text);
bool WStrIsEmpty(const char16_t* text);
void WStrCopy(char16_t* dst, const char16_t* src, size_t size);
int WStrCompare(const char16_t* a, const char16_t* b);  // by 16-bit unit, same null rules
// A copy through MemAlloc; null for null or "". Free with MemFree.
char16_t* WStrDup(const char16_t* text);

// Wide formatting with the narrow form's results (-1 on truncation, always terminated).
// Conversions: %s and %ls take char16_t text, %hs takes narrow UTF-8 text (converted), %c takes a
// UTF-16 unit (as int), %d %i %u %x %X %o with the length modifiers hh h l ll z j t, %f %F %e %E
// %g %G (double), %p, and %%. Flags '-', '0', '+', ' ', '#', width and precision (numbers or
// '*') behave as in printf. An unknown conversion fails the call (-1, empty result).
int WStrFormatV(char16_t* dst, size_t size, const char16_t* fmt, va_list args);
int WStrFormat(char16_t* dst, size_t size, const char16_t* fmt, ...);

}  // namespace qv
