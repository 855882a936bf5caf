// The tokens of an effect source (EffectCompiler.h describes the language): identifiers, numbers,
// double-quoted strings and single punctuation characters, with `//` and `/* */` comments
// skipped. A GLSL body is not tokenised: after its opening brace the parser takes the raw text up
// to the matching closing brace (braces inside GLSL comments do not count).
//
// Threads: one lexer per thread.
#pragma once

#include <cstdint>
#include <string>

namespace qv::tools {

enum class EffectTokenKind { kEnd, kIdentifier, kNumber, kString, kPunct };

struct EffectToken {
  EffectTokenKind kind = EffectTokenKind::kEnd;
  std::string text;  // a string token holds its contents, escapes resolved
  uint32_t line = 1;
};

struct EffectRawBlock {
  std::string text;
  uint32_t firstLine = 1;  // the line of the character right after the opening brace
};

class EffectSourceLexer {
 public:
  explicit EffectSourceLexer(const std::string& source) : source_(source) {}

  // The next token; throws EffectSourceFault on a character that starts no token, an
  // unterminated comment or string.
  EffectToken Next();
  // The raw text from here (just after an opening brace) to the matching closing brace, which is
  // consumed; throws when the source ends first.
  EffectRawBlock RawBlock(uint32_t openLine);

 private:
  void SkipSpaceAndComments();

  const std::string& source_;
  size_t at_ = 0;
  uint32_t line_ = 1;
};

}  // namespace qv::tools
