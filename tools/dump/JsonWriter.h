// A small JSON text builder for qv-dump: objects and arrays nested by Begin/End calls, two-space
// indentation, one member or element per line.
//
// Strings are emitted as UTF-8: bytes that do not form valid UTF-8 (file contents are outside input)
// become U+FFFD, and control characters are escaped. Floats print with nine significant digits,
// which gives back the same float when read; a non-finite float prints as null, which JSON has in
// place of NaN and infinities.
//
// One writer belongs to one thread. The text is complete once every Begin has its End.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

class JsonWriter {
 public:
  // Inside an object every value is preceded by Key; inside an array it is not.
  JsonWriter& Key(std::string_view name);

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  // An array kept on one line (for short runs of numbers such as a position); it holds no object
  // or array.
  JsonWriter& BeginInlineArray();
  JsonWriter& EndArray();

  JsonWriter& String(std::string_view bytes);
  JsonWriter& Number(uint64_t value);
  JsonWriter& Number(int64_t value);
  JsonWriter& Number(uint32_t value) { return Number(uint64_t{value}); }
  JsonWriter& Number(uint16_t value) { return Number(uint64_t{value}); }
  JsonWriter& Number(int32_t value) { return Number(int64_t{value}); }
  JsonWriter& Float(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // Bytes as a string of lower-case hex digit pairs.
  JsonWriter& Hex(const uint8_t* bytes, size_t size);

  // Shorthands for a member of the current object.
  template <typename T>
  JsonWriter& Field(std::string_view name, T value) {
    Key(name);
    return Number(value);
  }
  JsonWriter& StringField(std::string_view name, std::string_view value) { return Key(name).String(value); }

  // The text so far, with a final newline once the outermost value is closed.
  const std::string& Text() const { return text_; }

 private:
  // Separator and indentation before a value (or a key) at the current depth.
  void BeforeValue();
  void Close(char bracket);

  std::string text_;
  struct Level {
    bool hasItems;
    bool inlineItems;
  };
  std::vector<Level> levels_;  // one per open object or array
  bool afterKey_ = false;
};

// Appends the bytes as a JSON string literal (quotes included) to out; see JsonWriter.
void AppendJsonString(std::string& out, std::string_view bytes);

}  // namespace qv::tools
