/*
 * Splits effect source text into tokens on demand, and can instead hand over a brace-delimited
 * body as raw text. Next and RawBlock move the same position and line counter, so the caller
 * chooses between them at each point, and RawBlock must be called while the position is just past
 * an opening brace. The source is held by reference and has to outlive the lexer. Faults are
 * thrown with a source line, which is why each path that steps over a newline also counts it.
 */
#include "tools/fxbuild/EffectSourceLexer.h"

#include "tools/fxbuild/EffectBuildError.h"

namespace qv::tools {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c); }

// Goes through unsigned char because a negative char would index kHex out of range. A visible
// character is quoted; 0xC3 gives "byte 0xC3".
std::string Printable(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[u >> 4] + kHex[u & 15];
}

}  // namespace

void EffectSourceLexer::SkipSpaceAndComments() {
  while (at_ < source_.size()) {
    const char c = source_[at_];
    if (c == '\n') {
      ++line_;
      ++at_;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++at_;
    } else if (c == '/' && at_ + 1 < source_.size() && source_[at_ + 1] == '/') {
      while (at_ < source_.size() && source_[at_] != '\n') ++at_;
    } else if (c == '/' && at_ + 1 < source_.size() && source_[at_ + 1] == '*') {
      const uint32_t start = line_;
      at_ += 2;
      while (at_ < source_.size() && !(source_[at_] == '*' && at_ + 1 < source_.size() && source_[at_ + 1] == '/')) {
        if (source_[at_] == '\n') ++line_;
        ++at_;
      }
      if (at_ >= source_.size()) throw EffectSourceFault(start, "the comment that starts here never ends");
      at_ += 2;
    } else {
      // A lone slash also ends up here; Next then rejects it, as it starts no token.
      return;
    }
  }
}

EffectToken EffectSourceLexer::Next() {
  SkipSpaceAndComments();
  EffectToken token;
  token.line = line_;
  // The token is still the default kEnd, so calls after the end keep returning kEnd.
  if (at_ >= source_.size()) return token;
  const char c = source_[at_];
  const size_t start = at_;
  if (IsLetter(c)) {
    while (at_ < source_.size() && IsWordChar(source_[at_])) ++at_;
    token.kind = EffectTokenKind::kIdentifier;
    token.text = source_.substr(start, at_ - start);
    return token;
  }
  if (IsDigit(c) || (c == '.' && at_ + 1 < source_.size() && IsDigit(source_[at_ + 1]))) {
    // Digits, letters and dots, and a sign right after an exponent mark; the parser checks the
    // form when it reads the value.
    while (at_ < source_.size()) {
      const char d = source_[at_];
      // A sign belongs to the number only after an exponent mark, so "1e-3" is one token. In hex,
      // e is a digit: "0x1e-3" gives "0x1e", "-" and "3".
      const bool sign = (d == '+' || d == '-') && (source_[at_ - 1] == 'e' || source_[at_ - 1] == 'E') &&
                        !(at_ - start >= 2 && (source_[start + 1] == 'x' || source_[start + 1] == 'X'));
      if (!IsWordChar(d) && d != '.' && !sign) break;
      ++at_;
    }
    token.kind = EffectTokenKind::kNumber;
    token.text = source_.substr(start, at_ - start);
    return token;
  }
  if (c == '"') {
    ++at_;
    token.kind = EffectTokenKind::kString;
    while (true) {
      if (at_ >= source_.size() || source_[at_] == '\n') {
        throw EffectSourceFault(token.line, "the string that starts here does not end on its line");
      }
      char s = source_[at_++];
      if (s == '"') break;
      if (s == '\\') {
        // A backslash as the last character loops back to the end check above, which reports the
        // unterminated string.
        if (at_ >= source_.size()) continue;
        const char e = source_[at_++];
        if (e == 'n') {
          s = '\n';
        } else if (e == 't') {
          s = '\t';
        } else if (e == '"' || e == '\\') {
          s = e;
        } else {
          throw EffectSourceFault(token.line, std::string("unknown escape \\") + e + " in a string");
        }
      }
      token.text.push_back(s);
    }
    return token;
  }
  static const std::string kPunct = "{}<>=;,:[]()|-";
  // The minus sign is a token of its own, so "-5" reaches the parser as two tokens and the parser
  // applies the sign.
  if (kPunct.find(c) != std::string::npos) {
    ++at_;
    token.kind = EffectTokenKind::kPunct;
    token.text = std::string(1, c);
    return token;
  }
  throw EffectSourceFault(line_, "unexpected " + Printable(c));
}

// Starts at depth 1 for the brace already consumed. Comments are stepped over when counting braces
// but stay in the returned text, so the body keeps its line layout.
EffectRawBlock EffectSourceLexer::RawBlock(uint32_t openLine) {
  EffectRawBlock block;
  block.firstLine = line_;
  const size_t start = at_;
  int depth = 1;
  while (at_ < source_.size()) {
    const char c = source_[at_];
    if (c == '\n') {
      ++line_;
      ++at_;
    } else if (c == '/' && at_ + 1 < source_.size() && source_[at_ + 1] == '/') {
      while (at_ < source_.size() && source_[at_] != '\n') ++at_;
    } else if (c == '/' && at_ + 1 < source_.size() && source_[at_ + 1] == '*') {
      const uint32_t commentLine = line_;
      at_ += 2;
      while (at_ < source_.size() && !(source_[at_] == '*' && at_ + 1 < source_.size() && source_[at_ + 1] == '/')) {
        if (source_[at_] == '\n') ++line_;
        ++at_;
      }
      if (at_ >= source_.size()) throw EffectSourceFault(commentLine, "the comment that starts here never ends");
      at_ += 2;
    } else if (c == '{') {
      ++depth;
      ++at_;
    } else if (c == '}') {
      if (--depth == 0) {
        // The substring is cut before the closing brace is stepped over, so the text excludes it
        // and Next continues right after it.
        block.text = source_.substr(start, at_ - start);
        ++at_;
        return block;
      }
      ++at_;
    } else {
      ++at_;
    }
  }
  throw EffectSourceFault(openLine, "the GLSL block that opens here has no closing brace");
}

}  // namespace qv::tools
