/*
 * Turns effect source text into a payload and container annotations. CompileEffectSource parses
 * the text and hands the result to a Compiler, which indexes names, ties samplers to textures,
 * scans each GLSL body for the words it uses, then builds the techniques. Each step reads tables
 * the earlier ones filled, so the order in Compile matters. Programs are built as passes ask for
 * them, and their uniform declarations follow from the scanned words. Faults travel as
 * EffectSourceFault up to CompileEffectSource, which turns them into an EffectBuildError.
 */
#include "tools/fxbuild/EffectCompiler.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "tools/fxbuild/EffectSource.h"

namespace qv::tools {

namespace {

using effectkit::ParameterClass;
using effectkit::ParameterType;

// Parameter indices are u16 and 0xFFFF means "none".
constexpr size_t kMaxParameters = 0xFFFE;
// Its length is written as a plain 3 in the compare calls of Compile and CheckNames, so a prefix
// of another length needs both changed. Case counts: QV_ATTR_POSITION0 passes.
constexpr const char* kReservedPrefix = "qv_";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsWordChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }

// The identifiers of a GLSL body, each with the source line it first appears on; comments are
// skipped, numbers are not identifiers. Also the line of the first `uniform` and of a #version.
struct BodyNames {
  std::map<std::string, uint32_t> firstLine;
  uint32_t versionLine = 0;
};

// Counts lines from `firstLine`, so the lines it records agree with the `#line` that StageSource
// puts before the same body. An unterminated block comment moves `i` past the end, which also ends
// the outer loop.
BodyNames ScanBody(const std::string& body, uint32_t firstLine) {
  BodyNames names;
  uint32_t line = firstLine;
  bool lineStart = true;
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '\n') {
      ++line;
      ++i;
      lineStart = true;
      continue;
    }
    // Comments leave lineStart as it was, so a `#version` behind a leading block comment is still
    // found.
    if (c == '/' && i + 1 < body.size() && body[i + 1] == '/') {
      while (i < body.size() && body[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < body.size() && body[i + 1] == '*') {
      i += 2;
      while (i < body.size() && !(body[i] == '*' && i + 1 < body.size() && body[i + 1] == '/')) {
        if (body[i] == '\n') ++line;
        ++i;
      }
      i += 2;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (lineStart && c == '#') {
      size_t word = i + 1;
      while (word < body.size() && (body[word] == ' ' || body[word] == '\t')) ++word;
      // `word` may equal the body's size here, which compare accepts as empty text. The test of
      // the character after the seventh keeps a longer word such as `versions` from matching.
      if (body.compare(word, 7, "version") == 0 && (word + 7 == body.size() || !IsWordChar(body[word + 7]))) {
        if (names.versionLine == 0) names.versionLine = line;
      }
    }
    lineStart = false;
    // Words are taken whole and keep the line of their first appearance, as emplace leaves an
    // existing entry alone. A number swallows its trailing letters, so `1.0f` leaves no word `f`
    // behind.
    if (IsLetter(c)) {
      const size_t start = i;
      while (i < body.size() && IsWordChar(body[i])) ++i;
      names.firstLine.emplace(body.substr(start, i - start), line);
    } else if (c >= '0' && c <= '9') {
      while (i < body.size() && (IsWordChar(body[i]) || body[i] == '.')) ++i;
    } else {
      ++i;
    }
  }
  return names;
}

// GLSL puts the column count first: 4 columns and 3 rows give `mat4x3`, while 3 and 3 shorten to
// `mat3`. Textures would give an empty type, but NamedParameters refuses them before a declaration
// is written.
std::string GlslType(const PayloadParameter& parameter) {
  const std::string n = std::to_string(parameter.columns);
  switch (parameter.parameterClass) {
    case ParameterClass::kScalar:
      return parameter.type == ParameterType::kFloat ? "float" : parameter.type == ParameterType::kInt ? "int" : "bool";
    case ParameterClass::kVector: return (parameter.type == ParameterType::kInt ? "ivec" : "vec") + n;
    case ParameterClass::kMatrixRows:
      return parameter.rows == parameter.columns ? "mat" + n : "mat" + n + "x" + std::to_string(parameter.rows);
    default: return "";
  }
}

const char* GlslSamplerType(SourceSamplerKind kind) {
  switch (kind) {
    case SourceSamplerKind::kCube: return "samplerCube";
    case SourceSamplerKind::k3D: return "sampler3D";
    default: return "sampler2D";
  }
}

// A plain `texture` parameter fits every sampler kind; a typed one must match, so a samplerCUBE
// takes a textureCUBE but not a texture2D.
bool TextureFits(SourceSamplerKind kind, ParameterType type) {
  if (type == ParameterType::kTexture) return true;
  switch (kind) {
    case SourceSamplerKind::k2D: return type == ParameterType::kTexture2D;
    case SourceSamplerKind::kCube: return type == ParameterType::kTextureCube;
    case SourceSamplerKind::k3D: return type == ParameterType::kTexture3D;
  }
  return false;
}

const char* SamplerKeyword(SourceSamplerKind kind) {
  switch (kind) {
    case SourceSamplerKind::kCube: return "samplerCUBE";
    case SourceSamplerKind::k3D: return "sampler3D";
    default: return "sampler2D";
  }
}

bool IsTexture(const PayloadParameter& parameter) { return parameter.parameterClass == ParameterClass::kObject; }

class Compiler {
 public:
  explicit Compiler(EffectSource source) : source_(std::move(source)) {}

  // `effect` must arrive empty, because parameter and program indices are positions in its
  // vectors. Every block is scanned and checked before the first technique is built, even a block
  // that no pass uses.
  void Compile(CompiledEffect& effect) {
    CheckNames();
    ResolveSamplers();
    for (const SourceShader& shader : source_.shaders) {
      BodyNames names = ScanBody(shader.body, shader.bodyLine);
      if (names.versionLine != 0) {
        throw EffectSourceFault(names.versionLine, "the device adds #version 330 core: leave #version out of " + shader.name);
      }
      if (auto found = names.firstLine.find("uniform"); found != names.firstLine.end()) {
        throw EffectSourceFault(found->second, shader.name + " declares a uniform: declare effect parameters and samplers "
                                                            "outside the GLSL blocks, the compiler declares what each block names");
      }
      // The map is ordered by name, so of several reserved names in a body the one reported is the
      // first alphabetically, not the first in the source.
      for (const auto& [name, line] : names.firstLine) {
        if (name.compare(0, 3, kReservedPrefix) == 0) {
          throw EffectSourceFault(line, "names starting with qv_ are the device's (" + name + " in " + shader.name + ")");
        }
      }
      bodies_.emplace(shader.name, std::move(names));
    }
    // Keeps source order, so a parameter's position in the payload equals its number in
    // parameterIndex_, which uniforms, samplers and used lists store.
    for (const SourceParameter& parameter : source_.parameters) effect.payload.parameters.push_back(parameter.parameter);
    if (source_.techniques.empty()) throw EffectSourceFault(0, "the effect declares no technique");
    std::map<std::string, uint32_t> techniqueLines;
    for (const SourceTechnique& technique : source_.techniques) {
      if (auto [at, added] = techniqueLines.emplace(technique.name, technique.line); !added) {
        throw EffectSourceFault(technique.line, "the technique " + technique.name + " is declared twice (first on line " +
                                                    std::to_string(at->second) + ")");
      }
      effect.payload.techniques.push_back(Technique(technique, effect));
    }
    for (const SourceContainerAnnotation& entry : source_.container) {
      effect.containerAnnotations.push_back(entry.annotation);
    }
  }

 private:
  void CheckNames() {
    // Has to precede the casts to uint16_t below. With 65534 parameters the highest index is
    // 65533, clear of the 0xFFFF marker; element 65534 is the first one too many, and its line is
    // reported.
    if (source_.parameters.size() > kMaxParameters) {
      throw EffectSourceFault(source_.parameters[kMaxParameters].line, "more than " + std::to_string(kMaxParameters) + " parameters");
    }
    // All three kinds go through the one table declared_, so a word in a body leads to at most one
    // declaration, and a sampler and a parameter cannot become two uniforms of the same name.
    auto declare = [&](const std::string& name, uint32_t line, const char* what) {
      if (name.compare(0, 3, kReservedPrefix) == 0) {
        throw EffectSourceFault(line, std::string("the ") + what + " " + name + " starts with qv_, which names the device's own uniforms");
      }
      if (auto [at, added] = declared_.emplace(name, line); !added) {
        throw EffectSourceFault(line, name + " is declared twice (first on line " + std::to_string(at->second) + ")");
      }
    };
    for (size_t i = 0; i < source_.parameters.size(); ++i) {
      declare(source_.parameters[i].parameter.name, source_.parameters[i].line, "parameter");
      parameterIndex_[source_.parameters[i].parameter.name] = static_cast<uint16_t>(i);
    }
    for (size_t i = 0; i < source_.samplers.size(); ++i) {
      declare(source_.samplers[i].name, source_.samplers[i].line, "sampler");
      samplerIndex_[source_.samplers[i].name] = i;
    }
    for (size_t i = 0; i < source_.shaders.size(); ++i) {
      declare(source_.shaders[i].name, source_.shaders[i].line, "GLSL block");
      shaderIndex_[source_.shaders[i].name] = i;
    }
  }

  // Pushes one entry per sampler, in order, so samplerTexture_ can be read with a sampler's index;
  // a sampler without a texture gets kNoParameter. It looks textures up in parameterIndex_, so
  // CheckNames must have run.
  void ResolveSamplers() {
    for (const SourceSampler& sampler : source_.samplers) {
      uint16_t index = effectkit::kNoParameter;
      if (!sampler.texture.empty()) {
        auto found = parameterIndex_.find(sampler.texture);
        if (found == parameterIndex_.end()) {
          throw EffectSourceFault(sampler.textureLine, "the texture " + sampler.texture + " of " + sampler.name + " is not declared");
        }
        const PayloadParameter& texture = source_.parameters[found->second].parameter;
        if (!IsTexture(texture)) {
          throw EffectSourceFault(sampler.textureLine, sampler.texture + " is not a texture parameter");
        }
        if (!TextureFits(sampler.kind, texture.type)) {
          throw EffectSourceFault(sampler.textureLine, std::string("a ") + SamplerKeyword(sampler.kind) + " cannot read " +
                                                           sampler.texture + " (declared on line " +
                                                           std::to_string(source_.parameters[found->second].line) + ")");
        }
        index = found->second;
      }
      samplerTexture_.push_back(index);
    }
  }

  // Finds the block a pass names and checks that it is for the right stage; `state` only words the
  // fault. The returned reference points into source_ and lives as long as the Compiler.
  const SourceShader& Shader(const std::string& name, uint32_t line, bool fragment, const char* state) {
    if (name.empty()) throw EffectSourceFault(line, std::string("the pass assigns no ") + state);
    auto found = shaderIndex_.find(name);
    if (found == shaderIndex_.end()) throw EffectSourceFault(line, "no GLSL block is named " + name);
    const SourceShader& shader = source_.shaders[found->second];
    if (shader.fragment != fragment) {
      throw EffectSourceFault(line, name + " is a " + (shader.fragment ? "fragment" : "vertex") + " block, " + state +
                                        " takes a " + (fragment ? "fragment" : "vertex") + " block");
    }
    return shader;
  }

  // The parameters (ascending) a block names; a texture named directly is a fault.
  std::vector<uint16_t> NamedParameters(const SourceShader& shader) {
    std::vector<uint16_t> indices;
    // `at` relies on Compile having scanned every block already. Words that are not parameters,
    // such as locals and GLSL keywords, are passed over.
    for (const auto& [name, line] : bodies_.at(shader.name).firstLine) {
      auto found = parameterIndex_.find(name);
      if (found == parameterIndex_.end()) continue;
      if (IsTexture(source_.parameters[found->second].parameter)) {
        throw EffectSourceFault(line, shader.name + " names the texture " + name + ": read it through a sampler");
      }
      indices.push_back(found->second);
    }
    // The scan yields names alphabetically; sorting the indices brings back source order.
    std::sort(indices.begin(), indices.end());
    return indices;
  }

  // The samplers (in declaration order) a block names.
  std::vector<size_t> NamedSamplers(const SourceShader& shader) {
    std::vector<size_t> indices;
    for (const auto& [name, line] : bodies_.at(shader.name).firstLine) {
      auto found = samplerIndex_.find(name);
      if (found == samplerIndex_.end()) continue;
      if (!shader.fragment) {
        throw EffectSourceFault(line, "the vertex block " + shader.name + " names the sampler " + name +
                                          ": only fragment blocks read textures");
      }
      indices.push_back(found->second);
    }
    // This order decides the texture units. If sBase is declared before sAlpha, the scan yields 1,
    // 0; sorted to 0, 1, sBase gets unit 0 and sAlpha unit 1.
    std::sort(indices.begin(), indices.end());
    if (indices.size() > effectkit::kMaxSamplerUnits) {
      throw EffectSourceFault(shader.line, shader.name + " names " + std::to_string(indices.size()) + " samplers, at most " +
                                               std::to_string(effectkit::kMaxSamplerUnits) + " are allowed");
    }
    return indices;
  }

  // Writes the declarations a body needs, since Compile refuses one that says `uniform` itself.
  // Both index lists must be sorted by the caller, as their order becomes the order of the text.
  std::string StageSource(const SourceShader& shader, const std::vector<uint16_t>& parameters,
                          const std::vector<size_t>& samplers) {
    std::string text;
    for (uint16_t index : parameters) {
      // Each declaration carries its parameter's line, so a fault in it names that line.
      const PayloadParameter& parameter = source_.parameters[index].parameter;
      text += "#line " + std::to_string(source_.parameters[index].line) + "\n";
      text += "uniform " + GlslType(parameter) + " " + parameter.name;
      // Zero elements means no array; a count of 1 still gives `[1]`.
      if (parameter.elements != 0) text += "[" + std::to_string(parameter.elements) + "]";
      text += ";\n";
    }
    for (size_t index : samplers) {
      const SourceSampler& sampler = source_.samplers[index];
      text += "#line " + std::to_string(sampler.line) + "\n";
      text += std::string("uniform ") + GlslSamplerType(sampler.kind) + " " + sampler.name + ";\n";
    }
    text += "#line " + std::to_string(shader.bodyLine) + "\n";
    text += shader.body;
    // The limit covers the added declarations too, so a body just under it can still be refused.
    if (text.size() > effectkit::kMaxSourceLength) {
      throw EffectSourceFault(shader.line, "the source of " + shader.name + " is longer than " +
                                               std::to_string(effectkit::kMaxSourceLength) + " bytes");
    }
    return text;
  }

  // The program of the pair, made on first use.
  uint16_t Program(const SourceShader& vertex, const SourceShader& fragment, uint32_t passLine, CompiledEffect& effect,
                   std::vector<size_t>& samplers) {
    // Filled before the lookup because each pass needs its sampler list, even when the program
    // already exists.
    samplers = NamedSamplers(fragment);
    const std::pair<std::string, std::string> key(vertex.name, fragment.name);
    if (auto found = programs_.find(key); found != programs_.end()) return found->second;
    // At most 65535 programs are made, so the highest index is 65534 and the cast below loses
    // nothing.
    if (effect.payload.programs.size() >= 0xFFFF) throw EffectSourceFault(passLine, "more than 65535 programs");
    const std::vector<uint16_t> vertexParameters = NamedParameters(vertex);
    const std::vector<uint16_t> fragmentParameters = NamedParameters(fragment);
    NamedSamplers(vertex);  // only to refuse samplers in a vertex block
    PayloadProgram program;
    program.name = vertex.name + "/" + fragment.name;
    program.vertexSource = StageSource(vertex, vertexParameters, {});
    program.fragmentSource = StageSource(fragment, fragmentParameters, samplers);
    // The set merges and sorts both stages: vertex {0, 3} and fragment {1, 3} give 0, 1, 3, with
    // the shared parameter listed once.
    std::set<uint16_t> uniforms(vertexParameters.begin(), vertexParameters.end());
    uniforms.insert(fragmentParameters.begin(), fragmentParameters.end());
    for (uint16_t index : uniforms) program.uniforms.push_back({source_.parameters[index].parameter.name, index});
    const uint16_t index = static_cast<uint16_t>(effect.payload.programs.size());
    effect.payload.programs.push_back(std::move(program));
    // Pushed together with the program, so that origins[i] describes programs[i].
    effect.origins.push_back({vertex.name, vertex.line, fragment.name, fragment.line});
    programs_.emplace(key, index);
    return index;
  }

  // Builds the passes in source order, adding programs to `effect` on the way. Pass names need to
  // differ only within one technique, hence the local passLines.
  PayloadTechnique Technique(const SourceTechnique& technique, CompiledEffect& effect) {
    if (technique.passes.empty()) throw EffectSourceFault(technique.line, "the technique " + technique.name + " has no pass");
    PayloadTechnique out;
    out.name = technique.name;
    out.annotations = technique.annotations;
    std::map<std::string, uint32_t> passLines;
    for (const SourcePass& pass : technique.passes) {
      if (auto [at, added] = passLines.emplace(pass.name, pass.line); !added) {
        throw EffectSourceFault(pass.line, "the pass " + pass.name + " is declared twice in " + technique.name +
                                               " (first on line " + std::to_string(at->second) + ")");
      }
      // An empty name means there is no assignment whose line could be reported, so the pass's own
      // line is used.
      const SourceShader& vertex = Shader(pass.vertexShader, pass.vertexShader.empty() ? pass.line : pass.vertexShaderLine,
                                          false, "VertexShader");
      const SourceShader& fragment = Shader(pass.pixelShader, pass.pixelShader.empty() ? pass.line : pass.pixelShaderLine,
                                            true, "PixelShader");
      PayloadPass built;
      built.name = pass.name;
      built.annotations = pass.annotations;
      built.renderStates = pass.renderStates;
      std::vector<size_t> samplers;
      // Must come before the lists below: it fills `samplers`, and the used list starts from the
      // uniforms of the program it returns.
      built.program = Program(vertex, fragment, pass.line, effect, samplers);
      std::set<uint16_t> used;
      for (const PayloadUniform& uniform : effect.payload.programs[built.program].uniforms) used.insert(uniform.parameter);
      uint32_t unit = 0;
      for (size_t index : samplers) {
        const SourceSampler& sampler = source_.samplers[index];
        // Units count up from 0 in the sorted sampler order. With uniforms 0 and 2 and two
        // samplers on texture 1, the used list becomes 0, 1, 2; a sampler without a texture is
        // still bound but adds nothing to it.
        built.samplers.push_back({sampler.name, unit++, samplerTexture_[index], sampler.states});
        if (samplerTexture_[index] != effectkit::kNoParameter) used.insert(samplerTexture_[index]);
      }
      built.usedParameters.assign(used.begin(), used.end());
      out.passes.push_back(std::move(built));
    }
    return out;
  }

  // Not changed after construction; the references that Shader returns depend on that.
  EffectSource source_;
  std::map<std::string, uint32_t> declared_;
  std::map<std::string, uint16_t> parameterIndex_;
  std::map<std::string, size_t> samplerIndex_;
  std::map<std::string, size_t> shaderIndex_;
  std::vector<uint16_t> samplerTexture_;  // per sampler: its texture parameter or kNoParameter
  std::map<std::string, BodyNames> bodies_;
  // Keyed by vertex name, then fragment name, so passes with the same pair share one program,
  // across techniques too.
  std::map<std::pair<std::string, std::string>, uint16_t> programs_;
};

}  // namespace

// `effect` is emptied at the start and again on a fault, so a false result leaves no half-built
// effect. Only EffectSourceFault is caught; others, such as std::bad_alloc, pass through. `error`
// is not touched on success.
bool CompileEffectSource(const std::string& text, const std::string& fileName, CompiledEffect& effect,
                         EffectBuildError& error) {
  effect = CompiledEffect{};
  try {
    Compiler(ParseEffectSource(text)).Compile(effect);
    return true;
  } catch (const EffectSourceFault& fault) {
    error = {fileName, fault.line, fault.what()};
    effect = CompiledEffect{};
    return false;
  }
}

}  // namespace qv::tools
