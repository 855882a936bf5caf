// The compiled-effect payload: what `qv-fxbuild` writes inside an effect container and what the
// effect kit (Effect.h) reads. It is this engine's own format; its byte layout is written down
// here and nowhere else.
//
// Layout (little-endian, read and written field by field; every count and length is checked
// against the bytes that remain before use):
//
//   payload     := magic "QVFX" (4 bytes), version u32 (kPayloadVersion),
//                  u32 P, P parameter, u32 R, R program, u32 T, T technique
//   str         := u16 length, length bytes (no terminator; at most kMaxNameLength)
//   text        := u32 length, length bytes (GLSL source; at most kMaxSourceLength)
//   annotation  := str name, u8 type (ParameterType: kBool, kInt, kFloat or kString),
//                  value: a u32 (bool 0/1, int) or an f32 for kBool/kInt/kFloat, a str for kString
//   parameter   := str name, str semantic (may be empty), u8 class (ParameterClass), u8 type
//                  (ParameterType), u8 rows, u8 columns, u16 elements (0: not an array),
//                  u16 flags (kParameterShared, kParameterLiteral), u32 D, D bytes of default value
//                  (D is 0, or exactly the parameter's value size), u16 A, A annotation
//   program     := str name, text vertexSource, text fragmentSource,
//                  u16 U, U uniform := {str glslName, u16 parameter index}
//                  (the uniforms the builder declared in either source, each an effect parameter)
//   technique   := str name, u16 A, A annotation, u16 N, N pass
//   pass        := str name, u16 A, A annotation,
//                  u16 program index,
//                  u16 S, S render-state assignment := {u32 state (devicekit::RenderState),
//                  u32 value},
//                  u16 M, M sampler := {str glslName, u8 unit (0-15), u16 texture parameter index
//                  (0xFFFF: none), u16 K, K sampler-state assignment := {u32 state
//                  (devicekit::SamplerState), u32 value}},
//                  u16 E, E used parameter index (ascending, no repeats)
//
// Rules the reader enforces (a payload that breaks one is refused whole):
// - Names are unique among parameters, among techniques, among the passes of a technique, and
//   among the samplers of a pass; sampler units are unique within a pass.
// - Indices (program, parameter) are below their counts; used-parameter lists ascend.
// - class/type/rows/columns are one of the supported shapes (below); elements at most 1024.
// - A parameter's value size is rows x columns x 4 bytes per element (at least one element) for
//   numeric shapes; a texture parameter's value is one device texture pointer
//   (sizeof(devicekit::IBaseTexture*)) and has no default bytes.
// - Counts: at most 65535 parameters, programs and techniques, and at most 65535 passes and 65535
//   annotations in the whole payload; the values of all parameters take at most kMaxValueBytes.
// - Names hold no NUL byte, and neither do sources. Parameter, technique, uniform and sampler
//   names are not empty (annotation, program and pass names may be).
// - flags hold only kParameterShared and kParameterLiteral. A texture parameter is no array and
//   its rows and columns are 0 or 1. A bool annotation's word is read as false when 0, else true.
// - A uniform's parameter is numeric (textures are read through samplers), and a uniform name
//   appears once per program. A sampler's texture parameter is a texture parameter.
// - Render-state and sampler-state ids are ones the device kit knows (its StateDefaults).
// - One device program serves every pass that runs a payload program, and a program binds each
//   of its samplers to one unit: a sampler name has the same unit in every pass that runs its
//   program (a builder gives each sampler of an effect one unit for the whole effect).
// - Nothing follows the last technique.
//
// Supported shapes and their GLSL uniform types:
//   kScalar  kFloat  1x1 -> float      kVector kFloat 1xN (N 2-4) -> vecN
//   kScalar  kInt    1x1 -> int        kVector kInt   1xN (N 2-4) -> ivecN
//   kScalar  kBool   1x1 -> bool       (bool values are 4-byte 0/1 words, set as ints)
//   kMatrixRows kFloat RxC (R, C 2-4) -> matCxR (GLSL names columns first)
//   kObject  kTexture / kTexture2D / kTexture3D / kTextureCube -> no uniform (read through samplers)
//
// Matrix convention (one convention, everywhere): a kMatrixRows value is R rows of C floats in
// memory, row after row, and acts on column vectors (result = M x v). The engine's "float4x3"
// (type 10) is R = 3, C = 4: an affine 3x4 matrix, 12 floats; in GLSL it is a mat4x3 and a
// shader writes `M * vec4(p, 1.0)` to get a vec3. The kit transposes into GLSL's column order when
// it uploads a value.
//
// Used parameters of a pass: every parameter whose uniform either source of the pass's program
// names, and every texture parameter of a sampler the fragment source names. IsParameterUsed
// answers from these lists, so the null device and GL agree; the GL back-end checks at load that
// every uniform its linker keeps active is listed (a builder fault otherwise).
#pragma once

#include <cstdint>

namespace effectkit {

inline constexpr char kPayloadMagic[4] = {'Q', 'V', 'F', 'X'};
inline constexpr uint32_t kPayloadVersion = 1;

inline constexpr uint32_t kMaxNameLength = 255;
inline constexpr uint32_t kMaxSourceLength = 1u << 20;
inline constexpr uint32_t kMaxArrayElements = 1024;
inline constexpr uint32_t kMaxSamplerUnits = 16;
inline constexpr uint16_t kNoParameter = 0xFFFF;
// The values of all parameters of a payload together (what the kit keeps per effect).
inline constexpr uint32_t kMaxValueBytes = 4u << 20;

// Parameter classes and types keep the numbering of the effect system the engine was designed
// against (the engine classifies parameters by these numbers).
enum class ParameterClass : uint8_t {
  kScalar = 0,
  kVector = 1,
  kMatrixRows = 2,
  kMatrixColumns = 3,
  kObject = 4,
  kStruct = 5,
};

enum class ParameterType : uint8_t {
  kVoid = 0,
  kBool = 1,
  kInt = 2,
  kFloat = 3,
  kString = 4,
  kTexture = 5,
  kTexture1D = 6,
  kTexture2D = 7,
  kTexture3D = 8,
  kTextureCube = 9,
  kSampler = 10,
  kSampler1D = 11,
  kSampler2D = 12,
  kSampler3D = 13,
  kSamplerCube = 14,
};

// Parameter flags.
inline constexpr uint16_t kParameterShared = 1;
inline constexpr uint16_t kParameterLiteral = 2;
inline constexpr uint16_t kParameterAnnotation = 4;  // set on the descriptions of annotations

}  // namespace effectkit
