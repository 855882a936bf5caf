/*
 * Wraps an author's GLSL in the text the device needs. Both builders put a version line and
 * attribute macros first, rename the author's `main` with a macro, and append a `main` that calls
 * it and then does the device's own work. For fragment shaders, FindFragmentOutputs reads the
 * declarations token by token and AlphaTestedOutput picks one; its name, passed to
 * BuildFragmentSource, decides whether an alpha test is added. Everything here works on strings
 * and makes no GL calls.
 */
#include "kits/device/gl/GlShaderSource.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "kits/device/DeviceTypes.h"

namespace devicekit::gl {

namespace {

// Replaces comments by spaces (newlines kept), so declarations can be read token by token.
std::string StripComments(const std::string& source) {
  std::string out = source;
  size_t i = 0;
  while (i < out.size()) {
    if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      out[i++] = ' ';
      out[i++] = ' ';
      while (i < out.size() && !(out[i] == '*' && i + 1 < out.size() && out[i + 1] == '/')) {
        if (out[i] != '\n') out[i] = ' ';
        ++i;
      }
      // The bounds checks cover a comment that is never closed, where the loop above stops at the
      // end of the text.
      if (i < out.size()) out[i++] = ' ';
      if (i < out.size()) out[i++] = ' ';
    } else {
      ++i;
    }
  }
  return out;
}

// Tokens: identifiers and numbers as words, every other non-space character alone. Preprocessor
// lines are skipped.
std::vector<std::string> Tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  // Stays true across leading blanks, so an indented '#' still starts a preprocessor line.
  bool lineStart = true;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (lineStart && c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      // The newline is left for the next pass, which sets `lineStart` again.
      continue;
    }
    lineStart = false;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
      tokens.push_back(text.substr(start, i - start));
    } else {
      tokens.emplace_back(1, c);
      ++i;
    }
  }
  return tokens;
}

// Words that may stand between `out` and the type; FindFragmentOutputs steps over them to reach
// the type.
bool IsQualifier(const std::string& token) {
  return token == "flat" || token == "smooth" || token == "noperspective" || token == "lowp" ||
         token == "mediump" || token == "highp" || token == "invariant";
}

// Emits 16 macros, one per usage and index, so COLOR gives QV_ATTR_COLOR0 and QV_ATTR_COLOR1. The
// numbers come from AttributeLocation, which lets a shader write layout(location =
// QV_ATTR_NORMAL0) without hard-coding them.
std::string AttributeDefines() {
  struct Semantic {
    const char* name;
    uint8_t usage;
    uint8_t count;
  };
  static const Semantic kSemantics[] = {
      {"POSITION", declusage::kPosition, 1}, {"BLENDWEIGHT", declusage::kBlendWeight, 1},
      {"BLENDINDICES", declusage::kBlendIndices, 1}, {"NORMAL", declusage::kNormal, 1},
      {"COLOR", declusage::kColor, 2}, {"TANGENT", declusage::kTangent, 1},
      {"BINORMAL", declusage::kBinormal, 1}, {"TEXCOORD", declusage::kTexCoord, 8},
  };
  std::string out;
  char line[96];
  for (const Semantic& s : kSemantics) {
    for (uint8_t index = 0; index < s.count; ++index) {
      std::snprintf(line, sizeof line, "#define QV_ATTR_%s%u %d\n", s.name, static_cast<unsigned>(index),
                    static_cast<int>(AttributeLocation(s.usage, index)));
      out += line;
    }
  }
  return out;
}

// GLSL wants #version ahead of everything but comments and blanks, so this text must come first
// and the author's source must not carry a version line.
std::string Prologue() {
  return "#version 330 core\n" + AttributeDefines();
}

}  // namespace

// Returns the outputs in declaration order, which Create relies on when it numbers those without a
// location.
std::vector<FragmentOutput> FindFragmentOutputs(const std::string& source) {
  const std::vector<std::string> tokens = Tokenize(StripComments(source));
  std::vector<FragmentOutput> outputs;
  // An `out` counts only with both counters at 0. In `void f(out vec4 c)` it is a parameter, seen
  // with `parens` at 1, and is passed over.
  int depth = 0;
  int parens = 0;
  size_t statementStart = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "{") ++depth;
    if (t == "}") {
      if (depth > 0) --depth;
      statementStart = i + 1;
      continue;
    }
    if (t == "(") ++parens;
    if (t == ")" && parens > 0) --parens;
    if (t == ";") {
      statementStart = i + 1;
      continue;
    }
    if (depth != 0 || parens != 0 || t != "out") continue;
    // `out` at file scope: [layout(location = N)] [qualifiers] out [qualifiers] type name ;
    FragmentOutput output;
    // Searches only from the start of this statement, so an earlier declaration's layout isn't
    // picked up. In "layout(location = 1) out vec4 c;" `out` is token 6, and the match at token 0
    // reads "1" from token 4.
    for (size_t j = statementStart; j + 5 < i; ++j) {
      if (tokens[j] == "layout" && tokens[j + 1] == "(" && tokens[j + 2] == "location" && tokens[j + 3] == "=") {
        output.location = std::atoi(tokens[j + 4].c_str());
      }
    }
    size_t k = i + 1;
    while (k < tokens.size() && IsQualifier(tokens[k])) ++k;
    // A type, a name and one token after them must remain; text that ends sooner can't hold a
    // complete declaration.
    if (k + 2 >= tokens.size()) break;
    output.type = tokens[k];
    output.name = tokens[k + 1];
    if (tokens[k + 2] == ";" || tokens[k + 2] == "[") outputs.push_back(output);
    // The loop's increment then lands on the token after the name, so a ';' there still moves
    // `statementStart`.
    i = k + 1;
  }
  return outputs;
}

// Prefers location 0, then the first output without a location, which is the one Create binds to
// 0. The type is checked after the choice: a float at location 0 gives null rather than falling
// back to another vec4. The result points into `outputs`.
const FragmentOutput* AlphaTestedOutput(const std::vector<FragmentOutput>& outputs) {
  const FragmentOutput* chosen = nullptr;
  for (const FragmentOutput& output : outputs) {
    if (output.location == 0) {
      chosen = &output;
      break;
    }
  }
  if (chosen == nullptr) {
    for (const FragmentOutput& output : outputs) {
      if (output.location < 0) {
        chosen = &output;
        break;
      }
    }
  }
  if (chosen == nullptr || chosen->type != "vec4") return nullptr;
  return chosen;
}

std::string BuildVertexSource(const std::string& author) {
  std::string out = Prologue();
  out += "uniform vec4 qv_PixelFixup;\n";
  out += "uniform vec4 qv_ClipPlanes[6];\n";
  out += "out float gl_ClipDistance[6];\n";
  out += "#define main qv_AuthorMain\n#line 1\n";
  out += author;
  out += "\n#undef main\n";
  // The order matters. Clip distances use the author's position, before it is moved or flipped.
  // The fixup is scaled by w so that it survives the perspective divide: 0.01 with w = 2 adds
  // 0.02, which divides back to 0.01. The flip comes last and so negates the fixup too: y = 0.5
  // with a fixup of 0.1 and w = 1 ends at -0.6.
  out +=
      "void main() {\n"
      "  qv_AuthorMain();\n"
      "  for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(gl_Position, qv_ClipPlanes[i]);\n"
      "  gl_Position.xy += qv_PixelFixup.xy * gl_Position.w;\n"
      "  gl_Position.y = -gl_Position.y;\n"
      "}\n";
  return out;
}

// With an output name, the new `main` rounds that output's alpha to 0-255 and discards on a failed
// comparison. An alpha of 0.5 becomes floor(127.5 + 0.5) = 128, so against a reference of 128
// function 7 passes and function 5 discards. Values outside 1 to 7, including the default 8, pass
// everything.
std::string BuildFragmentSource(const std::string& author, const std::string& alphaOutput) {
  std::string out = Prologue();
  if (!alphaOutput.empty()) {
    out += "uniform int qv_AlphaFunc;\n";
    out += "uniform float qv_AlphaRef;\n";
  }
  out += "#define main qv_AuthorMain\n#line 1\n";
  out += author;
  out += "\n#undef main\n";
  // Without an alpha-tested output the wrapper only calls the author's code, and the two alpha
  // uniforms are not declared.
  if (alphaOutput.empty()) {
    out += "void main() { qv_AuthorMain(); }\n";
    return out;
  }
  // The test compares the alpha as the 8-bit value a target stores against the 0-255 reference.
  out +=
      "void main() {\n"
      "  qv_AuthorMain();\n"
      "  float a = floor(clamp(" + alphaOutput + ".a, 0.0, 1.0) * 255.0 + 0.5);\n"
      "  bool pass;\n"
      "  switch (qv_AlphaFunc) {\n"
      "    case 1: pass = false; break;\n"
      "    case 2: pass = a < qv_AlphaRef; break;\n"
      "    case 3: pass = a == qv_AlphaRef; break;\n"
      "    case 4: pass = a <= qv_AlphaRef; break;\n"
      "    case 5: pass = a > qv_AlphaRef; break;\n"
      "    case 6: pass = a != qv_AlphaRef; break;\n"
      "    case 7: pass = a >= qv_AlphaRef; break;\n"
      "    default: pass = true; break;\n"
      "  }\n"
      "  if (!pass) discard;\n"
      "}\n";
  return out;
}

}  // namespace devicekit::gl
