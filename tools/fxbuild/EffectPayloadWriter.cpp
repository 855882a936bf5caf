/*
 * Flattens an effect description into one byte vector, front to back with no padding or offsets,
 * so a reader has to walk it in the same order. WriteEffectPayload puts out the header fields and
 * then the parameter, program and technique tables, handing nested structs to the Put functions.
 * They append to one shared PayloadBytes, which range-checks integers and puts lengths in front of
 * text. Fields are not labelled, so the order of calls here is the format: moving one call changes
 * the layout.
 */
#include "tools/fxbuild/EffectPayloadWriter.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

namespace qv::tools {

namespace {

using effectkit::ParameterType;

// Append-only buffer behind the writer. U8 and U16 accept a wider type than they store, so an
// oversized value reaches Check intact instead of being cut by a conversion at the call.
class PayloadBytes {
 public:
  void U8(uint32_t value, const char* what) {
    Check(value, std::numeric_limits<uint8_t>::max(), what);
    out_.push_back(static_cast<uint8_t>(value));
  }
  void U16(size_t value, const char* what) {
    Check(value, std::numeric_limits<uint16_t>::max(), what);
    // Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
    for (int shift = 0; shift < 16; shift += 8) out_.push_back(static_cast<uint8_t>(value >> shift));
  }
  void U32(size_t value, const char* what) {
    Check(value, std::numeric_limits<uint32_t>::max(), what);
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(value >> shift));
  }
  // Length, then the raw bytes with no terminator. The longest text it takes is 65535 bytes, and
  // an empty string is just two zero bytes.
  void Str(const std::string& text, const char* what) {
    U16(text.size(), what);
    out_.insert(out_.end(), text.begin(), text.end());
  }
  // Same layout as Str but with a four-byte length, for shader sources that may pass 65535 bytes.
  void Text(const std::string& text, const char* what) {
    U32(text.size(), what);
    out_.insert(out_.end(), text.begin(), text.end());
  }
  // Writes no length of its own, so the caller has to put the size in front.
  void Bytes(const std::vector<uint8_t>& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  // Runs before the append, so a value that does not fit leaves no trace of its field in the
  // buffer.
  static void Check(size_t value, size_t limit, const char* what) {
    if (value > limit) {
      throw std::length_error(std::string("effect payload: ") + what + " " + std::to_string(value) +
                              " does not fit its field (at most " + std::to_string(limit) + ")");
    }
  }

  std::vector<uint8_t> out_;
};

void PutAnnotations(PayloadBytes& out, const std::vector<PayloadAnnotation>& annotations) {
  out.U16(annotations.size(), "annotation count");
  for (const PayloadAnnotation& annotation : annotations) {
    out.Str(annotation.name, "annotation name length");
    out.U8(static_cast<uint8_t>(annotation.type), "annotation type");
    // The type byte just written decides what follows: length-prefixed text for a string, exactly
    // four bytes otherwise. A reader must branch the same way to find the next annotation.
    if (annotation.type == ParameterType::kString) {
      out.Str(annotation.text, "annotation text length");
    } else {
      out.U32(annotation.word, "annotation value");
    }
  }
}

// Render states and sampler states share this layout of eight bytes per pair; what tells the two
// counts apart in an error.
void PutStates(PayloadBytes& out, const std::vector<PayloadStateAssignment>& states, const char* what) {
  out.U16(states.size(), what);
  for (const PayloadStateAssignment& assignment : states) {
    out.U32(assignment.state, "state");
    out.U32(assignment.value, "state value");
  }
}

void PutParameter(PayloadBytes& out, const PayloadParameter& parameter) {
  out.Str(parameter.name, "parameter name length");
  out.Str(parameter.semantic, "parameter semantic length");
  out.U8(static_cast<uint8_t>(parameter.parameterClass), "parameter class");
  out.U8(static_cast<uint8_t>(parameter.type), "parameter type");
  out.U8(parameter.rows, "parameter rows");
  out.U8(parameter.columns, "parameter columns");
  out.U16(parameter.elements, "parameter elements");
  out.U16(parameter.flags, "parameter flags");
  // A size of zero stands for no default. The size is not compared with the rows, columns and
  // elements written above.
  out.U32(parameter.defaultValue.size(), "default value size");
  out.Bytes(parameter.defaultValue);
  PutAnnotations(out, parameter.annotations);
}

void PutProgram(PayloadBytes& out, const PayloadProgram& program) {
  out.Str(program.name, "program name length");
  out.Text(program.vertexSource, "vertex source length");
  out.Text(program.fragmentSource, "fragment source length");
  out.U16(program.uniforms.size(), "uniform count");
  for (const PayloadUniform& uniform : program.uniforms) {
    out.Str(uniform.glslName, "uniform name length");
    // Refers to a parameter by its position in the table, so reordering effect.parameters changes
    // what a uniform is bound to.
    out.U16(uniform.parameter, "uniform parameter index");
  }
}

void PutPass(PayloadBytes& out, const PayloadPass& pass) {
  out.Str(pass.name, "pass name length");
  PutAnnotations(out, pass.annotations);
  out.U16(pass.program, "pass program index");
  PutStates(out, pass.renderStates, "render-state count");
  out.U16(pass.samplers.size(), "sampler count");
  for (const PayloadSampler& sampler : pass.samplers) {
    out.Str(sampler.glslName, "sampler name length");
    // The struct holds unit as 32 bits, so this check can really fail: 255 passes and 256 throws.
    out.U8(sampler.unit, "sampler unit");
    out.U16(sampler.textureParameter, "sampler texture parameter");
    PutStates(out, sampler.states, "sampler-state count");
  }
  out.U16(pass.usedParameters.size(), "used parameter count");
  for (uint16_t index : pass.usedParameters) out.U16(index, "used parameter index");
}

}  // namespace

PayloadAnnotation PayloadAnnotation::Bool(std::string name, bool value) {
  return {std::move(name), ParameterType::kBool, value ? 1u : 0u, {}};
}

PayloadAnnotation PayloadAnnotation::Int(std::string name, int32_t value) {
  return {std::move(name), ParameterType::kInt, static_cast<uint32_t>(value), {}};
}

PayloadAnnotation PayloadAnnotation::Float(std::string name, float value) {
  // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, where a
  // static_cast would give 1.
  return {std::move(name), ParameterType::kFloat, std::bit_cast<uint32_t>(value), {}};
}

PayloadAnnotation PayloadAnnotation::String(std::string name, std::string value) {
  return {std::move(name), ParameterType::kString, 0, std::move(value)};
}

// When a field throws, the local buffer is destroyed with the call, so the caller gets no partial
// payload.
std::vector<uint8_t> WriteEffectPayload(const EffectPayloadDescription& effect) {
  PayloadBytes out;
  for (char c : effectkit::kPayloadMagic) out.U8(static_cast<uint8_t>(c), "magic");
  out.U32(effectkit::kPayloadVersion, "version");
  out.U32(effect.parameters.size(), "parameter count");
  for (const PayloadParameter& parameter : effect.parameters) PutParameter(out, parameter);
  out.U32(effect.programs.size(), "program count");
  for (const PayloadProgram& program : effect.programs) PutProgram(out, program);
  out.U32(effect.techniques.size(), "technique count");
  for (const PayloadTechnique& technique : effect.techniques) {
    out.Str(technique.name, "technique name length");
    PutAnnotations(out, technique.annotations);
    out.U16(technique.passes.size(), "pass count");
    for (const PayloadPass& pass : technique.passes) PutPass(out, pass);
  }
  return out.Take();
}

// Gives the byte layout the parser's Initializer builds: 1.0f becomes 00 00 80 3F. An empty list
// gives no bytes, which as a default value means none.
std::vector<uint8_t> FloatValueBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes;
  for (float value : values) {
    uint32_t word = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
  }
  return bytes;
}

// Negative values keep their two's-complement bits: -2 becomes FE FF FF FF.
std::vector<uint8_t> IntValueBytes(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> bytes;
  for (int32_t value : values) {
    uint32_t word = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
  }
  return bytes;
}

}  // namespace qv::tools
