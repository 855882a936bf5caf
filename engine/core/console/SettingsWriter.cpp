#include <string>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"

namespace qv {
namespace {

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

// The text without control characters: no line of a configuration file can carry a line break,
// and the tokenizer takes the others for command separators.
std::string WithoutControls(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!IsControl(static_cast<unsigned char>(*p))) out += *p;
  }
  return out;
}

// Inside quotes the tokenizer gives '%' (escape), '"' (end of quotes) and '(' ')' (nesting, where
// a ')' could close the quotes) a meaning of their own; '%' makes each of them literal.
void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    if (c == '%' || c == '"' || c == '(' || c == ')') out += '%';
    out += c;
  }
  out += '"';
}

// "\"name\" \"value\"\n". The reader drops one leading '+' or '-' of a name, so a name that starts
// with one, or is empty (an empty quoted token would end the line), is written with a '+' more.
void AppendSettingLine(std::string& out, const CConsoleValue& value) {
  std::string name = WithoutControls(value.GetName());
  if (name.empty() || name[0] == '+' || name[0] == '-') name.insert(name.begin(), '+');
  AppendQuoted(out, name);
  out += ' ';
  AppendQuoted(out, WithoutControls(value.GetText()));
  out += '\n';
}

}  // namespace

bool SaveConsoleValues(const CConsoleState& state, const char* path, int count, const char* const* names) {
  if (names == nullptr || count <= 0 || StrIsEmpty(path)) return false;
  std::string contents;
  for (const CConsoleValue& value : state.Values()) {
    for (int i = 0; i < count; ++i) {
      if (names[i] != nullptr && StrICompare(names[i], value.GetName()) == 0)
        AppendSettingLine(contents, value);
    }
  }
  // Written whole under a temporary name and then put in place: a crash never leaves half a
  // settings file.
  return PlatformWriteWholeFile(path, contents.data(), contents.size());
}

}  // namespace qv
