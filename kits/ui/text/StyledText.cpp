/*
 * Turns UTF-16 text, plain or with a small set of tags, into a flat list of characters that each
 * hold an index into a table of formats. Both parsers feed one builder, which owns the table and
 * the current index: plain text goes through in one append, while markup alternates between
 * appending text and switching the index as tags open and close. The tag, size, colour and entity
 * helpers only read the caller's text and report what they found; the markup loop decides what to
 * do with it. Sizes are clamped as a format enters the table.
 */
#include "kits/ui/text/StyledText.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace uikit {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Face names longer than any real family are cut, so each format stays small.
constexpr size_t kMaxFaceNameLength = 256;

// Decodes one character at `i` and moves past it; a lone surrogate is U+FFFD.
char32_t NextCharacter(std::u16string_view text, size_t& i) {
  // The caller must pass an `i` inside the text. A surrogate pair takes two units: D83D DE00 gives
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  const char16_t unit = text[i++];
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      const char16_t low = text[i++];
      return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    }
    // Only the first unit has been consumed here, so whatever follows the lone surrogate is still
    // decoded on its own.
    return kReplacement;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) return kReplacement;
  return unit;
}

// Entry 0 of the table is the base format, pushed by the constructor, so current_ is a valid index
// from the start. Entries are not removed, which is why an index saved earlier can be restored
// later. Take moves the result out, so it has to be the last call.
class CStyledBuilder {
 public:
  explicit CStyledBuilder(const STextFormat& format) { text_.formats.push_back(SanitisedFormat(format)); }

  // Appends characters of `text` in the current format, folding "\r\n" and "\r" into '\n'.
  void Append(std::u16string_view text) {
    for (size_t i = 0; i < text.size();) {
      char32_t c = NextCharacter(text, i);
      if (c == U'\r') {
        if (i < text.size() && text[i] == u'\n') ++i;
        c = U'\n';
      }
      Put(c);
    }
  }
  // Does none of the folding that Append does, so callers pass a finished character, such as a
  // decoded entity or the '\n' of a br tag.
  void Put(char32_t c) { text_.chars.push_back({c, current_}); }

  const STextFormat& Current() const { return text_.formats[current_]; }
  uint16_t CurrentIndex() const { return current_; }
  // Makes `format` current (a new entry while the table has room).
  void Use(const STextFormat& format) {
    // With the table full, current_ stays as it is and the text goes on in the format already in
    // use. The limit also keeps each index within uint16_t.
    if (text_.formats.size() >= kMaxMarkupFormats) return;
    text_.formats.push_back(SanitisedFormat(format));
    current_ = static_cast<uint16_t>(text_.formats.size() - 1);
  }
  void Restore(uint16_t index) { current_ = index; }
  SStyledText Take() { return std::move(text_); }

 private:
  SStyledText text_;
  uint16_t current_ = 0;
};

// Only `a` is folded, and only its ASCII letters, so `b` must be given in lower case.
bool EqualsIgnoringCase(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(b[i])) return false;
  }
  return true;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Encodes as UTF-8, for example U+00E9 as the bytes C3 A9. Lone surrogates have become U+FFFD by
// then, so the output holds no encoded surrogates.
std::string ToNarrow(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextCharacter(text, i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// A tag's name and attributes: <name a="v" b='v' c=v>.
struct STag {
  bool closing = false;
  std::u16string_view name;
  std::vector<std::pair<std::u16string_view, std::u16string_view>> attributes;
};

// Takes what stands between '<' and '>' and returns views into it, so the tag must not outlive the
// markup. For "font size=12 color='#FF0000'" the name is "font" and the pairs are size with 12 and
// color with #FF0000, the quotes left out. A key without '=' gets an empty value.
STag ParseTag(std::u16string_view body) {
  STag tag;
  size_t i = 0;
  while (i < body.size() && IsSpace(body[i])) ++i;
  if (i < body.size() && body[i] == u'/') {
    tag.closing = true;
    ++i;
  }
  const size_t nameStart = i;
  while (i < body.size() && !IsSpace(body[i]) && body[i] != u'/') ++i;
  tag.name = body.substr(nameStart, i - nameStart);
  while (i < body.size()) {
    while (i < body.size() && (IsSpace(body[i]) || body[i] == u'/')) ++i;
    const size_t keyStart = i;
    while (i < body.size() && body[i] != u'=' && !IsSpace(body[i])) ++i;
    const std::u16string_view key = body.substr(keyStart, i - keyStart);
    while (i < body.size() && IsSpace(body[i])) ++i;
    std::u16string_view value;
    if (i < body.size() && body[i] == u'=') {
      ++i;
      while (i < body.size() && IsSpace(body[i])) ++i;
      if (i < body.size() && (body[i] == u'"' || body[i] == u'\'')) {
        const char16_t quote = body[i++];
        const size_t valueStart = i;
        while (i < body.size() && body[i] != quote) ++i;
        value = body.substr(valueStart, i - valueStart);
        // A value whose closing quote is absent runs to the end of the body, where there is
        // nothing left to step over.
        if (i < body.size()) ++i;
      } else {
        const size_t valueStart = i;
        while (i < body.size() && !IsSpace(body[i])) ++i;
        value = body.substr(valueStart, i - valueStart);
      }
    }
    // A stray '=' yields an empty key. It was consumed above, so the loop still moves on, and the
    // pair is dropped.
    if (!key.empty()) tag.attributes.emplace_back(key, value);
  }
  return tag;
}

// Reads leading digits with an optional fraction and ignores what follows, so "12.5px" is 12.5.
// Input that yields no digit, such as "+3" or ".", gives no value, and the caller keeps the size
// it had.
std::optional<float> ParseSize(std::u16string_view value) {
  double number = 0.0;
  bool digits = false;
  size_t i = 0;
  while (i < value.size() && value[i] >= u'0' && value[i] <= u'9') {
    // The cap is applied at each digit, so a very long number stays finite and converts to float
    // without overflow.
    number = std::min(number * 10.0 + (value[i] - u'0'), 1e9);
    digits = true;
    ++i;
  }
  if (i < value.size() && value[i] == u'.') {
    double place = 0.1;
    for (++i; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i, place *= 0.1) {
      number += (value[i] - u'0') * place;
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  return static_cast<float>(number);
}

// Accepts exactly '#' and six hex digits. Each digit shifts the earlier ones up by four bits, so
// "#FF8000" gives 0xFF8000 with the top byte zero.
std::optional<uint32_t> ParseColour(std::u16string_view value) {
  if (value.size() != 7 || value[0] != u'#') return std::nullopt;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char16_t c = value[i];
    uint32_t digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      return std::nullopt;
    }
    rgb = (rgb << 4) | digit;
  }
  return rgb;
}

// The entity at the start of `text` (after '&'), with its length up to and including ';'.
std::optional<std::pair<char16_t, size_t>> ParseEntity(std::u16string_view text) {
  // The ';' is part of each name, so "&lt" without it stays text. The returned length leaves out
  // the '&', which the caller adds.
  static constexpr std::pair<std::string_view, char16_t> kEntities[] = {
      {"lt;", u'<'}, {"gt;", u'>'}, {"amp;", u'&'}, {"quot;", u'"'}, {"apos;", u'\''}};
  for (const auto& [name, character] : kEntities) {
    if (text.size() >= name.size() && EqualsIgnoringCase(text.substr(0, name.size()), name)) {
      return std::make_pair(character, name.size());
    }
  }
  return std::nullopt;
}

enum class ETagKind : uint8_t { Bold, Italic, Underline, Font, Other };

ETagKind KindOf(std::u16string_view name) {
  if (EqualsIgnoringCase(name, "b")) return ETagKind::Bold;
  if (EqualsIgnoringCase(name, "i")) return ETagKind::Italic;
  if (EqualsIgnoringCase(name, "u")) return ETagKind::Underline;
  if (EqualsIgnoringCase(name, "font")) return ETagKind::Font;
  return ETagKind::Other;
}

}  // namespace

// The inverse of NextCharacter for characters above 0xFFFF: 0x1F600 becomes D83D DE00. Values past
// 0x10FFFF are written as U+FFFD.
void AppendUtf16(std::u16string& out, char32_t character) {
  if (character >= 0x10000 && character <= 0x10FFFF) {
    const char32_t value = character - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(character > 0xFFFF ? kReplacement : character));
  }
}

STextFormat SanitisedFormat(const STextFormat& format) {
  STextFormat out = format;
  // This has to come before the clamp, because a NaN compares false with both bounds and would
  // pass through it. Infinity also becomes 12 here, not the maximum.
  if (!std::isfinite(out.fontSize)) out.fontSize = 12.0f;
  out.fontSize = std::clamp(out.fontSize, kMinTextPixelSize, kMaxTextPixelSize);
  return out;
}

SStyledText ParsePlainText(std::u16string_view text, const STextFormat& format) {
  CStyledBuilder builder(format);
  builder.Append(text);
  return builder.Take();
}

// Walks the markup once, with textStart marking the first unit not yet appended. Plain text is
// left pending until an entity, a tag or the end flushes it in one piece.
SStyledText ParseMarkup(std::u16string_view markup, const STextFormat& format) {
  CStyledBuilder builder(format);
  // Open tags that changed the format, with the format to go back to when each closes.
  struct SOpen {
    ETagKind kind;
    uint16_t previous;
  };
  std::vector<SOpen> open;
  size_t i = 0;
  size_t textStart = 0;
  // Leaves textStart alone, so the caller must move it past the entity or tag, or the same text
  // would be appended again.
  auto flush = [&](size_t end) {
    if (end > textStart) builder.Append(markup.substr(textStart, end - textStart));
  };
  while (i < markup.size()) {
    const char16_t c = markup[i];
    if (c == u'&') {
      if (auto entity = ParseEntity(markup.substr(i + 1))) {
        flush(i);
        // The character goes straight to the output and is not scanned again, so "&amp;lt;" shows
        // as "&lt;" and does not become '<'.
        builder.Put(entity->first);
        i += 1 + entity->second;
        textStart = i;
        continue;
      }
      ++i;
      continue;
    }
    if (c != u'<') {
      ++i;
      continue;
    }
    const size_t close = markup.find(u'>', i + 1);
    if (close == std::u16string_view::npos) break;  // the rest is text
    flush(i);
    const STag tag = ParseTag(markup.substr(i + 1, close - i - 1));
    i = close + 1;
    textStart = i;
    if (EqualsIgnoringCase(tag.name, "br")) {
      builder.Put(U'\n');
      continue;
    }
    const ETagKind kind = KindOf(tag.name);
    if (kind == ETagKind::Other) continue;
    if (tag.closing) {
      // Closes the latest open tag of its kind and every tag opened inside it.
      for (size_t k = open.size(); k-- > 0;) {
        if (open[k].kind == kind) {
          // In "<b>x<i>y</b>z" the bold tag saved index 0 and the italic one index 1. Closing bold
          // restores 0 and drops both entries, so z has the base format. A closing tag with no
          // match changes nothing.
          builder.Restore(open[k].previous);
          open.resize(k);
          break;
        }
      }
      continue;
    }
    if (open.size() >= kMaxMarkupDepth) continue;
    STextFormat next = builder.Current();
    switch (kind) {
      case ETagKind::Bold:
        next.bold = true;
        break;
      case ETagKind::Italic:
        next.italic = true;
        break;
      case ETagKind::Underline:
        next.underline = true;
        break;
      case ETagKind::Font:
        for (const auto& [key, value] : tag.attributes) {
          if (EqualsIgnoringCase(key, "face")) {
            // The cut counts UTF-16 units. If it splits a surrogate pair, ToNarrow turns the
            // remaining half into U+FFFD.
            next.fontName = ToNarrow(value.substr(0, kMaxFaceNameLength));
          } else if (EqualsIgnoringCase(key, "size")) {
            if (auto size = ParseSize(value)) next.fontSize = *size;
          } else if (EqualsIgnoringCase(key, "color")) {
            // ParseColour leaves the top byte zero, so that byte is carried over from the current
            // format.
            if (auto rgb = ParseColour(value)) next.color = (next.color & 0xFF000000u) | *rgb;
          }
        }
        break;
      case ETagKind::Other:
        break;
    }
    // The index must be saved before Use changes it. The entry is pushed even if the table is full
    // and Use does nothing, so the closing tag still finds its partner.
    open.push_back({kind, builder.CurrentIndex()});
    builder.Use(next);
  }
  flush(markup.size());
  return builder.Take();
}

}  // namespace uikit
