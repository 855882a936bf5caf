/*
 * Finds uniforms by text scanning in three passes: comments and directives are stripped, the rest
 * is cut into tokens, and one walk over the tokens picks out `uniform` at the outer level. Each
 * declaration is then read up to its semicolon, and every declarator of a known type is appended
 * to the caller's list. No state is kept between calls, and malformed source ends the walk early
 * or yields fewer entries without an error being reported.
 */
#include "kits/device/null/GlslDeclarations.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace devicekit::null {

namespace {

// Source without comments and preprocessor lines (each replaced by a space).
std::string StripSource(const char* source) {
  std::string out;
  const size_t length = std::strlen(source);
  out.reserve(length);
  bool lineStart = true;
  for (size_t i = 0; i < length;) {
    const char c = source[i];
    if (c == '/' && i + 1 < length && source[i + 1] == '/') {
      while (i < length && source[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < length && source[i + 1] == '*') {
      const char* end = std::strstr(source + i + 2, "*/");
      // An unclosed comment swallows the rest of the source. The space keeps the words on either
      // side from joining into one token.
      i = end != nullptr ? static_cast<size_t>(end - source) + 2 : length;
      out.push_back(' ');
      continue;
    }
    // `lineStart` stays true across blanks and comments, so an indented `#` still opens a
    // directive.
    if (lineStart && c == '#') {
      while (i < length && source[i] != '\n') {
        // A continued preprocessor line goes on after a backslash-newline.
        if (source[i] == '\\' && i + 1 < length && source[i + 1] == '\n') ++i;
        ++i;
      }
      continue;
    }
    if (c == '\n') {
      lineStart = true;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      lineStart = false;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

std::vector<std::string> Tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (std::isalnum(c) || c == '_') {
      size_t end = i;
      // The dot is kept inside a word so that 1.0 is one token; other punctuation becomes one
      // token per character.
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '.')) {
        ++end;
      }
      tokens.push_back(text.substr(i, end - i));
      i = end;
    } else {
      tokens.emplace_back(1, static_cast<char>(c));
      ++i;
    }
  }
  return tokens;
}

// The kind and per-element size of a type; false for types it does not know (structs).
bool DescribeType(const std::string& type, UniformKind* kind, uint32_t* components) {
  if (type == "float") {
    *kind = UniformKind::Float;
    *components = 1;
    return true;
  }
  if (type.size() == 4 && type.compare(0, 3, "vec") == 0 && type[3] >= '2' && type[3] <= '4') {
    *kind = UniformKind::Float;
    *components = static_cast<uint32_t>(type[3] - '0');
    return true;
  }
  // Matrices count all their floats: mat3 gives 9 and mat4x3 gives 12.
  if (type.compare(0, 3, "mat") == 0) {
    const std::string shape = type.substr(3);
    if (shape.size() == 1 && shape[0] >= '2' && shape[0] <= '4') {
      *kind = UniformKind::Float;
      *components = static_cast<uint32_t>((shape[0] - '0') * (shape[0] - '0'));
      return true;
    }
    if (shape.size() == 3 && shape[1] == 'x' && shape[0] >= '2' && shape[0] <= '4' && shape[2] >= '2' &&
        shape[2] <= '4') {
      *kind = UniformKind::Float;
      *components = static_cast<uint32_t>((shape[0] - '0') * (shape[2] - '0'));
      return true;
    }
    return false;
  }
  if (type == "int" || type == "uint" || type == "bool") {
    *kind = type == "bool" ? UniformKind::Bool : UniformKind::Int;
    *components = 1;
    return true;
  }
  if (type.size() == 5 && (type[0] == 'i' || type[0] == 'u' || type[0] == 'b') &&
      type.compare(1, 3, "vec") == 0 && type[4] >= '2' && type[4] <= '4') {
    *kind = type[0] == 'b' ? UniformKind::Bool : UniformKind::Int;
    *components = static_cast<uint32_t>(type[4] - '0');
    return true;
  }
  // Matching anywhere in the name also takes in the integer forms, such as isampler2D and
  // usampler2D.
  if (type.find("sampler") != std::string::npos) {
    *kind = UniformKind::Sampler;
    *components = 1;
    return true;
  }
  return false;
}

bool IsPrecision(const std::string& token) {
  return token == "highp" || token == "mediump" || token == "lowp" || token == "flat" || token == "smooth";
}

}  // namespace

void ReadUniformDeclarations(const char* source, std::vector<UniformDeclaration>* out) {
  if (source == nullptr || out == nullptr) return;
  const std::vector<std::string> tokens = Tokenize(StripSource(source));
  int depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (token == "{" || token == "(") ++depth;
    if (token == "}" || token == ")") --depth;
    // Parentheses count as depth as well, so a leading `layout(...)` has closed again by the time
    // its `uniform` is reached.
    if (depth != 0 || token != "uniform") continue;
    size_t at = i + 1;
    while (at < tokens.size() && IsPrecision(tokens[at])) ++at;
    if (at + 1 >= tokens.size()) return;
    const std::string type = tokens[at++];
    UniformKind kind = UniformKind::Float;
    uint32_t components = 0;
    const bool known = DescribeType(type, &kind, &components);
    if (tokens[at] == "{") {  // a uniform block: skip it, its members are not plain uniforms
      int blockDepth = 0;
      for (; at < tokens.size(); ++at) {
        if (tokens[at] == "{") ++blockDepth;
        if (tokens[at] == "}" && --blockDepth == 0) break;
      }
      // Resumes after the closing brace. The block's opening brace was never added to `depth`, so
      // its closing one must not be subtracted either.
      i = at;
      continue;
    }
    // Declarators up to the semicolon.
    while (at < tokens.size() && tokens[at] != ";") {
      // Each pass consumes at least this token, so the loop ends even on malformed text.
      const std::string& name = tokens[at++];
      uint32_t arraySize = 1;
      if (at < tokens.size() && tokens[at] == "[") {
        // Zero stands unless the brackets hold a single literal from 1 to 65535. Base 0 also
        // accepts hex, so [0x10] gives 16, while [N], [2*3] and [] all stay 0.
        arraySize = 0;
        if (at + 2 < tokens.size() && tokens[at + 2] == "]") {
          char* end = nullptr;
          const unsigned long value = std::strtoul(tokens[at + 1].c_str(), &end, 0);
          if (end != nullptr && *end == '\0' && value > 0 && value <= 0xFFFFu)
            arraySize = static_cast<uint32_t>(value);
        }
        while (at < tokens.size() && tokens[at] != "]") ++at;
        if (at < tokens.size()) ++at;
      }
      // An initialiser runs to the next comma or semicolon at this level.
      int nested = 0;
      // Nesting keeps the commas of an initialiser from splitting it: in `a = vec2(1, 2), b` only
      // the second comma ends `a`.
      while (at < tokens.size() && !(nested == 0 && (tokens[at] == "," || tokens[at] == ";"))) {
        if (tokens[at] == "(" || tokens[at] == "[" || tokens[at] == "{") ++nested;
        if (tokens[at] == ")" || tokens[at] == "]" || tokens[at] == "}") --nested;
        ++at;
      }
      // Declarators of unknown types are still walked, to reach the semicolon, but not reported.
      if (known && !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
        out->push_back(UniformDeclaration{name, type, kind, components, arraySize});
      }
      if (at < tokens.size() && tokens[at] == ",") ++at;
    }
    i = at;
  }
}

}  // namespace devicekit::null
