// printf-style formatting into UTF-16. The C library has no char16_t printf, so the directives
// are parsed here: text conversions are done directly, numbers are formatted by snprintf from a
// rebuilt narrow directive (their output is ASCII) and widened.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/string/Strings.h"
#include "engine/core/string/UtfCodec.h"

namespace qv {

namespace {

// Bounded output: keeps what fits before the terminator and remembers that something did not.
class WideSink {
 public:
  // The last unit is held back for the terminator, so size must be at least 1: a size of 0 would
  // wrap the capacity to SIZE_MAX. WStrFormatV turns that size away first.
  WideSink(char16_t* dst, size_t size) : dst_(dst), capacity_(size - 1) {}

  void Put(char16_t unit) {
    if (written_ < capacity_) {
      dst_[written_++] = unit;
    } else {
      truncated_ = true;
    }
  }
  void PutCode(char32_t code) {
    char16_t units[2];
    utf::EncodeUtf16(code, units);
    const size_t count = utf::Utf16Units(code);
    if (written_ + count > capacity_) {  // never split a surrogate pair
      truncated_ = true;
      return;
    }
    for (size_t i = 0; i < count; ++i) dst_[written_++] = units[i];
  }
  // Stops at the first unit that does not fit, so a width of 999999999 against a 16-unit buffer
  // costs at most 16 calls of Put rather than a billion.
  void Pad(char16_t unit, size_t count) {
    for (size_t i = 0; i < count && !truncated_; ++i) Put(unit);
  }

  size_t Remaining() const { return capacity_ - written_; }

  // Ends the text and gives its length without the terminator, or -1 if anything was dropped. The
  // shortened text stays in the buffer in that case, unlike after Fail.
  int Finish() {
    // A cut that leaves half a surrogate pair drops the half.
    if (truncated_ && written_ > 0 && dst_[written_ - 1] >= 0xD800 && dst_[written_ - 1] <= 0xDBFF)
      --written_;
    dst_[written_] = u'\0';
    return truncated_ || written_ > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(written_);
  }
  void Fail() {
    written_ = 0;
    dst_[0] = u'\0';
  }

 private:
  char16_t* dst_;
  size_t capacity_;
  size_t written_ = 0;
  bool truncated_ = false;
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrDiff, kLongDouble };

// One parsed directive, filled by ParseDirective from left to right. flags stays a terminated
// string, since PutNumber pastes it into the narrow format with %s.
struct Directive {
  char flags[6] = {};
  size_t flagCount = 0;
  bool leftAlign = false;
  int width = 0;
  int precision = -1;  // none
  Length length = Length::kNone;
  char conversion = 0;
};

bool IsFlag(char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0'; }

// Reads decimal digits, saturating far below INT_MAX so no field can overflow.
int ReadNumber(const char16_t*& p) {
  int value = 0;
  while (*p >= u'0' && *p <= u'9') {
    // Once the value has nine digits it stops growing, but p still moves past the rest: 1234567890
    // reads as 123456789. No digits at all gives 0, which makes "%.s" a precision of 0.
    if (value < 100000000) value = value * 10 + (*p - u'0');
    ++p;
  }
  return value;
}

Length SingleLetterLength(char16_t c) {
  switch (c) {
    case u'z':
      return Length::kSize;
    case u'j':
      return Length::kMax;
    case u't':
      return Length::kPtrDiff;
    case u'L':
      return Length::kLongDouble;
    default:
      return Length::kNone;
  }
}

void AddFlag(Directive* d, char flag) {
  if (flag == '-') d->leftAlign = true;
  // Only five different flags exist and repeats are dropped, so the sixth byte of flags remains
  // the terminator.
  if (d->flagCount < sizeof(d->flags) - 1 && memchr(d->flags, flag, d->flagCount) == nullptr) {
    d->flags[d->flagCount++] = flag;
  }
}

// Parses from just after '%'; false for a directive this formatter does not know.
bool ParseDirective(const char16_t*& p, va_list& args, Directive* d) {
  for (; IsFlag(*p); ++p) AddFlag(d, static_cast<char>(*p));
  if (*p == u'*') {
    ++p;
    // Star arguments are taken here, before the value itself, which is the order in which the
    // caller passed them. args is a reference so that the Put functions go on from the next
    // argument.
    const int width = va_arg(args, int);
    if (width < 0) {  // a negative width means '-' and its magnitude
      AddFlag(d, '-');
      d->width = width == INT_MIN ? INT_MAX : -width;
    } else {
      d->width = width;
    }
  } else {
    d->width = ReadNumber(p);
  }
  if (*p == u'.') {
    ++p;
    if (*p == u'*') {
      ++p;
      const int precision = va_arg(args, int);
      d->precision = precision < 0 ? -1 : precision;
    } else {
      d->precision = ReadNumber(p);
    }
  }
  if (*p == u'h' || *p == u'l') {
    const char16_t letter = *p++;
    const bool doubled = *p == letter;
    if (doubled) ++p;
    if (letter == u'h') {
      d->length = doubled ? Length::kChar : Length::kShort;
    } else {
      d->length = doubled ? Length::kLongLong : Length::kLong;
    }
  } else if (const Length single = SingleLetterLength(*p); single != Length::kNone) {
    ++p;
    d->length = single;
  }
  const char16_t c = *p;
  // The zero test is needed because strchr would find the list's own terminator. The 0x7F test
  // keeps the narrowing cast from changing the letter: 0x0164 would otherwise become 0x64, 'd'.
  if (c == u'\0' || c > 0x7F || strchr("diuxXocsfFeEgGaAp%", static_cast<char>(c)) == nullptr) return false;
  d->conversion = static_cast<char>(c);
  ++p;
  return true;
}

// Pads text with spaces to the width, counted in UTF-16 units: width 5 and 3 units give 2 spaces,
// before the text or, with '-', after it. The caller must count the units beforehand, because
// right-aligned text needs its padding first.
void PutPadded(WideSink& sink, const Directive& d, size_t units, const auto& putText) {
  const size_t width = static_cast<size_t>(d.width);
  const size_t padding = width > units ? width - units : 0;
  if (!d.leftAlign) sink.Pad(u' ', padding);
  putText();
  if (d.leftAlign) sink.Pad(u' ', padding);
}

// %s / %ls: UTF-16 text; the precision caps the units read.
void PutWideText(WideSink& sink, const Directive& d, const char16_t* text) {
  if (text == nullptr) text = u"(null)";
  const size_t limit = d.precision >= 0 ? static_cast<size_t>(d.precision) : SIZE_MAX;
  size_t units = 0;
  while (units < limit && text[units] != u'\0') ++units;
  PutPadded(sink, d, units, [&] {
    for (size_t i = 0; i < units; ++i) sink.Put(text[i]);
  });
}

// %hs: UTF-8 text, converted; the precision caps the UTF-16 units produced (a pair is not split).
void PutNarrowText(WideSink& sink, const Directive& d, const char* text) {
  if (text == nullptr) text = "(null)";
  const size_t limit = d.precision >= 0 ? static_cast<size_t>(d.precision) : SIZE_MAX;
  // First pass: finds how many whole characters fit the precision, without writing. With %.3hs and
  // two characters of two units each, the second would make 4, so units is 2 and only the first is
  // written.
  size_t units = 0, bytes = 0;
  for (size_t used = 0; text[bytes] != '\0'; bytes += used) {
    const size_t add = utf::Utf16Units(utf::DecodeUtf8(text + bytes, SIZE_MAX, &used));
    if (units + add > limit) break;
    units += add;
  }
  PutPadded(sink, d, units, [&] {
    // Second pass: bytes ends on a character boundary found above, so decoding gives the same
    // characters again and the padding already computed still matches.
    for (size_t at = 0, used = 0; at < bytes; at += used)
      sink.PutCode(utf::DecodeUtf8(text + at, bytes - at, &used));
  });
}

// Formats one number with snprintf and a rebuilt narrow directive; false when snprintf fails.
template <typename T>
bool PutNumber(WideSink& sink, const Directive& d, const char* lengthText, T value) {
  char format[48];
  // Width and precision stay stars and are passed as arguments: "%-8.3lld" becomes "%-*.*lld" with
  // 8 and 3. A precision of -1 reaches snprintf as negative, which it treats as absent.
  snprintf(format, sizeof(format), "%%%s*.*%s%c", d.flags, lengthText, d.conversion);
  const int precision = d.precision;
  char local[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int length = snprintf(local, sizeof(local), format, d.width, precision, value);
  if (length < 0) return false;
  // Only the part that can still fit (plus one character to detect the cut) is ever needed.
  size_t keep = static_cast<size_t>(length);
  // With 10 units left and a 200-character result, keep is 11: ten are stored and the eleventh
  // makes Put set truncated_. The cap also bounds the heap block below by the room in dst, not by
  // the width asked for.
  if (keep > sink.Remaining() + 1) keep = sink.Remaining() + 1;
  std::unique_ptr<char[]> large;
  const char* text = local;
  // local holds at most 127 characters and the terminator, so a keep of 128 or more needs a second
  // run into a larger buffer.
  if (keep >= sizeof(local)) {
    large.reset(new char[keep + 1]);
    snprintf(large.get(), keep + 1, format, d.width, precision, value);
    text = large.get();
  }
#pragma GCC diagnostic pop
  for (size_t i = 0; i < keep; ++i) sink.Put(static_cast<unsigned char>(text[i]));
  return true;
}

bool PutSigned(WideSink& sink, const Directive& d, va_list& args) {
  switch (d.length) {
    case Length::kChar:
      // char and short arguments are promoted to int in a variadic call, so int is what must be
      // read. The hh or h handed to snprintf narrows it again: 300 with %hhd prints 44.
      return PutNumber(sink, d, "hh", va_arg(args, int));
    case Length::kShort:
      return PutNumber(sink, d, "h", va_arg(args, int));
    case Length::kLong:
      return PutNumber(sink, d, "l", va_arg(args, long));
    case Length::kLongLong:
      return PutNumber(sink, d, "ll", va_arg(args, long long));
    case Length::kSize:
      return PutNumber(sink, d, "z", va_arg(args, ptrdiff_t));
    case Length::kMax:
      return PutNumber(sink, d, "j", va_arg(args, intmax_t));
    case Length::kPtrDiff:
      return PutNumber(sink, d, "t", va_arg(args, ptrdiff_t));
    case Length::kNone:
      return PutNumber(sink, d, "", va_arg(args, int));
    default:
      return false;
  }
}

bool PutUnsigned(WideSink& sink, const Directive& d, va_list& args) {
  switch (d.length) {
    case Length::kChar:
      return PutNumber(sink, d, "hh", va_arg(args, unsigned));
    case Length::kShort:
      return PutNumber(sink, d, "h", va_arg(args, unsigned));
    case Length::kLong:
      return PutNumber(sink, d, "l", va_arg(args, unsigned long));
    case Length::kLongLong:
      return PutNumber(sink, d, "ll", va_arg(args, unsigned long long));
    case Length::kSize:
      return PutNumber(sink, d, "z", va_arg(args, size_t));
    case Length::kMax:
      return PutNumber(sink, d, "j", va_arg(args, uintmax_t));
    case Length::kPtrDiff:
      return PutNumber(sink, d, "t", va_arg(args, size_t));
    case Length::kNone:
      return PutNumber(sink, d, "", va_arg(args, unsigned));
    default:
      return false;
  }
}

bool PutDirective(WideSink& sink, const Directive& d, va_list& args) {
  switch (d.conversion) {
    case '%':
      // Takes no argument and ignores width and flags, so "%5%" gives a single percent sign.
      sink.Put(u'%');
      return true;
    case 'c': {
      const auto unit = static_cast<char16_t>(va_arg(args, int));
      PutPadded(sink, d, 1, [&] { sink.Put(unit); });
      return true;
    }
    case 's':
      if (d.length == Length::kShort) {
        PutNarrowText(sink, d, va_arg(args, const char*));
      } else if (d.length == Length::kNone || d.length == Length::kLong) {
        PutWideText(sink, d, va_arg(args, const char16_t*));
      } else {
        return false;
      }
      return true;
    case 'd':
    case 'i':
      return PutSigned(sink, d, args);
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      return PutUnsigned(sink, d, args);
    case 'p':
      return d.length == Length::kNone && PutNumber(sink, d, "", va_arg(args, void*));
    default:  // floating point
      if (d.length == Length::kLongDouble) return PutNumber(sink, d, "L", va_arg(args, long double));
      return d.length == Length::kNone || d.length == Length::kLong
                 ? PutNumber(sink, d, "", va_arg(args, double))
                 : false;
  }
}

}  // namespace

int WStrFormatV(char16_t* dst, size_t size, const char16_t* fmt, va_list args) {
  if (dst == nullptr || size == 0) return -1;
  WideSink sink(dst, size);
  va_list work;
  // The helpers work on a copy: a va_list parameter may have decayed to a pointer, which could not
  // bind to their va_list&, and the caller's args stays unread.
  va_copy(work, args);
  bool ok = true;
  for (const char16_t* p = fmt != nullptr ? fmt : u""; *p != u'\0' && ok;) {
    if (*p != u'%') {
      sink.Put(*p++);
      continue;
    }
    ++p;
    Directive directive;
    // After an unknown directive the position of later arguments is uncertain, so the loop ends
    // and the whole output is discarded.
    ok = ParseDirective(p, work, &directive) && PutDirective(sink, directive, work);
  }
  va_end(work);
  if (!ok) {
    sink.Fail();
    return -1;
  }
  return sink.Finish();
}

int WStrFormat(char16_t* dst, size_t size, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int result = WStrFormatV(dst, size, fmt, args);
  va_end(args);
  return result;
}

}  // namespace qv
