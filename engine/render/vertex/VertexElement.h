// The engine's compact vertex element and how it maps onto the device's declaration elements.
//
// An engine element is 4 bytes: the stream (0 or 1), the engine type (0-10), the engine usage
// (0-7) and the usage index. Meshes, custom-draw clients and the draw primitives describe their
// vertex streams with lists of these; CVertexDeclaration (VertexDeclaration.h) turns a list into a
// device declaration with per-stream running offsets.
//
// Type table (engine type: device type, bytes added to the stream's stride):
//   0 float1 4, 1 float2 8, 2 float3 12, 3 float4 16, 4 colour 4, 5 dec3n 4, 6 unused 0,
//   7 short2 4, 8 short2n 4, 9 float16x2 4, 10 float16x4 8, 11 and above unused 0.
// Usage table (engine usage: device usage):
//   0 position, 1 normal, 2 tangent, 3 binormal, 4 texcoord, 5 colour, 6 blend weight,
//   7 blend indices, 8 and above texcoord.
#pragma once

#include <cstdint>

namespace qv {

struct EngineVertexElement {
  uint8_t stream = 0;
  uint8_t type = 0;
  uint8_t usage = 0;
  uint8_t usageIndex = 0;

  friend bool operator==(const EngineVertexElement&, const EngineVertexElement&) = default;
};
static_assert(sizeof(EngineVertexElement) == 4, "engine vertex elements are 4 bytes in every file and table");

// Engine types by name (the values stored in mesh files and tables).
namespace vertextype {
inline constexpr uint8_t kFloat1 = 0;
inline constexpr uint8_t kFloat2 = 1;
inline constexpr uint8_t kFloat3 = 2;
inline constexpr uint8_t kFloat4 = 3;
inline constexpr uint8_t kColor = 4;
inline constexpr uint8_t kDec3N = 5;
inline constexpr uint8_t kUnused = 6;
inline constexpr uint8_t kShort2 = 7;
inline constexpr uint8_t kShort2N = 8;
inline constexpr uint8_t kFloat16x2 = 9;
inline constexpr uint8_t kFloat16x4 = 10;
}  // namespace vertextype

// Engine usages by name.
namespace vertexusage {
inline constexpr uint8_t kPosition = 0;
inline constexpr uint8_t kNormal = 1;
inline constexpr uint8_t kTangent = 2;
inline constexpr uint8_t kBinormal = 3;
inline constexpr uint8_t kTexCoord = 4;
inline constexpr uint8_t kColor = 5;
inline constexpr uint8_t kBlendWeight = 6;
inline constexpr uint8_t kBlendIndices = 7;
}  // namespace vertexusage

// The streams an engine element may name.
inline constexpr uint32_t kEngineVertexStreamCount = 2;
// Elements of one layout: 1 to this many.
inline constexpr uint32_t kMaxEngineVertexElements = 16;

// The device declaration type of an engine type (unused for 6 and for 11 and above).
uint8_t DeviceTypeOfEngineVertexType(uint8_t type);
// Bytes the type adds to its stream's stride (0 for unused types).
uint32_t BytesOfEngineVertexType(uint8_t type);
// The device declaration usage of an engine usage (texcoord for 8 and above).
uint8_t DeviceUsageOfEngineVertexUsage(uint8_t usage);

}  // namespace qv
