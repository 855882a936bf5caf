// The effect source compiler: reads an effect source and makes the payload (EffectPayloadWriter.h)
// and the container annotations of its ".fxo" file. `qv-fxbuild` runs it, then checks every
// program with glslangValidator (glsl/GlslValidator.h) and writes the container.
//
// The effect source language
// --------------------------
// Comments are `//` and `/* */`. Keywords and names are case-sensitive; state names and state
// values are not. A source is a list of these declarations, in any order:
//
// Parameters: `[shared] [literal] TYPE NAME [ '[' COUNT ']' ] [: SEMANTIC] [ANNOTATIONS] [= VALUE];`
//   TYPE         GLSL uniform   shape
//   float        float          scalar          floatN (N 2-4)  vecN    vector 1xN
//   int          int            scalar          intN (N 2-4)    ivecN   vector 1xN
//   bool         bool           scalar (a 4-byte 0/1 word)
//   floatCxR     matCxR         R rows of C floats (C, R 2-4), as GLSL names it: float4x3 is 3 rows
//                               x 4 columns, a mat4x3; a shader writes `M * vec4(p, 1.0)` (mat4
//                               and mat3, mat2 for the square ones)
//   texture, texture2D, texture3D, textureCUBE: read only through samplers; no value, no array
//   COUNT is 1-1024. VALUE is one value, or values in braces (nested braces allowed, commas
//   between), row after row and element after element; its count must fill the parameter. bool
//   takes true/false; int takes integers (decimal or 0x hexadecimal); float takes numbers (an f
//   suffix is allowed). `shared` and `literal` set the parameter's flags.
//   float4 vTint < bool InstanceParam = true; > = {1, 1, 1, 1};
//
// Annotations: `< TYPE NAME = VALUE; ... >` with TYPE bool, int, float or string ("text", with
//   the escapes \" \\ \n \t). Parameters, techniques and passes carry them.
//
// Samplers: `sampler2D|samplerCUBE|sampler3D NAME = sampler_state { Texture = <TEXTURE>; STATE =
//   VALUE; ... };` TEXTURE is a texture parameter (texture, or the matching texture2D, textureCUBE
//   or texture3D); without it the sampler reads no parameter. STATE is a sampler state of
//   EffectStateNames.h (AddressU/V/W, BorderColor, MagFilter, MinFilter, MipFilter,
//   MipMapLodBias, MaxMipLevel, MaxAnisotropy, SrgbTexture).
//
// GLSL: `glsl vertex NAME { ... }` and `glsl fragment NAME { ... }`: GLSL 330 core bodies in the
//   device's conventions (kits/device/Device.h), with `void main()`, without `#version` and
//   without `uniform` declarations. Vertex inputs use the device's attribute locations:
//   `layout(location = QV_ATTR_POSITION0) in vec3 inPosition;` (QV_ATTR_COLOR0, QV_ATTR_TEXCOORD0
//   ...). The device adds the half-pixel offset, clip distances and the alpha test itself. Names
//   starting with "qv_" are the device's.
//
// Techniques: `technique NAME [ANNOTATIONS] { pass NAME [ANNOTATIONS] { STATE = VALUE; ...
//   VertexShader = VS_NAME; PixelShader = PS_NAME; } ... }`. STATE is a render state of
//   EffectStateNames.h; each pass names one vertex and one fragment block.
//
// Container: `container { NAME = VALUE; ... }` (at most one): the annotations of the ".fxo"
//   container, in order, such as `k_nSolidSortIndex = 2;` or `k_bUnsupportedShader = true;`.
//   VALUE is a string (kept as its text), true/false, or a number (kept as written); the type
//   byte is the matching ParameterType. Names are at most 63 characters and values 127, the
//   most the engine keeps. The 16 header bytes are zero.
//
// What the compiler makes
// - Parameters in source order (their indices). One program per distinct pair of vertex and
//   fragment blocks, in order of first use by a pass.
// - Each stage's source is `uniform <GLSL type> <name>[<count>];` for every non-texture parameter
//   the body names (a token scan with comments removed), in parameter order; for the fragment
//   stage also `uniform sampler2D|samplerCube|sampler3D <name>;` for every sampler the body names,
//   in sampler order, bound to units 0, 1, ... in that order (at most 16). Then the body. A
//   `#line N` before each declaration and before the body makes compiler messages name the
//   effect source's lines.
// - A pass's used list: every parameter either stage declares, and the texture of every sampler
//   the fragment stage declares; ascending.
//
// Faults (each one the first found, with its line): syntax; unknown types, states or values;
// duplicate names (parameters, samplers and GLSL blocks share one namespace; techniques; the
// passes of a technique; states of a pass or sampler); unresolved textures and shaders; a vertex
// block naming a sampler; a body naming a texture parameter, declaring a uniform or a #version;
// more than 16 samplers in a fragment block; limits of the payload (names of 255 characters,
// 65534 parameters, sources of 1 MiB); an effect without techniques or a technique without passes.
//
// Threads: any; no state.
#pragma once

#include <string>
#include <vector>

#include "tools/fxbuild/EffectBuildError.h"
#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace qv::tools {

// Where a program's stages come from, so glslangValidator's faults can name source lines.
struct CompiledProgramOrigin {
  std::string vertexName;
  uint32_t vertexLine = 0;
  std::string fragmentName;
  uint32_t fragmentLine = 0;
};

struct CompiledEffect {
  EffectPayloadDescription payload;
  std::vector<CompiledProgramOrigin> origins;  // one per payload program
  std::vector<ContainerAnnotation> containerAnnotations;
};

// False with the first fault in `error` (whose file is `fileName`).
bool CompileEffectSource(const std::string& text, const std::string& fileName, CompiledEffect& effect,
                         EffectBuildError& error);

}  // namespace qv::tools
