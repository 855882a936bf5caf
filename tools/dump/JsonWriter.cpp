/*
 * Builds JSON text in one growing string. Values and keys first pass through BeforeValue, which
 * takes the comma, line break and indentation from the innermost open level. Key sets afterKey_ so
 * that the value after it stays on the same line. Begin calls push a level and End calls pop it
 * through Close, so the caller must pair them in order and with the matching kind.
 * AppendJsonString does the escaping for keys and strings alike.
 */
#include "tools/dump/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace qv::tools {

namespace {

// Length of the valid UTF-8 sequence at the start of bytes, or 0 when it is not one (overlong
// forms, surrogates and values past U+10FFFF are invalid).
size_t Utf8SequenceLength(std::string_view bytes) {
  // Needs at least one byte. The cast matters because char may be signed, which would upset the
  // comparisons and shifts.
  const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = at(0);
  size_t length = 0;
  uint32_t minimum = 0;
  uint32_t code = 0;
  if (lead < 0x80) return 1;
  // The lead byte gives the length, its share of the code's bits and the smallest code that needs
  // this length. C0 AF decodes to 0x2F, below the minimum of 0x80, and is refused as overlong.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (at(i) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  while (!bytes.empty()) {
    const auto c = static_cast<uint8_t>(bytes[0]);
    const size_t length = Utf8SequenceLength(bytes);
    // Only one byte is dropped, so valid text after a broken sequence survives: E2 82 41 gives two
    // replacement characters and then "A".
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      bytes.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
      out += escaped;
    } else {
      out.append(bytes.data(), length);
    }
    bytes.remove_prefix(length);
  }
  out += '"';
}

void JsonWriter::BeforeValue() {
  // Key has already written the separator for this member, so its value adds none.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.inlineItems) {
    if (level.hasItems) text_ += ", ";
    level.hasItems = true;
    return;
  }
  if (level.hasItems) text_ += ',';
  level.hasItems = true;
  text_ += '\n';
  // Two spaces for each open level, so items inside two nested levels are indented by four.
  text_.append(2 * levels_.size(), ' ');
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  AppendJsonString(text_, name);
  text_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  levels_.push_back({false, false});
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  text_ += '[';
  levels_.push_back({false, false});
  return *this;
}

JsonWriter& JsonWriter::BeginInlineArray() {
  BeforeValue();
  text_ += '[';
  levels_.push_back({false, true});
  return *this;
}

void JsonWriter::Close(char bracket) {
  // An End with nothing open is ignored.
  if (levels_.empty()) return;
  const Level level = levels_.back();
  levels_.pop_back();
  // The level is popped first so that the bracket lines up with the line that opened it. An empty
  // object or array closes at once, as {} or [].
  if (level.hasItems && !level.inlineItems) {
    text_ += '\n';
    text_.append(2 * levels_.size(), ' ');
  }
  text_ += bracket;
  if (levels_.empty()) text_ += '\n';
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view bytes) {
  BeforeValue();
  AppendJsonString(text_, bytes);
  return *this;
}

JsonWriter& JsonWriter::Number(uint64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Float(double value) {
  // Null calls BeforeValue itself, so this test must come first or the separator would be written
  // twice.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char digits[32];
  std::snprintf(digits, sizeof(digits), "%.9g", value);
  text_ += digits;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Hex(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  BeforeValue();
  text_ += '"';
  for (size_t i = 0; i < size; ++i) {
    // The high half comes first, so 0x3F gives "3f".
    text_ += kDigits[bytes[i] >> 4];
    text_ += kDigits[bytes[i] & 15];
  }
  text_ += '"';
  return *this;
}

}  // namespace qv::tools
