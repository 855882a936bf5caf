// The uniform declarations of GLSL source, read without compiling it: what the null device
// needs to answer FindUniform, FindSampler and the size checks of SetFloats/SetInts as a linked
// GL program would (except that GL also drops uniforms the shaders never use).
//
// Read: `uniform [precision] <type> <name>[ [N] ] [, <name>[ [N] ] ...] ;` at the outer level
// of the source, after comments and preprocessor lines are removed. Uniform blocks and uniforms
// of struct types are skipped (GL finds only their members); an array size that is not an
// integer literal (a macro) leaves the size unchecked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devicekit::null {

enum class UniformKind : uint8_t { Float, Int, Bool, Sampler };

struct UniformDeclaration {
  std::string name;
  std::string type;
  UniformKind kind = UniformKind::Float;
  uint32_t components = 1;  // per element: floats of a vecN/matCxR, ints of an ivecN
  uint32_t arraySize = 1;   // 0: not known (the size was not a literal)
};

// Appends the source's uniform declarations to `out`.
void ReadUniformDeclarations(const char* source, std::vector<UniformDeclaration>* out);

}  // namespace devicekit::null
