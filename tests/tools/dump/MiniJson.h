// A strict reader of JSON text for tests that check qv-dump's output by its structure. Whole-text
// values only; numbers become doubles (exact for every 32-bit integer).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test {

// Holds one parsed JSON value as a tree, which JsonReader below fills by recursive descent. The
// reader keeps a single position in the text; Value looks at the next character, calls String,
// Word or itself for nested values, and a false from any step travels up until Parse answers
// nullopt. Kind tells which field carries the value, and the others keep their defaults. Lookups
// return references into the tree, so they can be chained but must not outlive it.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;
  // A vector, so a repeated key is kept twice and lookups find the first one.
  std::vector<std::pair<std::string, JsonValue>> members;  // in text order

  // Compares the fields in turn, so member order counts: {"a":1,"b":2} is not equal to
  // {"b":2,"a":1}.
  bool operator==(const JsonValue& other) const = default;

  bool Has(std::string_view key) const {
    for (const auto& [name, value] : members) {
      if (name == key) return true;
    }
    return false;
  }
  // A missing member or item fails the test and answers null.
  const JsonValue& operator[](std::string_view key) const {
    for (const auto& [name, value] : members) {
      if (name == key) return value;
    }
    ADD_FAILURE() << "no member \"" << key << "\"";
    return Null();
  }
  const JsonValue& operator[](size_t index) const {
    if (index < items.size()) return items[index];
    ADD_FAILURE() << "no item " << index;
    return Null();
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& member : members) keys.push_back(member.first);
    return keys;
  }
  // One object that lives until the program ends, so a failed lookup can return a reference and a
  // chain such as v["x"]["y"] goes on, reporting a failure at each step.
  static const JsonValue& Null() {
    static const JsonValue null;
    return null;
  }
};

class JsonReader {
 public:
  // Null when the text is not exactly one JSON value (whitespace around it allowed).
  static std::optional<JsonValue> Parse(std::string_view text) {
    JsonReader reader(text);
    JsonValue value;
    if (!reader.Value(value, 0)) return std::nullopt;
    reader.Space();
    // Refuses trailing text: "1 2" reads the 1, skips the space and stops before the 2.
    if (reader.at_ != text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
  }
  // Skips whitespace first and consumes c only on a match, so callers can try one character and
  // then another.
  bool Eat(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // Expects a code point that is not a surrogate, which String makes sure of. U+00E9 takes the
  // second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool Hex4(uint32_t& code) {
    if (at_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      code = code << 4 | static_cast<uint32_t>(digit);
    }
    return true;
  }
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      static constexpr std::string_view kPlain = "\"\\/bfnrt";
      // Pairs with kPlain by position: n is at index 5 there, and index 5 here is the newline.
      // Both must change together.
      static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
      if (const size_t k = kPlain.find(e); k != std::string_view::npos) {
        out += kMeant[k];
      } else if (e == 'u') {
        uint32_t code = 0;
        if (!Hex4(code)) return false;
        if (code >= 0xD800 && code < 0xDC00) {
          uint32_t low = 0;
          if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          // Joins a surrogate pair, ten bits from each half. D83D and DE00 give 0x10000 + 0xF400 +
          // 0x200 = 0x1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          return false;
        }
        AppendUtf8(out, code);
      } else {
        return false;
      }
    }
    return false;
  }
  bool Value(JsonValue& value, int depth) {
    // Bounds the recursion. The outermost value has depth 0, so depth 64 is still read and 65 is
    // refused.
    if (depth > 64) return false;
    Space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = JsonValue::Kind::kObject;
      // The empty object is handled first, so the loop can demand a member after each comma and a
      // trailing comma fails.
      if (Eat('}')) return true;
      do {
        std::string key;
        JsonValue member;
        if (!String(key) || !Eat(':') || !Value(member, depth + 1)) return false;
        value.members.emplace_back(std::move(key), std::move(member));
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++at_;
      value.kind = JsonValue::Kind::kArray;
      if (Eat(']')) return true;
      do {
        JsonValue item;
        if (!Value(item, depth + 1)) return false;
        value.items.push_back(std::move(item));
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      value.kind = JsonValue::Kind::kString;
      return String(value.text);
    }
    if (Word("true") || Word("false")) {
      value.kind = JsonValue::Kind::kBool;
      // Looks back at the last two letters of the matched word: "ue" for true, "se" for false.
      value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return true;
    }
    if (Word("null")) return true;
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    const size_t start = at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // A leading 0 must stand alone. For "01" the number ends after the 0, and the caller then
    // refuses the 1.
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    value.kind = JsonValue::Kind::kNumber;
    // Copied because strtod needs a terminating zero, which a view into the text does not have.
    value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }

  // Only a view: the text must outlive the reader. The values own copies of their strings, so they
  // do not depend on it.
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace qv::test
