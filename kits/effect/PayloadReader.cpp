/*
 * Decodes a block of payload bytes into a PayloadModel in one forward pass and stops at the first
 * broken rule. ReadEffectPayload clears the outputs and hands them to a Reader, which takes the
 * header, then parameters, programs and techniques. That order matters: programs index parameters
 * and passes index both, so each index is checked against a table that is already complete. Name
 * sets and running totals in the Reader span the whole payload. A last walk over the finished
 * model compares sampler units between passes.
 */
#include "kits/effect/PayloadReader.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kits/device/core/StateDefaults.h"
#include "kits/effect/ParameterShapes.h"
#include "kits/effect/PayloadBytes.h"
#include "kits/effect/ShownName.h"

namespace effectkit {

namespace {

// Serves a single Read: the cursor only moves forward, and the name sets and totals are never
// reset.
class Reader {
 public:
  Reader(const void* data, size_t size, std::string* error)
      : bytes_(static_cast<const uint8_t*>(data), size), error_(error) {}

  // Appends each record before filling it, so a failure leaves a partial last entry in the model;
  // ReadEffectPayload discards it.
  bool Read(PayloadModel* model) {
    if (!Header()) return false;
    uint32_t count = 0;
    if (!Count("parameter", kMaxRecords, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      // Growing by one record at a time means a count of 65535 in a tiny payload fails at the
      // first record that is cut short, instead of reserving room for them all.
      model->parameters.emplace_back();
      if (!Parameter(i, &model->parameters.back())) return false;
    }
    if (!Count("program", kMaxRecords, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      model->programs.emplace_back();
      if (!Program(i, *model, &model->programs.back())) return false;
    }
    if (!Count("technique", kMaxRecords, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      model->techniques.emplace_back();
      if (!Technique(i, *model, &model->techniques.back())) return false;
    }
    // Every byte must belong to a record, so leftovers mean that the counts and the data disagree.
    if (bytes_.Remaining() != 0) {
      return Fail(std::to_string(bytes_.Remaining()) + " bytes follow the last technique");
    }
    return SamplerUnitsAgree(*model);
  }

 private:
  // With at most 65535 records the highest index is 65534, which fits the 16-bit index fields.
  static constexpr uint32_t kMaxRecords = 0xFFFF;

  // Keeps the first message if several are raised, which relies on the error string being empty at
  // the start. The constant false lets callers fail and return in one statement.
  bool Fail(const std::string& message) {
    if (error_->empty()) *error_ = message;
    return false;
  }
  bool Truncated(const std::string& where) {
    return Fail("the payload ends inside " + where + " (at byte " + std::to_string(bytes_.Offset()) + ")");
  }

  bool Header() {
    uint8_t magic[4] = {};
    // Fewer than four bytes give the same message as a wrong magic, not a truncation message.
    if (!bytes_.Bytes(4, magic) || std::memcmp(magic, kPayloadMagic, 4) != 0) {
      return Fail("not an effect payload (the magic is not \"QVFX\")");
    }
    const uint32_t version = bytes_.U32();
    if (!bytes_.Ok()) return Truncated("the header");
    if (version != kPayloadVersion) {
      return Fail("payload version " + std::to_string(version) + " (this kit reads version " +
                  std::to_string(kPayloadVersion) + ")");
    }
    return true;
  }

  // `what` is a singular noun, since the message adds the plural: "70000 parameters (at most
  // 65535)".
  bool Count(const char* what, uint32_t limit, uint32_t* count) {
    *count = bytes_.U32();
    if (!bytes_.Ok()) return Truncated(std::string("the ") + what + " count");
    if (*count > limit) {
      return Fail(std::to_string(*count) + " " + what + "s (at most " + std::to_string(limit) + ")");
    }
    return true;
  }

  // str: u16 length, bytes; no NUL inside (names are compared as C strings).
  bool Name(const std::string& where, std::string* out, bool mayBeEmpty) {
    // Reads return a value even when the bytes run out, so here and below Ok() is consulted before
    // the value is used.
    const uint16_t length = bytes_.U16();
    if (!bytes_.Ok()) return Truncated(where);
    if (length > kMaxNameLength) {
      return Fail(where + " is " + std::to_string(length) + " bytes long (at most " +
                  std::to_string(kMaxNameLength) + ")");
    }
    if (!bytes_.Bytes(length, out)) return Truncated(where);
    // A std::string can carry a NUL, so "a\0b" and "a" would differ in the name sets here yet be
    // equal when compared as C strings.
    if (out->find('\0') != std::string::npos) return Fail(where + " holds a NUL byte");
    if (out->empty() && !mayBeEmpty) return Fail(where + " is empty");
    return true;
  }

  // Like Name, but with a 32-bit length and its own limit; an empty source is accepted.
  bool Source(const std::string& where, std::string* out) {
    const uint32_t length = bytes_.U32();
    if (!bytes_.Ok()) return Truncated(where);
    if (length > kMaxSourceLength) {
      return Fail(where + " is " + std::to_string(length) + " bytes long (at most " +
                  std::to_string(kMaxSourceLength) + ")");
    }
    if (!bytes_.Bytes(length, out)) return Truncated(where);
    if (out->find('\0') != std::string::npos) return Fail(where + " holds a NUL byte");
    return true;
  }

  // Shared by parameters, techniques and passes; `owner` only feeds the messages.
  bool Annotations(const std::string& owner, std::vector<PayloadAnnotation>* out) {
    const uint16_t count = bytes_.U16();
    if (!bytes_.Ok()) return Truncated("the annotation count of " + owner);
    // The limit covers the whole payload, not one owner. As annotations_ never exceeds
    // kMaxRecords, the subtraction cannot wrap: after 65000 annotations, 535 more pass and 536 are
    // refused.
    if (count > kMaxRecords - annotations_) {
      return Fail("more than " + std::to_string(kMaxRecords) + " annotations in the payload");
    }
    annotations_ += count;
    for (uint32_t i = 0; i < count; ++i) {
      const std::string where = "annotation " + std::to_string(i) + " of " + owner;
      out->emplace_back();
      PayloadAnnotation& annotation = out->back();
      if (!Name("the name of " + where, &annotation.name, true)) return false;
      const uint8_t type = bytes_.U8();
      if (!bytes_.Ok()) return Truncated(where);
      // The byte is cast before it is known to be a listed type; the default case below refuses
      // anything but the four handled types. The raw `type` is kept for that message.
      annotation.type = static_cast<ParameterType>(type);
      switch (annotation.type) {
        case ParameterType::kBool:
        case ParameterType::kInt:
        case ParameterType::kFloat:
          annotation.word = bytes_.U32();
          if (!bytes_.Ok()) return Truncated(where);
          break;
        case ParameterType::kString:
          // Text follows the same length and NUL rules as a name.
          if (!Name("the text of " + where, &annotation.text, true)) return false;
          break;
        default:
          return Fail(where + " " + ShownName(annotation.name) + " has type " + std::to_string(type) +
                      " (bool, int, float or string)");
      }
    }
    return true;
  }

  // Reads the fixed fields, derives the value size from the shape, then reads the optional default
  // and the annotations. `where` gains the quoted name once it is read, so later messages show
  // both index and name.
  bool Parameter(uint32_t index, PayloadParameter* parameter) {
    std::string where = "parameter " + std::to_string(index);
    if (!Name("the name of " + where, &parameter->name, false)) return false;
    where += " " + ShownName(parameter->name);
    // insert reports false in `second` when the name is already in the set, so lookup and
    // registration are one step.
    if (!parameterNames_.insert(parameter->name).second) return Fail(where + " repeats an earlier parameter's name");
    if (!Name("the semantic of " + where, &parameter->semantic, true)) return false;
    parameter->parameterClass = static_cast<ParameterClass>(bytes_.U8());
    parameter->type = static_cast<ParameterType>(bytes_.U8());
    parameter->rows = bytes_.U8();
    parameter->columns = bytes_.U8();
    parameter->elements = bytes_.U16();
    parameter->flags = bytes_.U16();
    const uint32_t defaultBytes = bytes_.U32();
    // This one check covers the seven reads above, so none of their values may be acted on before
    // it.
    if (!bytes_.Ok()) return Truncated(where);
    ParameterShape shape;
    if (!DescribeParameterShape(parameter->parameterClass, parameter->type, parameter->rows, parameter->columns,
                                parameter->elements, &shape)) {
      return Fail(where + " has an unsupported shape (class " +
                  std::to_string(static_cast<unsigned>(parameter->parameterClass)) + ", type " +
                  std::to_string(static_cast<unsigned>(parameter->type)) + ", " + std::to_string(parameter->rows) +
                  " x " + std::to_string(parameter->columns) + ", " + std::to_string(parameter->elements) +
                  " elements)");
    }
    // Any bit outside the two known flags refuses the payload, so a new flag must be added to this
    // mask before payloads can carry it.
    if ((parameter->flags & ~(kParameterShared | kParameterLiteral)) != 0) {
      return Fail(where + " has unknown flags " + std::to_string(parameter->flags));
    }
    parameter->valueBytes = shape.valueBytes;
    // Charged for every parameter, with or without a default, because valueBytes is the room the
    // value needs and not what the payload holds. The subtraction cannot wrap, since valueBytes_
    // stays within the limit.
    if (shape.valueBytes > kMaxValueBytes - valueBytes_) {
      return Fail(where + ": the parameters' values take more than " + std::to_string(kMaxValueBytes) + " bytes");
    }
    valueBytes_ += shape.valueBytes;
    if (defaultBytes != 0) {
      // A default is all or nothing: for a 64-byte value, 0 and 64 pass and 60 is refused.
      // Textures take none, as their value is a pointer.
      if (parameter->IsTexture() || defaultBytes != shape.valueBytes) {
        return Fail(where + " has " + std::to_string(defaultBytes) + " default bytes (0 or " +
                    (parameter->IsTexture() ? std::string("none for a texture") : std::to_string(shape.valueBytes)) +
                    ")");
      }
      // Must come before the resize, so that a false size cannot cause an allocation. It also
      // means the copy below has all its bytes.
      if (defaultBytes > bytes_.Remaining()) return Truncated("the default value of " + where);
      parameter->defaultValue.resize(defaultBytes);
      bytes_.Bytes(defaultBytes, parameter->defaultValue.data());
    }
    return Annotations(where, &parameter->annotations);
  }

  // Passes refer to programs by index, so a name may be empty and repeats are not refused. Only
  // the parameters of `model` are consulted here.
  bool Program(uint32_t index, const PayloadModel& model, PayloadProgram* program) {
    std::string where = "program " + std::to_string(index);
    if (!Name("the name of " + where, &program->name, true)) return false;
    if (!program->name.empty()) where += " " + ShownName(program->name);
    if (!Source("the vertex source of " + where, &program->vertexSource)) return false;
    if (!Source("the fragment source of " + where, &program->fragmentSource)) return false;
    const uint16_t count = bytes_.U16();
    if (!bytes_.Ok()) return Truncated("the uniform count of " + where);
    // Uniform names are unique within one program; two uniforms may still take the same parameter.
    std::unordered_set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
      const std::string uniformWhere = "uniform " + std::to_string(i) + " of " + where;
      program->uniforms.emplace_back();
      PayloadUniform& uniform = program->uniforms.back();
      if (!Name("the name of " + uniformWhere, &uniform.glslName, false)) return false;
      uniform.parameter = bytes_.U16();
      if (!bytes_.Ok()) return Truncated(uniformWhere);
      const std::string shown = uniformWhere + " " + ShownName(uniform.glslName);
      if (!names.insert(uniform.glslName).second) return Fail(shown + " is listed twice");
      // The range check has to precede the IsTexture lookup below, which indexes the table with
      // this value.
      if (uniform.parameter >= model.parameters.size()) {
        return Fail(shown + " names parameter " + std::to_string(uniform.parameter) + " of " +
                    std::to_string(model.parameters.size()));
      }
      if (model.parameters[uniform.parameter].IsTexture()) {
        return Fail(shown + " carries texture parameter " + ShownName(model.parameters[uniform.parameter].name) +
                    " (textures are read through samplers)");
      }
    }
    return true;
  }

  // `sampler` picks which set of known state numbers applies. The value is stored as read, and
  // assignments keep their payload order, repeats included.
  bool States(const std::string& where, bool sampler, std::vector<PayloadState>* out) {
    const uint16_t count = bytes_.U16();
    if (!bytes_.Ok()) return Truncated("the state count of " + where);
    for (uint32_t i = 0; i < count; ++i) {
      PayloadState state;
      state.state = bytes_.U32();
      state.value = bytes_.U32();
      if (!bytes_.Ok()) return Truncated("a state assignment of " + where);
      const bool known = sampler ? devicekit::IsKnownSamplerState(state.state)
                                 : devicekit::IsKnownRenderState(state.state);
      if (!known) {
        return Fail(where + " assigns unknown " + (sampler ? "sampler" : "render") + " state " +
                    std::to_string(state.state));
      }
      out->push_back(state);
    }
    return true;
  }

  // Once the name is read, it replaces the index in `where`. The caller checks for repeated names
  // and units, as it sees all samplers of the pass.
  bool Sampler(const std::string& passWhere, uint32_t index, const PayloadModel& model, PayloadSampler* sampler) {
    std::string where = "sampler " + std::to_string(index) + " of " + passWhere;
    if (!Name("the name of " + where, &sampler->glslName, false)) return false;
    where = "sampler " + ShownName(sampler->glslName) + " of " + passWhere;
    sampler->unit = bytes_.U8();
    sampler->textureParameter = bytes_.U16();
    if (!bytes_.Ok()) return Truncated(where);
    // Pass uses the unit as a shift count in a 32-bit mask, so this bound must hold first and
    // kMaxSamplerUnits must not exceed 32.
    if (sampler->unit >= kMaxSamplerUnits) {
      return Fail(where + " reads unit " + std::to_string(sampler->unit) + " (0-" +
                  std::to_string(kMaxSamplerUnits - 1) + ")");
    }
    // kNoParameter marks a sampler without a texture parameter, so it skips the table checks
    // instead of being treated as an index.
    if (sampler->textureParameter != kNoParameter) {
      if (sampler->textureParameter >= model.parameters.size()) {
        return Fail(where + " names parameter " + std::to_string(sampler->textureParameter) + " of " +
                    std::to_string(model.parameters.size()));
      }
      if (!model.parameters[sampler->textureParameter].IsTexture()) {
        return Fail(where + " names parameter " + ShownName(model.parameters[sampler->textureParameter].name) +
                    ", which is no texture");
      }
    }
    return States(where, true, &sampler->states);
  }

  bool Pass(const std::string& techniqueWhere, uint32_t index, const PayloadModel& model,
            std::unordered_set<std::string>* passNames, PayloadPass* pass) {
    std::string where = "pass " + std::to_string(index);
    if (!Name("the name of " + where + " of " + techniqueWhere, &pass->name, true)) return false;
    where += " " + ShownName(pass->name) + " of " + techniqueWhere;
    // The set belongs to one technique, so two techniques may use the same pass name. An empty
    // name counts too: only one pass per technique may be unnamed.
    if (!passNames->insert(pass->name).second) return Fail(where + " repeats an earlier pass's name");
    if (!Annotations(where, &pass->annotations)) return false;
    pass->program = bytes_.U16();
    if (!bytes_.Ok()) return Truncated(where);
    // SamplerUnitsAgree later indexes by this value without checking it again.
    if (pass->program >= model.programs.size()) {
      return Fail(where + " runs program " + std::to_string(pass->program) + " of " +
                  std::to_string(model.programs.size()));
    }
    if (!States(where, false, &pass->renderStates)) return false;
    const uint16_t samplers = bytes_.U16();
    if (!bytes_.Ok()) return Truncated("the sampler count of " + where);
    std::unordered_set<std::string> samplerNames;
    uint32_t units = 0;
    for (uint32_t i = 0; i < samplers; ++i) {
      pass->samplers.emplace_back();
      PayloadSampler& sampler = pass->samplers.back();
      if (!Sampler(where, i, model, &sampler)) return false;
      if (!samplerNames.insert(sampler.glslName).second) {
        return Fail(where + " lists sampler " + ShownName(sampler.glslName) + " twice");
      }
      // One bit per unit already taken: a sampler on unit 3 sets bit value 8, and a second one on
      // unit 3 finds it set.
      if ((units & (1u << sampler.unit)) != 0) {
        return Fail(where + " gives unit " + std::to_string(sampler.unit) + " to two samplers");
      }
      units |= 1u << sampler.unit;
    }
    const uint16_t used = bytes_.U16();
    if (!bytes_.Ok()) return Truncated("the used-parameter count of " + where);
    for (uint32_t i = 0; i < used; ++i) {
      const uint16_t parameter = bytes_.U16();
      if (!bytes_.Ok()) return Truncated("the used parameters of " + where);
      if (parameter >= model.parameters.size()) {
        return Fail(where + " uses parameter " + std::to_string(parameter) + " of " +
                    std::to_string(model.parameters.size()));
      }
      // The comparison is strict, so repeats are refused as well: 2, 5, 5 fails at the second 5.
      // The first entry has nothing to be compared with.
      if (!pass->usedParameters.empty() && parameter <= pass->usedParameters.back()) {
        return Fail(where + ": its used parameters do not ascend (" + std::to_string(parameter) + " after " +
                    std::to_string(pass->usedParameters.back()) + ")");
      }
      pass->usedParameters.push_back(parameter);
    }
    return true;
  }

  bool Technique(uint32_t index, const PayloadModel& model, PayloadTechnique* technique) {
    std::string where = "technique " + std::to_string(index);
    if (!Name("the name of " + where, &technique->name, false)) return false;
    where += " " + ShownName(technique->name);
    if (!techniqueNames_.insert(technique->name).second) return Fail(where + " repeats an earlier technique's name");
    if (!Annotations(where, &technique->annotations)) return false;
    const uint16_t count = bytes_.U16();
    if (!bytes_.Ok()) return Truncated("the pass count of " + where);
    // Bounds the passes of all techniques together, with the same non-wrapping subtraction as the
    // annotation total.
    if (count > kMaxRecords - passes_) {
      return Fail("more than " + std::to_string(kMaxRecords) + " passes in the payload");
    }
    passes_ += count;
    std::unordered_set<std::string> passNames;
    for (uint32_t i = 0; i < count; ++i) {
      technique->passes.emplace_back();
      if (!Pass(where, i, model, &passNames, &technique->passes.back())) return false;
    }
    return true;
  }

  // One device program serves every pass that runs it, and a program binds each sampler to one
  // unit: a sampler name keeps its unit in every pass of its program.
  bool SamplerUnitsAgree(const PayloadModel& model) {
    // One name-to-unit map per program, indexed by the pass's program number.
    std::vector<std::unordered_map<std::string, uint8_t>> units(model.programs.size());
    for (const PayloadTechnique& technique : model.techniques) {
      for (const PayloadPass& pass : technique.passes) {
        for (const PayloadSampler& sampler : pass.samplers) {
          // emplace leaves an existing entry alone, so the first pass fixes the unit. If it reads
          // 'a' on unit 1, a later pass of that program may repeat unit 1 but not choose 2.
          // Different names may share a unit across passes.
          const auto [it, added] = units[pass.program].emplace(sampler.glslName, sampler.unit);
          if (!added && it->second != sampler.unit) {
            return Fail("sampler " + ShownName(sampler.glslName) + " of program " + std::to_string(pass.program) +
                        " reads unit " + std::to_string(it->second) + " in one pass and unit " +
                        std::to_string(sampler.unit) + " in pass " + ShownName(pass.name) + " of technique " +
                        ShownName(technique.name) + " (a sampler keeps its unit in every pass of its program)");
          }
        }
      }
    }
    return true;
  }

  PayloadBytes bytes_;
  // Borrowed from the caller of ReadEffectPayload, and must outlive the Reader.
  std::string* error_;
  std::unordered_set<std::string> parameterNames_;
  std::unordered_set<std::string> techniqueNames_;
  // These three are totals over the whole payload, each raised only after its limit check.
  uint32_t annotations_ = 0;
  uint32_t passes_ = 0;
  uint32_t valueBytes_ = 0;
};

}  // namespace

// `model` and `error` must not be null, as both are reset before anything is read. Null data with
// size 0 goes on to the Reader, which refuses it for lacking the magic.
bool ReadEffectPayload(const void* data, size_t size, PayloadModel* model, std::string* error) {
  *model = PayloadModel{};
  error->clear();
  if (data == nullptr && size != 0) {
    *error = "no payload bytes";
    return false;
  }
  Reader reader(data, size, error);
  // On failure the model is emptied again, so callers never see the records read before the error.
  if (reader.Read(model)) return true;
  *model = PayloadModel{};
  return false;
}

}  // namespace effectkit
