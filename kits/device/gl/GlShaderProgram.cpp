/*
 * Builds a GL program from an author's two sources and carries uniform values from the setters to
 * the draw. Create scans the fragment source for its outputs, compiles and links, then has
 * ReadUniforms list the active uniforms and point samplers at their units. From then on the lists
 * keep their size, and a handle is an index into the uniform list. SetFloats and SetInts make no
 * GL calls: they store values under the mutex and raise flags that UploadForDraw consumes with the
 * context held. The epilogue values take a separate path, without the mutex, and are filtered by
 * stamp and then by comparison.
 */
#include "kits/device/gl/GlShaderProgram.h"

#include <cstring>
#include <string>

#include "kits/device/gl/GlDeviceImpl.h"
#include "kits/device/gl/GlShaderSource.h"

namespace devicekit::gl {

namespace {

struct TypeShape {
  GLenum type;
  // Scalars in one array element: GL_FLOAT_MAT4x3 has 4 columns of 3 rows, so 12.
  uint32_t components;
  // Selects the CPU store and the setter: true means `ints` and SetInts, which also serve bool and
  // unsigned types.
  bool integer;
};

// Each type listed here needs a matching case in Upload; a type missing from this table is treated
// by ReadUniforms as a possible sampler.
constexpr TypeShape kTypeShapes[] = {
    {GL_FLOAT, 1, false},        {GL_FLOAT_VEC2, 2, false},   {GL_FLOAT_VEC3, 3, false},
    {GL_FLOAT_VEC4, 4, false},   {GL_FLOAT_MAT2, 4, false},   {GL_FLOAT_MAT3, 9, false},
    {GL_FLOAT_MAT4, 16, false},  {GL_FLOAT_MAT2x3, 6, false}, {GL_FLOAT_MAT2x4, 8, false},
    {GL_FLOAT_MAT3x2, 6, false}, {GL_FLOAT_MAT3x4, 12, false}, {GL_FLOAT_MAT4x2, 8, false},
    {GL_FLOAT_MAT4x3, 12, false}, {GL_INT, 1, true},          {GL_INT_VEC2, 2, true},
    {GL_INT_VEC3, 3, true},      {GL_INT_VEC4, 4, true},      {GL_BOOL, 1, true},
    {GL_BOOL_VEC2, 2, true},     {GL_BOOL_VEC3, 3, true},     {GL_BOOL_VEC4, 4, true},
    {GL_UNSIGNED_INT, 1, true},  {GL_UNSIGNED_INT_VEC2, 2, true}, {GL_UNSIGNED_INT_VEC3, 3, true},
    {GL_UNSIGNED_INT_VEC4, 4, true},
};

const TypeShape* FindShape(GLenum type) {
  for (const TypeShape& shape : kTypeShapes) {
    if (shape.type == type) return &shape;
  }
  return nullptr;  // samplers and the rest
}

// Cuts the text to fit and terminates it: with a logSize of 8, at most 7 characters are kept. A
// null or zero-sized log is left alone, so callers need not check.
void CopyLog(const std::string& text, char* log, size_t logSize) {
  if (log == nullptr || logSize == 0) return;
  const size_t n = text.size() < logSize - 1 ? text.size() : logSize - 1;
  std::memcpy(log, text.data(), n);
  log[n] = '\0';
}

// Returns the shader's name, or 0 with `error` filled in and the failed shader already deleted, so
// the caller only has to clean up what it made earlier.
GLuint Compile(GLenum stage, const std::string& source, const char* stageName, std::string* error) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // GL's log length counts the terminator, so the string ends in a NUL; c_str() below stops there
  // and keeps it out of the message. The minimum of 1 keeps the buffer usable when there is no
  // log.
  std::string text2(static_cast<size_t>(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, static_cast<GLsizei>(text2.size()), nullptr, text2.data());
  *error = std::string(stageName) + " shader: " + text2.c_str();
  glDeleteShader(shader);
  return 0;
}

}  // namespace

CGlShaderProgram::CGlShaderProgram(CGlDevice* device, GLuint program, std::string name)
    : device_(device), program_(program), name_(std::move(name)) {
  // Keeps the device alive while the program exists; OnFinalRelease gives this reference back.
  device_->AddInternalRef();
}

// `*program` is written only on success and the log only on failure. The argument checks come
// before the first GL call, so those returns have nothing to delete; later returns delete what has
// been made so far.
HResult CGlShaderProgram::Create(CGlDevice* device, const ShaderProgramDesc& desc, CGlShaderProgram** program,
                                 char* log, size_t logSize) {
  if (desc.vertexSource == nullptr || desc.fragmentSource == nullptr) {
    CopyLog("a program needs a vertex and a fragment source", log, logSize);
    return kErrInvalidCall;
  }
  // The bindings are read when the uniforms are; a count without its array, a nameless binding or
  // a unit past the sixteen samplers is refused here, as the null device refuses it.
  if (desc.samplerCount != 0 && desc.samplers == nullptr) {
    CopyLog("sampler bindings are missing", log, logSize);
    return kErrInvalidCall;
  }
  for (uint32_t i = 0; i < desc.samplerCount; ++i) {
    if (desc.samplers[i].name == nullptr || desc.samplers[i].unit >= kSamplerCount) {
      CopyLog("sampler binding " + std::to_string(i) + " has no name or a unit past 15", log, logSize);
      return kErrInvalidCall;
    }
  }
  const std::vector<FragmentOutput> outputs = FindFragmentOutputs(desc.fragmentSource);
  // Points into `outputs`, so that vector has to stay unchanged until the fragment source is
  // built. Null means no output can be alpha tested, and the empty name passed below then leaves
  // the test out.
  const FragmentOutput* alphaOutput = AlphaTestedOutput(outputs);
  std::string error;
  const GLuint vertex = Compile(GL_VERTEX_SHADER, BuildVertexSource(desc.vertexSource), "vertex", &error);
  if (vertex == 0) {
    CopyLog(error, log, logSize);
    return kErrInvalidCall;
  }
  const GLuint fragment = Compile(
      GL_FRAGMENT_SHADER, BuildFragmentSource(desc.fragmentSource, alphaOutput ? alphaOutput->name : ""),
      "fragment", &error);
  if (fragment == 0) {
    glDeleteShader(vertex);
    CopyLog(error, log, logSize);
    return kErrInvalidCall;
  }
  GLuint name = glCreateProgram();
  glAttachShader(name, vertex);
  glAttachShader(name, fragment);
  // Outputs without a location take the targets in the order they are declared.
  int next = 0;
  // GL applies these bindings at the next link, so they must come before glLinkProgram. Two
  // outputs `a` and `b` without locations get 0 and 1; one with a layout location is skipped and
  // doesn't advance the counter.
  for (const FragmentOutput& output : outputs) {
    if (output.location < 0) glBindFragDataLocation(name, static_cast<GLuint>(next++), output.name.c_str());
  }
  glLinkProgram(name);
  // The linked program no longer needs its shaders. Detaching them first lets the deletes free
  // them at once, whether or not the link worked.
  glDetachShader(name, vertex);
  glDetachShader(name, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(name, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(name, static_cast<GLsizei>(text.size()), nullptr, text.data());
    glDeleteProgram(name);
    CopyLog(std::string("link: ") + text.c_str(), log, logSize);
    return kErrInvalidCall;
  }
  auto* result = new CGlShaderProgram(device, name, desc.name ? desc.name : "");
  // Needs a linked program, since locations and the active list exist only after linking.
  result->ReadUniforms(desc);
  if (device->Features().debug && !result->name_.empty()) {
    glObjectLabel(GL_PROGRAM, name, -1, result->name_.c_str());
  }
  *program = result;
  return kOk;
}

// Sorts each active uniform into one of three places: an epilogue location, a sampler bound to its
// unit, or an entry in `uniforms_` with zeroed CPU storage. Entries start clean, so nothing is
// sent for a uniform until a setter touches it.
void CGlShaderProgram::ReadUniforms(const ShaderProgramDesc& desc) {
  GLint count = 0;
  glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
  GLint maxLength = 0;
  glGetProgramiv(program_, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  std::string buffer(static_cast<size_t>(maxLength > 0 ? maxLength : 1) + 1, '\0');
  // The program stays current: the device binds its own at the next draw.
  glUseProgram(program_);
  for (GLint i = 0; i < count; ++i) {
    GLint size = 0;
    GLenum type = 0;
    GLsizei length = 0;
    glGetActiveUniform(program_, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), &length, &size, &type,
                       buffer.data());
    std::string name(buffer.data(), static_cast<size_t>(length));
    // Asked for with the name as GL reports it, before the suffix is cut. Arrays are reported as
    // "lights[0]" and kept as "lights", the form FindUniform also reduces its argument to.
    const GLint location = glGetUniformLocation(program_, name.c_str());
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0) name.resize(name.size() - 3);
    // The epilogue's uniforms are taken out before the general filter, so they never get a handle
    // and callers can't set them through SetFloats or SetInts.
    if (name == kPixelFixupUniform) {
      fixupLocation_ = location;
      continue;
    }
    if (name == kClipPlanesUniform) {
      clipPlanesLocation_ = location;
      continue;
    }
    if (name == kAlphaFuncUniform) {
      alphaFuncLocation_ = location;
      continue;
    }
    if (name == kAlphaRefUniform) {
      alphaRefLocation_ = location;
      continue;
    }
    // Names the GL reports inside blocks or structs ("a.b", "c[1]") are not the engine's.
    if (name.find_first_of(".[") != std::string::npos || location < 0) continue;
    const TypeShape* shape = FindShape(type);
    if (shape == nullptr) {
      // A sampler's unit is a uniform value, so it is set once here and stays with the program.
      // This glUniform1i is why the program must be current. A sampler without a matching binding
      // isn't recorded, and FindSampler returns -1 for it.
      for (uint32_t s = 0; s < desc.samplerCount; ++s) {
        const ShaderSamplerBinding& binding = desc.samplers[s];
        if (binding.name != nullptr && name == binding.name && binding.unit < kSamplerCount) {
          glUniform1i(location, static_cast<GLint>(binding.unit));
          samplers_.push_back(Sampler{name, binding.unit});
        }
      }
      continue;
    }
    Uniform uniform;
    uniform.name = name;
    uniform.location = location;
    uniform.type = type;
    uniform.components = shape->components;
    uniform.elements = static_cast<uint32_t>(size > 0 ? size : 1);
    uniform.integer = shape->integer;
    // An array of three vec4 has 4 components and 3 elements, so 12 floats; the setters check
    // their counts against this size.
    const size_t total = static_cast<size_t>(uniform.components) * uniform.elements;
    if (uniform.integer) {
      uniform.ints.assign(total, 0);
    } else {
      uniform.floats.assign(total, 0.0f);
    }
    uniforms_.push_back(std::move(uniform));
  }
}

// Returns an index into `uniforms_`, or -1. "lights" and "lights[0]" give the same handle, while
// "lights[1]" finds nothing because an array is one entry.
int32_t CGlShaderProgram::FindUniform(const char* name) const {
  if (name == nullptr) return -1;
  std::string key(name);
  if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0) key.resize(key.size() - 3);
  for (size_t i = 0; i < uniforms_.size(); ++i) {
    if (uniforms_[i].name == key) return static_cast<int32_t>(i);
  }
  return -1;
}

// Returns the texture unit from the binding, not an index into `samplers_`.
int32_t CGlShaderProgram::FindSampler(const char* name) const {
  if (name == nullptr) return -1;
  for (const Sampler& sampler : samplers_) {
    if (sampler.name == name) return static_cast<int32_t>(sampler.unit);
  }
  return -1;
}

// Stores from the first element on; elements past `count` keep their earlier values. For a
// vec4[3], 8 floats set the first two elements, while 6 (a partial element) and 16 (more than 12)
// are refused. The handle can be checked before locking because the list doesn't change size after
// Create.
HResult CGlShaderProgram::SetFloats(int32_t handle, const float* values, uint32_t count) {
  if (handle < 0 || static_cast<size_t>(handle) >= uniforms_.size() || (values == nullptr && count > 0)) {
    return kErrInvalidCall;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  Uniform& uniform = uniforms_[static_cast<size_t>(handle)];
  // Whole elements only, as many as the uniform holds.
  if (uniform.integer || count > uniform.floats.size() || count % uniform.components != 0) return kErrInvalidCall;
  if (count > 0) std::memcpy(uniform.floats.data(), values, count * sizeof(float));
  // Both flags are raised while the mutex is held, so UploadForDraw can't clear them between the
  // copy and the marking.
  uniform.dirty = true;
  anyDirty_.store(true, std::memory_order_release);
  return kOk;
}

// The integer counterpart of SetFloats, with the same count rules. Bool and unsigned uniforms also
// come through here, and an int or float mismatch is refused rather than converted.
HResult CGlShaderProgram::SetInts(int32_t handle, const int32_t* values, uint32_t count) {
  if (handle < 0 || static_cast<size_t>(handle) >= uniforms_.size() || (values == nullptr && count > 0)) {
    return kErrInvalidCall;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  Uniform& uniform = uniforms_[static_cast<size_t>(handle)];
  if (!uniform.integer || count > uniform.ints.size() || count % uniform.components != 0) return kErrInvalidCall;
  if (count > 0) std::memcpy(uniform.ints.data(), values, count * sizeof(int32_t));
  uniform.dirty = true;
  anyDirty_.store(true, std::memory_order_release);
  return kOk;
}

// Sends the whole array even if a setter changed only part of it. Matrices go untransposed, so
// their floats must be in column order. The types come from kTypeShapes, each of which has a case
// here.
void CGlShaderProgram::Upload(const Uniform& u) {
  const GLint loc = u.location;
  const auto n = static_cast<GLsizei>(u.elements);
  const float* f = u.floats.data();
  const GLint* i = u.ints.data();
  switch (u.type) {
    case GL_FLOAT: glUniform1fv(loc, n, f); break;
    case GL_FLOAT_VEC2: glUniform2fv(loc, n, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(loc, n, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(loc, n, f); break;
    case GL_FLOAT_MAT2: glUniformMatrix2fv(loc, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(loc, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(loc, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT2x3: glUniformMatrix2x3fv(loc, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT2x4: glUniformMatrix2x4fv(loc, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x2: glUniformMatrix3x2fv(loc, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(loc, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x2: glUniformMatrix4x2fv(loc, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(loc, n, GL_FALSE, f); break;
    case GL_INT:
    case GL_BOOL: glUniform1iv(loc, n, i); break;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2: glUniform2iv(loc, n, i); break;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3: glUniform3iv(loc, n, i); break;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4: glUniform4iv(loc, n, i); break;
    // Unsigned values are stored as signed ones with the same bits, so a stored -1 reaches the
    // shader as 0xFFFFFFFF.
    case GL_UNSIGNED_INT: glUniform1uiv(loc, n, reinterpret_cast<const GLuint*>(i)); break;
    case GL_UNSIGNED_INT_VEC2: glUniform2uiv(loc, n, reinterpret_cast<const GLuint*>(i)); break;
    case GL_UNSIGNED_INT_VEC3: glUniform3uiv(loc, n, reinterpret_cast<const GLuint*>(i)); break;
    case GL_UNSIGNED_INT_VEC4: glUniform4uiv(loc, n, reinterpret_cast<const GLuint*>(i)); break;
    default: break;
  }
}

void CGlShaderProgram::UploadForDraw(const EpilogueValues& epilogue, uint64_t stamp) {
  // Read without the mutex so that a draw with nothing new skips locking. The flag is cleared
  // under the mutex: a setter that gets in first has its values sent now, and a later one raises
  // the flag again for the next draw.
  if (anyDirty_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(mutex_);
    {
      for (Uniform& uniform : uniforms_) {
        if (!uniform.dirty) continue;
        Upload(uniform);
        uniform.dirty = false;
      }
      anyDirty_.store(false, std::memory_order_release);
    }
  }
  // The first draw must upload even if its values equal the defaults in `uploadedEpilogue_`, so
  // both early returns also require `epilogueUploaded_`.
  if (epilogueUploaded_ && stamp == uploadedStamp_) return;
  // Recorded before the comparison, so a new stamp with unchanged values costs one comparison and
  // later draws with that stamp stop at the check above.
  uploadedStamp_ = stamp;
  if (epilogueUploaded_ && epilogue == uploadedEpilogue_) return;
  // A location stays -1 when the linked program has no such active uniform, as with the alpha pair
  // when no output is alpha tested.
  if (fixupLocation_ >= 0) glUniform4fv(fixupLocation_, 1, epilogue.pixelFixup);
  if (clipPlanesLocation_ >= 0) glUniform4fv(clipPlanesLocation_, 6, &epilogue.clipPlanes[0][0]);
  if (alphaFuncLocation_ >= 0) glUniform1i(alphaFuncLocation_, epilogue.alphaFunc);
  if (alphaRefLocation_ >= 0) glUniform1f(alphaRefLocation_, epilogue.alphaRef);
  uploadedEpilogue_ = epilogue;
  epilogueUploaded_ = true;
}

// The device pointer is copied first because `delete this` ends access to the members. The device
// reference goes last: it may be what keeps the device alive, and RetireProgram still needs the
// device.
void CGlShaderProgram::OnFinalRelease() {
  CGlDevice* device = device_;
  device->RetireProgram(program_);
  delete this;
  device->ReleaseInternalRef();
}

}  // namespace devicekit::gl
