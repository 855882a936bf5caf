// Handles, descriptions, annotations and typed reads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kits/effect/EffectObject.h"

namespace effectkit {

namespace {

// ASCII case folding, independent of the locale.
bool EqualIgnoringCase(const std::string& a, const char* b) {
  // Comparing lengths first lets the loop index both strings with one bound.
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0f. FloatAsWord
// is the exact reverse.
float WordAsFloat(uint32_t word) {
  float value = 0.0f;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

uint32_t FloatAsWord(float value) {
  uint32_t word = 0;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// Truncates toward zero as a C cast does, with the values a cast leaves undefined pinned: NaN
// reads 0, values past the range the nearest end.
int32_t FloatToInt(float value) {
  if (std::isnan(value)) return 0;
  // The bound is 2^31 because INT32_MAX has no exact float; the largest float below it,
  // 2147483520, still casts safely. An ordinary value such as -2.7 reaches the cast and gives -2.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

// ReadHandle checks the handle against the expected kind and this effect's tag, and the index is
// then checked against the vector. Null therefore covers a wrong kind as well as an index out of
// range, and callers can use this to probe what a handle is.
CEffect::Parameter* CEffect::FindParameter(Handle handle) {
  uint32_t index = 0;
  if (!ReadHandle(handle, HandleKind::kParameter, tag_, &index) || index >= parameters_.size()) return nullptr;
  return &parameters_[index];
}

CEffect::Technique* CEffect::FindTechnique(Handle handle) {
  uint32_t index = 0;
  if (!ReadHandle(handle, HandleKind::kTechnique, tag_, &index) || index >= techniques_.size()) return nullptr;
  return &techniques_[index];
}

CEffect::Pass* CEffect::FindPass(Handle handle) {
  uint32_t index = 0;
  if (!ReadHandle(handle, HandleKind::kPass, tag_, &index) || index >= passes_.size()) return nullptr;
  return &passes_[index];
}

const PayloadAnnotation* CEffect::FindAnnotation(Handle handle) {
  uint32_t index = 0;
  if (!ReadHandle(handle, HandleKind::kAnnotation, tag_, &index) || index >= annotations_.size()) return nullptr;
  return annotations_[index].payload;
}

// Annotations of parameters, techniques and passes share one flat array, in which each owner has a
// contiguous run. The three lookups are tried in turn to find the owner; if none matches, the
// outputs stay untouched.
bool CEffect::AnnotationRange(Handle object, uint32_t* first, uint32_t* count) {
  if (const Parameter* parameter = FindParameter(object)) {
    *first = parameter->firstAnnotation;
    *count = static_cast<uint32_t>(parameter->payload->annotations.size());
    return true;
  }
  if (const Technique* technique = FindTechnique(object)) {
    *first = technique->firstAnnotation;
    *count = static_cast<uint32_t>(technique->payload->annotations.size());
    return true;
  }
  if (const Pass* pass = FindPass(object)) {
    *first = pass->firstAnnotation;
    *count = static_cast<uint32_t>(pass->payload->annotations.size());
    return true;
  }
  return false;
}

HResult CEffect::GetDesc(EffectDesc* desc) {
  if (desc == nullptr) return devicekit::kErrInvalidCall;
  desc->parameters = static_cast<uint32_t>(parameters_.size());
  desc->techniques = static_cast<uint32_t>(techniques_.size());
  return devicekit::kOk;
}

// Parameters have no members (the payload has no structures): only parent 0 has children.
Handle CEffect::GetParameter(Handle parent, uint32_t index) {
  // Handle 0 is the "not found" answer of all the handle getters here, so callers must test for
  // it.
  if (parent != 0 || index >= parameters_.size()) return 0;
  return MakeHandle(HandleKind::kParameter, tag_, index);
}

Handle CEffect::GetParameterByName(Handle parent, const char* name) {
  if (parent != 0 || name == nullptr) return 0;
  for (size_t i = 0; i < parameters_.size(); ++i) {
    // The match is exact, case included, and the first parameter of that name wins. Annotation
    // names, by contrast, are compared without regard to case.
    if (parameters_[i].payload->name == name) return MakeHandle(HandleKind::kParameter, tag_, static_cast<uint32_t>(i));
  }
  return 0;
}

Handle CEffect::GetTechnique(uint32_t index) {
  if (index >= techniques_.size()) return 0;
  return MakeHandle(HandleKind::kTechnique, tag_, index);
}

Handle CEffect::GetTechniqueByName(const char* name) {
  if (name == nullptr) return 0;
  for (size_t i = 0; i < techniques_.size(); ++i) {
    if (techniques_[i].payload->name == name) return MakeHandle(HandleKind::kTechnique, tag_, static_cast<uint32_t>(i));
  }
  return 0;
}

Handle CEffect::GetPass(Handle technique, uint32_t index) {
  const Technique* found = FindTechnique(technique);
  if (found == nullptr || index >= found->payload->passes.size()) return 0;
  // Passes of all techniques lie in one array, so the index within the technique is shifted by its
  // first pass: with firstPass 3, index 1 gives pass 4.
  return MakeHandle(HandleKind::kPass, tag_, found->firstPass + index);
}

Handle CEffect::GetAnnotation(Handle object, uint32_t index) {
  uint32_t first = 0;
  uint32_t count = 0;
  // Testing against the owner's count keeps a large index from reaching the annotations of the
  // next owner in the shared array.
  if (!AnnotationRange(object, &first, &count) || index >= count) return 0;
  return MakeHandle(HandleKind::kAnnotation, tag_, first + index);
}

Handle CEffect::GetAnnotationByName(Handle object, const char* name) {
  uint32_t first = 0;
  uint32_t count = 0;
  if (name == nullptr || !AnnotationRange(object, &first, &count)) return 0;
  // Walks only the owner's run, so another object's annotation of the same name is not found.
  for (uint32_t i = first; i < first + count; ++i) {
    if (EqualIgnoringCase(annotations_[i].payload->name, name)) return MakeHandle(HandleKind::kAnnotation, tag_, i);
  }
  return 0;
}

// Describes a parameter or an annotation, whichever the handle names. The strings are borrowed
// from the payload and must not be freed or kept beyond it.
HResult CEffect::GetParameterDesc(Handle handle, ParameterDesc* desc) {
  if (desc == nullptr) return devicekit::kErrInvalidCall;
  if (const Parameter* parameter = FindParameter(handle)) {
    const PayloadParameter& payload = *parameter->payload;
    *desc = ParameterDesc{};
    desc->name = payload.name.c_str();
    desc->semantic = payload.semantic.c_str();
    desc->parameterClass = payload.parameterClass;
    desc->type = payload.type;
    desc->rows = payload.rows;
    desc->columns = payload.columns;
    desc->elements = payload.elements;
    desc->annotations = static_cast<uint32_t>(payload.annotations.size());
    desc->flags = payload.flags;
    // The size covers the whole array: a 4 x 4 float matrix with 2 elements reports 128 bytes.
    desc->bytes = parameter->shape.valueBytes;
    return devicekit::kOk;
  }
  if (const PayloadAnnotation* annotation = FindAnnotation(handle)) {
    *desc = ParameterDesc{};
    desc->name = annotation->name.c_str();
    // Annotations have no semantic; an empty string spares callers a null test.
    desc->semantic = "";
    desc->type = annotation->type;
    desc->flags = kParameterAnnotation;
    if (annotation->type == ParameterType::kString) {
      desc->parameterClass = ParameterClass::kObject;
      // A string counts as one pointer, the same size GetValue demands for it.
      desc->bytes = sizeof(const char*);
    } else {
      desc->parameterClass = ParameterClass::kScalar;
      desc->rows = 1;
      desc->columns = 1;
      desc->bytes = 4;
    }
    return devicekit::kOk;
  }
  return devicekit::kErrInvalidCall;
}

HResult CEffect::GetTechniqueDesc(Handle handle, TechniqueDesc* desc) {
  const Technique* technique = FindTechnique(handle);
  if (technique == nullptr || desc == nullptr) return devicekit::kErrInvalidCall;
  desc->name = technique->payload->name.c_str();
  desc->passes = static_cast<uint32_t>(technique->payload->passes.size());
  desc->annotations = static_cast<uint32_t>(technique->payload->annotations.size());
  return devicekit::kOk;
}

HResult CEffect::GetPassDesc(Handle handle, PassDesc* desc) {
  const Pass* pass = FindPass(handle);
  if (pass == nullptr || desc == nullptr) return devicekit::kErrInvalidCall;
  desc->name = pass->payload->name.c_str();
  desc->annotations = static_cast<uint32_t>(pass->payload->annotations.size());
  return devicekit::kOk;
}

// Gives the raw 32-bit word and its type without converting; GetBool, GetInt and GetFloat each
// interpret it by that type. Strings, textures, vectors, matrices and arrays are refused.
bool CEffect::ReadNumber(Handle handle, ParameterType* type, uint32_t* word) {
  if (const PayloadAnnotation* annotation = FindAnnotation(handle)) {
    if (annotation->type == ParameterType::kString) return false;
    *type = annotation->type;
    *word = annotation->word;
    return true;
  }
  const Parameter* parameter = FindParameter(handle);
  // One value: a scalar that is no array.
  if (parameter == nullptr || parameter->payload->parameterClass != ParameterClass::kScalar ||
      parameter->payload->elements != 0) {
    return false;
  }
  *type = parameter->payload->type;
  // Float scalars live in floats_, while ints and bools share ints_, so the upload kind selects
  // the store.
  if (parameter->shape.upload == UploadKind::kFloats) {
    *word = FloatAsWord(floats_[parameter->offset]);
  } else {
    *word = static_cast<uint32_t>(ints_[parameter->offset]);
  }
  return true;
}

// A float is compared as a number, not as a word: -0.0 has the non-zero word 0x80000000 but still
// reads false.
HResult CEffect::GetBool(Handle handle, bool* value) {
  ParameterType type = ParameterType::kVoid;
  uint32_t word = 0;
  if (value == nullptr || !ReadNumber(handle, &type, &word)) return devicekit::kErrInvalidCall;
  *value = type == ParameterType::kFloat ? WordAsFloat(word) != 0.0f : word != 0;
  return devicekit::kOk;
}

HResult CEffect::GetInt(Handle handle, int32_t* value) {
  ParameterType type = ParameterType::kVoid;
  uint32_t word = 0;
  if (value == nullptr || !ReadNumber(handle, &type, &word)) return devicekit::kErrInvalidCall;
  // Floats go through FloatToInt, so NaN and huge values have a defined result. A bool stored as
  // any non-zero word, say 5, reads 1.
  if (type == ParameterType::kFloat) {
    *value = FloatToInt(WordAsFloat(word));
  } else if (type == ParameterType::kBool) {
    *value = word != 0 ? 1 : 0;
  } else {
    *value = static_cast<int32_t>(word);
  }
  return devicekit::kOk;
}

HResult CEffect::GetFloat(Handle handle, float* value) {
  ParameterType type = ParameterType::kVoid;
  uint32_t word = 0;
  if (value == nullptr || !ReadNumber(handle, &type, &word)) return devicekit::kErrInvalidCall;
  // The word of an int is made signed before conversion, so 0xFFFFFFFF gives -1.0f. Ints beyond
  // 2^24 may round: 16777217 becomes 16777216.
  if (type == ParameterType::kFloat) {
    *value = WordAsFloat(word);
  } else if (type == ParameterType::kBool) {
    *value = word != 0 ? 1.0f : 0.0f;
  } else {
    *value = static_cast<float>(static_cast<int32_t>(word));
  }
  return devicekit::kOk;
}

// Only string annotations qualify. The pointer refers to the payload's own text, so the caller
// must not free it.
HResult CEffect::GetString(Handle handle, const char** value) {
  const PayloadAnnotation* annotation = FindAnnotation(handle);
  if (value == nullptr || annotation == nullptr || annotation->type != ParameterType::kString) {
    return devicekit::kErrInvalidCall;
  }
  *value = annotation->text.c_str();
  return devicekit::kOk;
}

// Reads the handle directly instead of through FindParameter because the search needs the index,
// not the object.
bool CEffect::IsParameterUsed(Handle parameterHandle, Handle techniqueHandle) {
  uint32_t parameter = 0;
  if (!ReadHandle(parameterHandle, HandleKind::kParameter, tag_, &parameter) || parameter >= parameters_.size()) {
    return false;
  }
  const Technique* technique = FindTechnique(techniqueHandle);
  if (technique == nullptr) return false;
  for (const PayloadPass& pass : technique->payload->passes) {
    const std::vector<uint16_t>& used = pass.usedParameters;
    // The binary search needs usedParameters in ascending order, and the cast needs parameter
    // indices that fit in 16 bits. One pass listing the parameter is enough for the whole
    // technique.
    if (std::binary_search(used.begin(), used.end(), static_cast<uint16_t>(parameter))) return true;
  }
  return false;
}

// Returns the texture unit of the named sampler, matching case exactly. A bad handle, a null name
// and an unknown sampler all give -1, which cannot be confused with unit 0.
int32_t CEffect::FindPassSampler(Handle handle, const char* samplerName) {
  const Pass* pass = FindPass(handle);
  if (pass == nullptr || samplerName == nullptr) return -1;
  for (const PayloadSampler& sampler : pass->payload->samplers) {
    if (sampler.glslName == samplerName) return sampler.unit;
  }
  return -1;
}

}  // namespace effectkit
