/*
 * Implements the null-tolerant string routines on plain terminated buffers, and the holder that
 * keeps short text inline and long text on the heap. Writers first bound the length to the buffer,
 * then move the characters and terminate. The formatting functions all funnel into one helper that
 * turns truncation into -1, and the comparisons settle null arguments before looking at any
 * character. Copies come from two allocators, so each must go back through its matching free
 * function.
 */
#include "engine/core/string/Strings.h"

#include <cstdio>
#include <cstring>

#include "engine/core/memory/EngineMemory.h"

namespace qv {

namespace {

// Bytes of 128 and above pass unchanged, so UTF-8 sequences match only when their bytes are
// identical.
constexpr unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Null sorts first; two nulls are equal. Sets `decided` when the nulls settle the order.
int CompareNulls(const void* a, const void* b, bool* decided) {
  *decided = a == nullptr || b == nullptr;
  if (a == nullptr) return b == nullptr ? 0 : -1;
  return b == nullptr ? 1 : 0;
}

int VFormatInto(char* dst, size_t size, const char* fmt, va_list args) {
  if (dst == nullptr || size == 0) return -1;
  // The return value is the length the full text needs, not what was stored. With size 8, a text
  // of 10 characters gives 10, stores 7 and is reported as -1; a text of exactly 8 is truncated
  // too, as the terminator takes a place.
  const int written = vsnprintf(dst, size, fmt != nullptr ? fmt : "", args);
  dst[size - 1] = '\0';
  if (written < 0) {
    dst[0] = '\0';
    return -1;
  }
  return static_cast<size_t>(written) >= size ? -1 : written;
}

}  // namespace

size_t StrLen(const char* text) { return text != nullptr ? strlen(text) : 0; }

bool StrIsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

void StrCopy(char* dst, const char* src, size_t size) {
  if (dst == nullptr || size == 0) return;
  // The search stops at size - 1, so a long source is not scanned to its end. The move below
  // allows source and destination to overlap.
  const size_t length = src != nullptr ? strnlen(src, size - 1) : 0;
  if (length != 0) memmove(dst, src, length);
  dst[length] = '\0';
}

void StrCopyN(char* dst, const char* src, size_t size, size_t n) {
  if (dst == nullptr || size == 0) return;
  // The tighter limit wins: size 8 with n 3 copies up to 3 characters, size 4 with n 10 also up to
  // 3. The source needs no terminator within that limit.
  const size_t limit = n < size - 1 ? n : size - 1;
  const size_t length = src != nullptr ? strnlen(src, limit) : 0;
  if (length != 0) memmove(dst, src, length);
  dst[length] = '\0';
}

void StrAppend(char* dst, const char* src, size_t size) {
  if (dst == nullptr || size == 0) return;
  const size_t used = strnlen(dst, size);
  if (used >= size - 1) {  // full, or not terminated within the buffer
    dst[size - 1] = '\0';
    return;
  }
  // The return above guarantees used is below size - 1, so the room is at least 1 and cannot wrap.
  // With "abcd" in a buffer of 8, 3 more characters fit.
  const size_t length = src != nullptr ? strnlen(src, size - 1 - used) : 0;
  if (length != 0) memmove(dst + used, src, length);
  dst[used + length] = '\0';
}

int StrFormatV(char* dst, size_t size, const char* fmt, va_list args) {
  return VFormatInto(dst, size, fmt, args);
}

int StrFormat(char* dst, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int result = VFormatInto(dst, size, fmt, args);
  va_end(args);
  return result;
}

// No size is passed here or in the other fixed-size forms, so dst must really hold the number of
// characters the constant states.
int StrFormat32(char* dst, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int result = VFormatInto(dst, kStrSize32, fmt, args);
  va_end(args);
  return result;
}

int FormatString255(char* dst, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int result = VFormatInto(dst, kStrSize255, fmt, args);
  va_end(args);
  return result;
}

int FormatString256(char* dst, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int result = VFormatInto(dst, kStrSize256, fmt, args);
  va_end(args);
  return result;
}

int StrFormat260(char* dst, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int result = VFormatInto(dst, kMaxPathSize, fmt, args);
  va_end(args);
  return result;
}

int StrCompare(const char* a, const char* b) {
  bool decided;
  const int byNull = CompareNulls(a, b, &decided);
  return decided ? byNull : strcmp(a, b);  // strcmp compares as unsigned char
}

int StrICompare(const char* a, const char* b) {
  bool decided;
  const int byNull = CompareNulls(a, b, &decided);
  if (decided) return byNull;
  for (;; ++a, ++b) {
    const unsigned char ca = FoldAscii(static_cast<unsigned char>(*a));
    const unsigned char cb = FoldAscii(static_cast<unsigned char>(*b));
    // A shorter text ends the loop through the first test, its terminator differing from the
    // other's character: "ab" against "abC" gives 0 - 99. The second test stops equal texts at
    // their common end.
    if (ca != cb || ca == '\0') return static_cast<int>(ca) - static_cast<int>(cb);
  }
}

int StrNCompare(const char* a, const char* b, size_t n) {
  bool decided;
  const int byNull = CompareNulls(a, b, &decided);
  return decided ? byNull : strncmp(a, b, n);
}

char* StrDupEngine(const char* text) {
  if (text == nullptr) return nullptr;
  // An empty text still gets a one-byte copy here, whereas StrDup answers null for it.
  const size_t size = strlen(text) + 1;
  char* copy = new char[size];
  memcpy(copy, text, size);
  return copy;
}

void StrFreeEngine(char* text) { delete[] text; }

char* StrDup(const char* text) {
  if (StrIsEmpty(text)) return nullptr;
  const size_t size = strlen(text) + 1;
  char* copy = static_cast<char*>(MemAlloc(size));
  if (copy != nullptr) memcpy(copy, text, size);
  return copy;
}

int FindExtension(const char* path) {
  if (path == nullptr) return -1;
  // i stays one past the character examined, so it is already the index after the dot.
  // "dir/file.txt" gives 9, "name." gives 5 (an empty extension), and "a.b/c" meets the slash
  // first and gives -1.
  for (size_t i = strlen(path); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '.') return static_cast<int>(i);
    if (c == '/' || c == '\\') return -1;
  }
  return -1;
}

bool HasExtension(const char* path, const char* ext) {
  const int start = FindExtension(path);
  // The extension runs to the path's terminator, so it is compared as a string in place. A null
  // ext never matches, not even an empty extension.
  return start >= 0 && StrICompare(path + start, ext) == 0;
}

bool ReplaceExtension(char* path, size_t size, const char* ext) {
  if (path == nullptr) return false;
  const int start = FindExtension(path);
  const size_t base = start >= 0 ? static_cast<size_t>(start) - 1 : strlen(path);  // up to the dot
  const size_t extLength = StrLen(ext);
  // The left side is the terminator's index. Turning "a.txt" into "a.json" gives 1 + 1 + 4 = 6, so
  // size must be at least 7. Testing before the first write is what leaves the path unchanged on
  // failure.
  if (size == 0 || base + 1 + extLength >= size) return false;
  path[base] = '.';
  if (extLength != 0) memcpy(path + base + 1, ext, extLength);
  path[base + 1 + extLength] = '\0';
  return true;
}

// ---- CHeapString ----

CHeapString& CHeapString::operator=(const CHeapString& other) {
  if (this != &other) Set(other.Get());
  return *this;
}

bool CHeapString::Set(const char* text) {
  const size_t length = StrLen(text);
  char* oldHeap = heap_;
  if (length >= kInlineSize) {
    heap_ = StrDup(text);  // before freeing: text may lie in the old heap copy
    inline_[0] = '\0';
    MemFree(oldHeap);
    // The text has at least 32 characters here, so null can only mean a failed allocation, not
    // StrDup's answer for empty text. Get() then falls back to the emptied inline buffer.
    return heap_ != nullptr;
  }
  // text may point into inline_ itself, hence a move, or into the old heap copy, which is
  // therefore freed only after the characters are out of it.
  memmove(inline_, length != 0 ? text : "", length);
  inline_[length] = '\0';
  heap_ = nullptr;
  MemFree(oldHeap);
  return true;
}

void CHeapString::Clear() {
  MemFree(heap_);
  heap_ = nullptr;
  inline_[0] = '\0';
}

// ---- Wide text ----

size_t WStrLen(const char16_t* text) {
  if (text == nullptr) return 0;
  // Counts 16-bit units, so a surrogate pair adds 2.
  size_t length = 0;
  while (text[length] != u'\0') ++length;
  return length;
}

bool WStrIsEmpty(const char16_t* text) { return text == nullptr || text[0] == u'\0'; }

void WStrCopy(char16_t* dst, const char16_t* src, size_t size) {
  if (dst == nullptr || size == 0) return;
  size_t length = 0;
  if (src != nullptr) {
    while (length < size - 1 && src[length] != u'\0') ++length;
  }
  if (length != 0) memmove(dst, src, length * sizeof(char16_t));
  dst[length] = u'\0';
}

int WStrCompare(const char16_t* a, const char16_t* b) {
  bool decided;
  const int byNull = CompareNulls(a, b, &decided);
  if (decided) return byNull;
  for (;; ++a, ++b) {
    // The order is by unit, not by code point: a surrogate pair starts at 0xD800 or above and
    // sorts before U+FFFD. Both units widen to int, so the difference cannot overflow.
    if (*a != *b || *a == u'\0') return static_cast<int>(*a) - static_cast<int>(*b);
  }
}

char16_t* WStrDup(const char16_t* text) {
  if (WStrIsEmpty(text)) return nullptr;
  // The size is in bytes and includes the terminator: two units need 6.
  const size_t bytes = (WStrLen(text) + 1) * sizeof(char16_t);
  auto* copy = static_cast<char16_t*>(MemAlloc(bytes));
  if (copy != nullptr) memcpy(copy, text, bytes);
  return copy;
}

}  // namespace qv
