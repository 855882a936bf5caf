// The syntax of an effect source (EffectCompiler.h describes the language); names are resolved
// later, by the compiler.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>

#include "tools/fxbuild/EffectBuildError.h"
#include "tools/fxbuild/EffectLiterals.h"
#include "tools/fxbuild/EffectSource.h"
#include "tools/fxbuild/EffectSourceLexer.h"
#include "tools/fxbuild/EffectStateNames.h"

namespace qv::tools {

namespace {

using effectkit::ParameterClass;
using effectkit::ParameterType;

// The engine keeps at most this much of a container annotation's name and value.
constexpr size_t kContainerNameKept = 63;
// Longer values are rejected in ContainerValue, so a build fails instead of producing an
// annotation that would be cut short.
constexpr size_t kContainerValueKept = 127;

// The part of a parameter declaration that follows from its type name alone; Parameter copies it
// into the payload struct.
struct TypeShape {
  ParameterClass parameterClass;
  ParameterType type;
  uint8_t rows;
  uint8_t columns;
};

// float, floatN, int, intN, bool, floatCxR (R rows of C floats), texture types.
std::optional<TypeShape> ShapeOfType(const std::string& name) {
  if (name == "float") return TypeShape{ParameterClass::kScalar, ParameterType::kFloat, 1, 1};
  if (name == "int") return TypeShape{ParameterClass::kScalar, ParameterType::kInt, 1, 1};
  if (name == "bool") return TypeShape{ParameterClass::kScalar, ParameterType::kBool, 1, 1};
  if (name == "texture") return TypeShape{ParameterClass::kObject, ParameterType::kTexture, 1, 1};
  if (name == "texture2D") return TypeShape{ParameterClass::kObject, ParameterType::kTexture2D, 1, 1};
  if (name == "texture3D") return TypeShape{ParameterClass::kObject, ParameterType::kTexture3D, 1, 1};
  if (name == "textureCUBE") return TypeShape{ParameterClass::kObject, ParameterType::kTextureCube, 1, 1};
  auto digit = [](char c) { return c >= '2' && c <= '4'; };
  for (const auto& [prefix, type] : {std::pair<const char*, ParameterType>{"float", ParameterType::kFloat},
                                      std::pair<const char*, ParameterType>{"int", ParameterType::kInt}}) {
    const size_t length = std::strlen(prefix);
    // The bare names were handled above, so what is left here is the prefix plus a size suffix. A
    // suffix that fits neither form falls through to nullopt, which Parameter reports as an
    // unknown type.
    if (name.compare(0, length, prefix) != 0) continue;
    const std::string rest = name.substr(length);
    if (rest.size() == 1 && digit(rest[0])) {
      return TypeShape{ParameterClass::kVector, type, 1, static_cast<uint8_t>(rest[0] - '0')};
    }
    if (type == ParameterType::kFloat && rest.size() == 3 && digit(rest[0]) && rest[1] == 'x' && digit(rest[2])) {
      // The column count is written first in the name, so the digits are swapped here: float4x3
      // has columns 4 and rows 3. Mixing them up would still give 12 values but a wrong layout.
      return TypeShape{ParameterClass::kMatrixRows, type, static_cast<uint8_t>(rest[2] - '0'),
                       static_cast<uint8_t>(rest[0] - '0')};
    }
  }
  return std::nullopt;
}

std::optional<SourceSamplerKind> SamplerKindOf(const std::string& name) {
  if (name == "sampler2D") return SourceSamplerKind::k2D;
  if (name == "samplerCUBE") return SourceSamplerKind::kCube;
  if (name == "sampler3D") return SourceSamplerKind::k3D;
  return std::nullopt;
}

// The casts to unsigned char are required, since std::tolower is undefined for negative values
// other than EOF. Lengths are compared first, so the loop cannot run past the end of b.
bool SameWordIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Words a token for the "found ..." part of an error. A string's contents are left out, as they
// can be long or contain line breaks from escapes.
std::string Describe(const EffectToken& token) {
  switch (token.kind) {
    case EffectTokenKind::kEnd: return "the end of the file";
    case EffectTokenKind::kString: return "a string";
    default: return "\"" + token.text + "\"";
  }
}

// Recursive-descent parser with one token of lookahead in token_. A method is entered with token_
// on the first token of its construct and leaves it on the first token after. Finished
// declarations are appended to effect_, and a fault leaves by exception, so no half-read
// declaration is added to the lists.
class Parser {
 public:
  // Reads the first token at once, so constructing the parser can already throw, for example on an
  // unterminated comment.
  explicit Parser(const std::string& text) : lexer_(text) { Advance(); }

  EffectSource Parse() {
    while (token_.kind != EffectTokenKind::kEnd) Item();
    // Moves the result out, so Parse is good for one call per parser.
    return std::move(effect_);
  }

 private:
  void Advance() { token_ = lexer_.Next(); }

  bool IsPunct(const char* text) const { return token_.kind == EffectTokenKind::kPunct && token_.text == text; }
  bool IsWord(const char* text) const { return token_.kind == EffectTokenKind::kIdentifier && token_.text == text; }

  // Reports the line of the current token. Where the fault belongs to something already consumed,
  // callers throw EffectSourceFault themselves with a line they saved earlier.
  [[noreturn]] void Fail(const std::string& message) const { throw EffectSourceFault(token_.line, message); }

  void Expect(const char* punct, const char* where) {
    if (!IsPunct(punct)) Fail(std::string("expected \"") + punct + "\" " + where + ", found " + Describe(token_));
    Advance();
  }

  std::string Name(const char* what) {
    if (token_.kind != EffectTokenKind::kIdentifier) Fail(std::string("expected ") + what + ", found " + Describe(token_));
    // Tested before Advance, so the error still carries the line of the overlong name.
    if (token_.text.size() > effectkit::kMaxNameLength) {
      Fail(std::string(what) + " is longer than " + std::to_string(effectkit::kMaxNameLength) + " characters");
    }
    // Copied because Advance overwrites token_ and its text.
    std::string name = token_.text;
    Advance();
    return name;
  }

  void OptionalSemicolon() {
    if (IsPunct(";")) Advance();
  }

  // Picks the declaration from its first word. The keywords are special just in this position: in
  // "float technique;" the second word is an ordinary parameter name.
  void Item() {
    if (IsWord("container")) return Container();
    if (IsWord("glsl")) return Shader();
    if (IsWord("technique")) return Technique();
    // Has to come before the parameter case, which takes any other identifier and would reject a
    // sampler type as unknown.
    if (token_.kind == EffectTokenKind::kIdentifier && SamplerKindOf(token_.text)) return Sampler();
    if (token_.kind == EffectTokenKind::kIdentifier) return Parameter();
    Fail("expected a declaration, found " + Describe(token_));
  }

  // ---- container { NAME = VALUE; ... }
  void Container() {
    if (effect_.containerLine != 0) {
      Fail("a second container block (the first is on line " + std::to_string(effect_.containerLine) + ")");
    }
    // Doubles as the mark that a block was seen. Lexer lines start at 1, so 0 is free to mean
    // none, and even an empty block counts.
    effect_.containerLine = token_.line;
    Advance();
    Expect("{", "after container");
    // A missing closing brace cannot loop forever: at the end of the text, Name finds no
    // identifier and throws.
    while (!IsPunct("}")) {
      SourceContainerAnnotation entry;
      entry.line = token_.line;
      entry.annotation.name = Name("a container annotation name");
      // A tighter limit than the one Name applies. The name has been consumed by now, so the saved
      // line is used instead of Fail.
      if (entry.annotation.name.size() > kContainerNameKept) {
        throw EffectSourceFault(entry.line, "the container annotation name " + entry.annotation.name +
                                                " is longer than the " + std::to_string(kContainerNameKept) +
                                                " characters an effect keeps");
      }
      Expect("=", "after the container annotation name");
      ContainerValue(entry.annotation);
      Expect(";", "after the container annotation value");
      for (const SourceContainerAnnotation& other : effect_.container) {
        if (other.annotation.name == entry.annotation.name) {
          throw EffectSourceFault(entry.line, "the container annotation " + entry.annotation.name +
                                                  " is set twice (first on line " + std::to_string(other.line) + ")");
        }
      }
      effect_.container.push_back(std::move(entry));
    }
    Advance();
    OptionalSemicolon();
  }

  // A string (kept as written), true/false, or a number (its text as written, checked).
  void ContainerValue(ContainerAnnotation& annotation) {
    const uint32_t line = token_.line;
    if (token_.kind == EffectTokenKind::kString) {
      annotation.type = static_cast<uint8_t>(ParameterType::kString);
      annotation.value = token_.text;
      Advance();
    } else if (IsWord("true") || IsWord("false")) {
      annotation.type = static_cast<uint8_t>(ParameterType::kBool);
      annotation.value = token_.text;
      Advance();
    } else {
      bool negative = false;
      if (IsPunct("-")) {
        negative = true;
        Advance();
      }
      if (token_.kind != EffectTokenKind::kNumber) Fail("expected a string, true, false or a number, found " + Describe(token_));
      // Refers into token_, so the value has to be built from it before the Advance below replaces
      // the token.
      const std::string& text = token_.text;
      // The x test comes first because hex digits include e and f: 0x1F is an integer despite its
      // F. Without an x, a dot, exponent or f suffix makes a float, so 10 is an integer while 2.5,
      // 1e3 and 1f are floats.
      const bool integer = text.find_first_of("xX") != std::string::npos || text.find_first_of(".eEfF") == std::string::npos;
      if (integer) {
        // Called for its checks alone; the number it returns is dropped and the text is what gets
        // stored.
        ReadIntLiteral(text, negative, line);
        annotation.type = static_cast<uint8_t>(ParameterType::kInt);
      } else {
        ReadFloatLiteral(text, negative, line);
        annotation.type = static_cast<uint8_t>(ParameterType::kFloat);
      }
      // The sign is joined straight onto the digits, so "- 5" in the source is stored as "-5".
      annotation.value = (negative ? "-" : "") + text;
      Advance();
    }
    // Measures the stored form: an escape in a string counts as one character and a minus sign
    // counts as well, so 127 digits fit but a minus with 127 digits does not.
    if (annotation.value.size() > kContainerValueKept) {
      throw EffectSourceFault(line, "the value of " + annotation.name + " is longer than the " +
                                        std::to_string(kContainerValueKept) + " characters an effect keeps");
    }
  }

  // ---- glsl vertex|fragment NAME { body }
  void Shader() {
    SourceShader shader;
    shader.line = token_.line;
    Advance();
    if (IsWord("vertex")) {
      shader.fragment = false;
    } else if (IsWord("fragment")) {
      shader.fragment = true;
    } else {
      Fail("expected vertex or fragment after glsl, found " + Describe(token_));
    }
    Advance();
    shader.name = Name("a shader name");
    // The body is raw text: the lexer must not read past the opening brace first.
    if (!IsPunct("{")) Fail("expected \"{\" to open the GLSL body of " + shader.name + ", found " + Describe(token_));
    // token_ is the opening brace and nothing has been read after it, so the lexer stands at the
    // first character of the body. The brace's line is passed along for the error about a body
    // that does not close.
    const EffectRawBlock block = lexer_.RawBlock(token_.line);
    shader.body = block.text;
    shader.bodyLine = block.firstLine;
    if (shader.body.size() > effectkit::kMaxSourceLength / 2) {
      throw EffectSourceFault(shader.line, "the GLSL body of " + shader.name + " is longer than " +
                                               std::to_string(effectkit::kMaxSourceLength / 2) + " bytes");
    }
    effect_.shaders.push_back(std::move(shader));
    // token_ has been the opening brace all through RawBlock; this moves it to the first token
    // after the closing one.
    Advance();
  }

  // ---- < TYPE NAME = VALUE; ... >
  std::vector<PayloadAnnotation> Annotations() {
    std::vector<PayloadAnnotation> annotations;
    if (!IsPunct("<")) return annotations;
    Advance();
    // Runs parallel to annotations, since PayloadAnnotation has no line and the duplicate error
    // needs one. Both must be pushed together.
    std::vector<uint32_t> lines;
    while (!IsPunct(">")) {
      const uint32_t line = token_.line;
      const std::string type = Name("an annotation type (bool, int, float or string)");
      const std::string name = Name("an annotation name");
      Expect("=", "after the annotation name");
      PayloadAnnotation annotation;
      if (type == "bool") {
        annotation = PayloadAnnotation::Bool(name, BoolValue());
      } else if (type == "int") {
        annotation = PayloadAnnotation::Int(name, IntValue());
      } else if (type == "float") {
        annotation = PayloadAnnotation::Float(name, FloatValue());
      } else if (type == "string") {
        if (token_.kind != EffectTokenKind::kString) Fail("expected a string for " + name + ", found " + Describe(token_));
        if (token_.text.size() > effectkit::kMaxNameLength) {
          Fail("the string of " + name + " is longer than " + std::to_string(effectkit::kMaxNameLength) + " characters");
        }
        annotation = PayloadAnnotation::String(name, token_.text);
        Advance();
      } else {
        throw EffectSourceFault(line, "the annotation type " + type + " is not bool, int, float or string");
      }
      Expect(";", "after the annotation value");
      // Names are compared exactly and without regard to type, so an int and a float annotation of
      // the same name also clash.
      for (size_t i = 0; i < annotations.size(); ++i) {
        if (annotations[i].name == name) {
          throw EffectSourceFault(line, "the annotation " + name + " is given twice (first on line " +
                                            std::to_string(lines[i]) + ")");
        }
      }
      annotations.push_back(std::move(annotation));
      lines.push_back(line);
    }
    Advance();
    // PutAnnotations stores the count in 16 bits, so stopping here gives a source error instead of
    // a length_error while writing.
    if (annotations.size() > 0xFFFF) Fail("more than 65535 annotations");
    return annotations;
  }

  bool BoolValue() {
    if (IsWord("true") || IsWord("false")) {
      const bool value = token_.text == "true";
      Advance();
      return value;
    }
    // Fail does not return, so this path needs no return statement.
    Fail("expected true or false, found " + Describe(token_));
  }

  int32_t IntValue() {
    const uint32_t line = token_.line;
    bool negative = false;
    if (IsPunct("-")) {
      negative = true;
      Advance();
    }
    if (token_.kind != EffectTokenKind::kNumber) Fail("expected an integer, found " + Describe(token_));
    const int64_t value = ReadIntLiteral(token_.text, negative, line);
    // The test is made on 64 bits with the sign taken into account, so -2147483648 is accepted
    // while 2147483648 is refused rather than wrapping in the cast below.
    if (value < INT32_MIN || value > INT32_MAX) {
      Fail("the integer " + std::string(negative ? "-" : "") + token_.text + " does not fit 32 bits");
    }
    Advance();
    return static_cast<int32_t>(value);
  }

  float FloatValue() {
    bool negative = false;
    if (IsPunct("-")) {
      negative = true;
      Advance();
    }
    if (token_.kind != EffectTokenKind::kNumber) Fail("expected a number, found " + Describe(token_));
    const float value = ReadFloatLiteral(token_.text, negative, token_.line);
    Advance();
    return value;
  }

  // ---- [shared] [literal] TYPE NAME [ '[' N ']' ] [: SEMANTIC] [annotations] [= init] ;
  void Parameter() {
    SourceParameter declared;
    declared.line = token_.line;
    PayloadParameter& parameter = declared.parameter;
    // Takes the two modifiers in either order. The flag bit itself shows whether one was already
    // given, so "shared literal" passes and "shared shared" fails.
    while (IsWord("shared") || IsWord("literal")) {
      const uint16_t flag = token_.text == "shared" ? effectkit::kParameterShared : effectkit::kParameterLiteral;
      if (parameter.flags & flag) Fail(token_.text + " is given twice");
      parameter.flags |= flag;
      Advance();
    }
    if (token_.kind != EffectTokenKind::kIdentifier) Fail("expected a parameter type, found " + Describe(token_));
    const std::optional<TypeShape> shape = ShapeOfType(token_.text);
    if (!shape) Fail("unknown type " + token_.text);
    parameter.parameterClass = shape->parameterClass;
    parameter.type = shape->type;
    parameter.rows = shape->rows;
    parameter.columns = shape->columns;
    const bool texture = shape->parameterClass == ParameterClass::kObject;
    Advance();
    parameter.name = Name("a parameter name");
    if (IsPunct("[")) {
      if (texture) Fail("texture arrays are not supported");
      Advance();
      const uint32_t line = token_.line;
      if (token_.kind != EffectTokenKind::kNumber) Fail("expected the array's element count, found " + Describe(token_));
      const int64_t count = ReadIntLiteral(token_.text, false, line);
      // Zero is refused because elements == 0 already means "not an array". The test is done
      // before the narrowing to 16 bits below, so a huge count cannot wrap into range.
      if (count < 1 || count > effectkit::kMaxArrayElements) {
        Fail("an array has 1 to " + std::to_string(effectkit::kMaxArrayElements) + " elements");
      }
      parameter.elements = static_cast<uint16_t>(count);
      Advance();
      Expect("]", "after the element count");
    }
    if (IsPunct(":")) {
      Advance();
      parameter.semantic = Name("a semantic");
    }
    // Returns an empty list and consumes nothing when no "<" follows, so the call is made
    // unconditionally.
    parameter.annotations = Annotations();
    if (IsPunct("=")) {
      if (texture) Fail("a texture parameter has no initial value");
      Advance();
      // Initializer reads the type, rows, columns and elements from this same struct, so they have
      // to be filled in before the call.
      parameter.defaultValue = Initializer(parameter);
    }
    Expect(";", "after the parameter declaration");
    effect_.parameters.push_back(std::move(declared));
  }

  // A bare value for a single-value parameter, or values in braces (nested braces flatten), row
  // after row for matrices, element after element for arrays.
  std::vector<uint8_t> Initializer(const PayloadParameter& parameter) {
    const uint32_t line = token_.line;
    std::vector<uint8_t> bytes;
    size_t count = 0;
    // Reads one value by the parameter's type and appends it as four bytes, so bools and ints take
    // as much room as floats. The type is the parameter's, not the literal's.
    auto value = [&] {
      uint32_t word = 0;
      if (parameter.type == ParameterType::kBool) {
        word = BoolValue() ? 1 : 0;
      } else if (parameter.type == ParameterType::kInt) {
        word = static_cast<uint32_t>(IntValue());
      } else {
        const float f = FloatValue();
        // Takes the float's bits as they are; the shifts below then fix the byte order
        // independently of the host.
        std::memcpy(&word, &f, sizeof word);
      }
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
      ++count;
    };
    // The number of values the declaration needs: a float4x3 array of 2 elements wants 2 * 3 * 4 =
    // 24 values, or 96 bytes.
    const size_t want = static_cast<size_t>(parameter.elements == 0 ? 1 : parameter.elements) * parameter.rows *
                        parameter.columns;
    if (!IsPunct("{")) {
      // A bare value is accepted whatever the shape and left to the count check below, so "float3
      // v = 1;" fails with 1 value where 3 are wanted.
      value();
    } else {
      int depth = 0;
      // Nesting is only balanced, not matched against rows or elements: for four values, {1,2,3,4}
      // and {{1,2},{3,4}} give the same bytes.
      do {
        if (IsPunct("{")) {
          ++depth;
          Advance();
          if (depth > 8) Fail("braces nested deeper than 8");
          // Skips the comma check, as an opening brace is followed directly by a value or another
          // brace. In a do-while this still tests depth, which is at least 1 here.
          continue;
        }
        if (IsPunct("}")) {
          --depth;
          Advance();
        } else {
          value();
          // Stops at the first value too many instead of collecting the rest. The braces stay
          // unread, which does not matter because the count check below then throws.
          if (count > want) break;
        }
        // A comma is needed unless a closing brace follows. After a comma the loop accepts a
        // closing brace too, so {1,2,} is valid. Once depth is back to 0 the initializer is over
        // and the next token is left for Parameter.
        if (depth > 0 && !IsPunct("}")) Expect(",", "between values");
      } while (depth > 0);
    }
    if (count != want) {
      throw EffectSourceFault(line, parameter.name + " takes " + std::to_string(want) + " value" +
                                        (want == 1 ? "" : "s") + (count > want ? ", the initial value has more"
                                                                               : ", the initial value has " +
                                                                                     std::to_string(count)));
    }
    return bytes;
  }

  // ---- SAMPLERTYPE NAME = sampler_state { STATE = VALUE; ... } ;
  void Sampler() {
    SourceSampler sampler;
    sampler.line = token_.line;
    // Dereferenced without a test: Item calls this only after SamplerKindOf has recognised the
    // same token.
    sampler.kind = *SamplerKindOf(token_.text);
    Advance();
    sampler.name = Name("a sampler name");
    Expect("=", "after the sampler name");
    if (!IsWord("sampler_state")) Fail("expected sampler_state, found " + Describe(token_));
    Advance();
    Expect("{", "after sampler_state");
    std::vector<uint32_t> lines;
    while (!IsPunct("}")) {
      const uint32_t line = token_.line;
      const std::string state = Name("a sampler state name");
      Expect("=", "after the sampler state name");
      // Handled ahead of the state table because its value names a parameter, which is kept as
      // text for later lookup, not as a number.
      if (SameWordIgnoringCase(state, "Texture")) {
        // Name cannot return an empty string, so an empty texture reliably means not assigned yet.
        if (!sampler.texture.empty()) {
          throw EffectSourceFault(line, "Texture is assigned twice (first on line " + std::to_string(sampler.textureLine) + ")");
        }
        // Three spellings are accepted: a bare name, <name> and (name). The closing mark must
        // match the opening one, so both choices are remembered before Advance.
        const bool angle = IsPunct("<");
        const bool paren = IsPunct("(");
        if (angle || paren) Advance();
        sampler.texture = Name("a texture parameter name");
        sampler.textureLine = line;
        if (angle) Expect(">", "after the texture name");
        if (paren) Expect(")", "after the texture name");
        Expect(";", "after the texture name");
        // Leaves both states and lines untouched, so their indexes stay in step.
        continue;
      }
      const EffectStateName* name = FindSamplerStateName(state);
      if (name == nullptr) throw EffectSourceFault(line, state + " is not a sampler state");
      // ValueTokens also consumes the semicolon, so token_ is already on the next assignment when
      // ReadStateValue runs. That is why the saved line is passed for errors.
      const uint32_t value = ReadStateValue(*name, ValueTokens(), line);
      for (size_t i = 0; i < sampler.states.size(); ++i) {
        // Compares state numbers, not spellings, so two names that map to one state count as a
        // repeat.
        if (sampler.states[i].state == name->state) {
          throw EffectSourceFault(line, std::string(name->name) + " is assigned twice (first on line " +
                                            std::to_string(lines[i]) + ")");
        }
      }
      sampler.states.push_back({name->state, value});
      lines.push_back(line);
    }
    Advance();
    Expect(";", "after the sampler_state block");
    effect_.samplers.push_back(std::move(sampler));
  }

  // The tokens up to the `;` that ends a state assignment (consumed).
  std::vector<EffectToken> ValueTokens() {
    std::vector<EffectToken> tokens;
    while (!IsPunct(";")) {
      // These tokens mean the semicolon was forgotten. In "A = 1 B = 2;" the tokens 1 and B are
      // taken, then the second "=" stops the scan instead of letting it swallow the next
      // assignment. The end test also keeps the loop finite.
      if (token_.kind == EffectTokenKind::kEnd || IsPunct("}") || IsPunct("{") || IsPunct("=")) {
        Fail("expected \";\" after the state value, found " + Describe(token_));
      }
      // Reached only when a further token is present, so exactly 16 tokens followed by a semicolon
      // are accepted.
      if (tokens.size() == 16) Fail("a state value is at most 16 tokens");
      tokens.push_back(token_);
      Advance();
    }
    Advance();
    return tokens;
  }

  // ---- technique NAME [annotations] { pass ... }
  void Technique() {
    SourceTechnique technique;
    technique.line = token_.line;
    Advance();
    technique.name = Name("a technique name");
    technique.annotations = Annotations();
    Expect("{", "to open the technique");
    while (!IsPunct("}")) {
      // Checked here because Pass skips its first token without looking at it.
      if (!IsWord("pass")) Fail("expected pass, found " + Describe(token_));
      technique.passes.push_back(Pass());
      // The payload stores a technique's pass count in 16 bits.
      if (technique.passes.size() > 0xFFFF) Fail("more than 65535 passes");
    }
    Advance();
    OptionalSemicolon();
    effect_.techniques.push_back(std::move(technique));
  }

  SourcePass Pass() {
    SourcePass pass;
    pass.line = token_.line;
    Advance();
    pass.name = Name("a pass name");
    pass.annotations = Annotations();
    Expect("{", "to open the pass");
    std::vector<uint32_t> lines;
    while (!IsPunct("}")) {
      const uint32_t line = token_.line;
      const std::string state = Name("a render state name");
      Expect("=", "after the render state name");
      // Shader assignments share the block with render states but hold shader names. They are kept
      // unresolved, so a pass may name a shader declared further down.
      const bool vertex = SameWordIgnoringCase(state, "VertexShader");
      if (vertex || SameWordIgnoringCase(state, "PixelShader")) {
        // References select the vertex or pixel pair of fields, so the repeat check and the
        // assignment below serve both.
        std::string& shader = vertex ? pass.vertexShader : pass.pixelShader;
        uint32_t& shaderLine = vertex ? pass.vertexShaderLine : pass.pixelShaderLine;
        if (!shader.empty()) {
          throw EffectSourceFault(line, std::string(vertex ? "VertexShader" : "PixelShader") +
                                            " is assigned twice (first on line " + std::to_string(shaderLine) + ")");
        }
        shader = Name("a shader name");
        shaderLine = line;
        Expect(";", "after the shader name");
        // Shader lines live in the pass itself; adding one to lines would shift it against
        // renderStates.
        continue;
      }
      const EffectStateName* name = FindRenderStateName(state);
      if (name == nullptr) throw EffectSourceFault(line, state + " is not a render state an effect may set");
      const uint32_t value = ReadStateValue(*name, ValueTokens(), line);
      // As for samplers, entry i of lines belongs to entry i of renderStates, and the error names
      // the first assignment.
      for (size_t i = 0; i < pass.renderStates.size(); ++i) {
        if (pass.renderStates[i].state == name->state) {
          throw EffectSourceFault(line, std::string(name->name) + " is assigned twice (first on line " +
                                            std::to_string(lines[i]) + ")");
        }
      }
      pass.renderStates.push_back({name->state, value});
      lines.push_back(line);
    }
    Advance();
    OptionalSemicolon();
    return pass;
  }

  // Keeps a reference to the source text, so the string given to the constructor must outlive the
  // parser.
  EffectSourceLexer lexer_;
  EffectToken token_;
  EffectSource effect_;
};

}  // namespace

// The parser is a temporary that lives until the end of this expression, within the lifetime of
// text, and the result is moved out before it is destroyed.
EffectSource ParseEffectSource(const std::string& text) { return Parser(text).Parse(); }

}  // namespace qv::tools
