/*
 * Maps engine vertex types and usages to device values through two constant tables indexed by the
 * engine number, with a bounds check that gives out-of-range input a fallback.
 */
#include "engine/render/vertex/VertexElement.h"

#include <iterator>

#include "kits/device/DeviceTypes.h"

namespace qv {
namespace {

struct TypeEntry {
  uint8_t deviceType;
  uint8_t bytes;
};

// The position is the engine type, so the order must match the vertextype constants: entry 2 is
// float3 with 12 bytes. Inserting an entry in the middle would shift the meaning of stored types.
constexpr TypeEntry kTypes[] = {
    {devicekit::decltype_::kFloat1, 4},    {devicekit::decltype_::kFloat2, 8},
    {devicekit::decltype_::kFloat3, 12},   {devicekit::decltype_::kFloat4, 16},
    {devicekit::decltype_::kColor, 4},     {devicekit::decltype_::kDec3N, 4},
    {devicekit::decltype_::kUnused, 0},    {devicekit::decltype_::kShort2, 4},
    {devicekit::decltype_::kShort2N, 4},   {devicekit::decltype_::kFloat16x2, 4},
    {devicekit::decltype_::kFloat16x4, 8},
};

// Indexed the same way by the vertexusage constants.
constexpr uint8_t kUsages[] = {
    devicekit::declusage::kPosition,    devicekit::declusage::kNormal,       devicekit::declusage::kTangent,
    devicekit::declusage::kBinormal,    devicekit::declusage::kTexCoord,     devicekit::declusage::kColor,
    devicekit::declusage::kBlendWeight, devicekit::declusage::kBlendIndices,
};

}  // namespace

uint8_t DeviceTypeOfEngineVertexType(uint8_t type) {
  return type < std::size(kTypes) ? kTypes[type].deviceType : devicekit::decltype_::kUnused;
}

uint32_t BytesOfEngineVertexType(uint8_t type) { return type < std::size(kTypes) ? kTypes[type].bytes : 0; }

uint8_t DeviceUsageOfEngineVertexUsage(uint8_t usage) {
  return usage < std::size(kUsages) ? kUsages[usage] : devicekit::declusage::kTexCoord;
}

}  // namespace qv
