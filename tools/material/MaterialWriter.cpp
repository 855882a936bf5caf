/*
 * Turns materials into little-endian file bytes in two steps. The MaterialParameter factories
 * encode each value as bytes; LayoutMaterial checks the parameters, joins their values into one
 * block, notes where each starts and groups the records. WriteMaterialLayout then emits the fields
 * in file order without judging them. WriteMaterial chains the two, so the checks apply on that
 * path but not to a layout filled in by hand.
 */
#include "tools/material/MaterialWriter.h"

#include <cstring>
#include <stdexcept>

namespace qv::tools {

namespace {

constexpr size_t kMaxLength16 = 0xFFFF;
// The reader uses the low 16 bits of an offset.
constexpr size_t kMaxValueData = 0x10000;

// Keeps only the low 16 bits, so range checks belong to the caller; 0x1234 is stored as 34 12.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The cut applies to length and bytes alike, so the two agree in the file. LayoutMaterial refuses
// longer names, which leaves the cut to layouts made by hand.
void PutText16(std::vector<uint8_t>& out, const std::string& text) {
  const size_t length = text.size() < kMaxLength16 ? text.size() : kMaxLength16;
  PutU16(out, static_cast<uint32_t>(length));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

uint32_t MaterialValueBytes(MaterialValueType type) {
  switch (type) {
    case MaterialValueType::kTexture: return 0;
    case MaterialValueType::kFloat3: return 12;
    case MaterialValueType::kFloat4: return 16;
    case MaterialValueType::kInt:
    case MaterialValueType::kFloat:
    case MaterialValueType::kBool: return 4;
    case MaterialValueType::kFloat4x4: return 64;
    case MaterialValueType::kFloat4x3: return 48;
    case MaterialValueType::kFloat2: return 8;
  }
  // Reached by a number cast to the enum without being one of its types, such as 7.
  throw std::invalid_argument("not a material value type");
}

// The number of values alone decides the type, so 4 values make a kFloat4; a count without a type
// throws.
MaterialParameter MaterialParameter::Floats(std::string name, std::vector<float> values) {
  MaterialParameter parameter;
  switch (values.size()) {
    case 1: parameter.type = MaterialValueType::kFloat; break;
    case 2: parameter.type = MaterialValueType::kFloat2; break;
    case 3: parameter.type = MaterialValueType::kFloat3; break;
    case 4: parameter.type = MaterialValueType::kFloat4; break;
    case 12: parameter.type = MaterialValueType::kFloat4x3; break;
    case 16: parameter.type = MaterialValueType::kFloat4x4; break;
    default: throw std::invalid_argument("no float type has " + std::to_string(values.size()) + " values");
  }
  parameter.name = std::move(name);
  for (float value : values) {
    uint32_t word = 0;
    // Copies the float's bits rather than converting its value: 1.0f becomes 0x3F800000, stored as
    // 00 00 80 3F.
    std::memcpy(&word, &value, sizeof(word));
    PutU32(parameter.value, word);
  }
  return parameter;
}

MaterialParameter MaterialParameter::Int(std::string name, int32_t value) {
  MaterialParameter parameter;
  parameter.type = MaterialValueType::kInt;
  parameter.name = std::move(name);
  PutU32(parameter.value, static_cast<uint32_t>(value));
  return parameter;
}

MaterialParameter MaterialParameter::Bool(std::string name, bool value) {
  MaterialParameter parameter;
  parameter.type = MaterialValueType::kBool;
  parameter.name = std::move(name);
  // A bool fills a whole 32-bit word, so true is stored as 01 00 00 00.
  PutU32(parameter.value, value ? 1 : 0);
  return parameter;
}

// value stays empty here; LayoutMaterial puts the texture name into the value block instead.
MaterialParameter MaterialParameter::Texture(std::string name, std::string texture, uint8_t plane) {
  MaterialParameter parameter;
  parameter.type = MaterialValueType::kTexture;
  parameter.name = std::move(name);
  parameter.texture = std::move(texture);
  parameter.plane = plane;
  return parameter;
}

std::vector<uint8_t> WriteMaterialLayout(const MaterialFileLayout& layout) {
  std::vector<uint8_t> out(layout.magic, layout.magic + 4);
  PutU32(out, layout.version);
  // A given size replaces only this field; the value bytes are still written whole further down.
  PutU32(out, layout.valueSizeGiven ? layout.valueSize : static_cast<uint32_t>(layout.valueData.size()));
  PutU16(out, layout.countA);
  PutU16(out, layout.countB);
  PutU32(out, layout.reserved[0]);
  PutU32(out, layout.reserved[1]);
  PutText16(out, layout.effectName);
  out.insert(out.end(), layout.valueData.begin(), layout.valueData.end());
  for (const MaterialRecordLayout& record : layout.records) {
    PutU16(out, record.type);
    out.push_back(record.reserved);
    out.push_back(record.plane);
    PutText16(out, record.name);
    PutU32(out, record.offset);
  }
  return out;
}

MaterialFileLayout LayoutMaterial(const MaterialContent& content) {
  if (content.effectName.size() > kMaxLength16) throw std::invalid_argument("the effect name is too long");
  // A coarse limit before any work, as each of the two counts holds up to 65,535. The limit per
  // kind is checked once the records are grouped.
  if (content.parameters.size() > 2 * kMaxLength16) throw std::invalid_argument("too many parameters");
  MaterialFileLayout layout;
  layout.effectName = content.effectName;
  for (const MaterialParameter& parameter : content.parameters) {
    if (parameter.name.size() > kMaxLength16) throw std::invalid_argument("a parameter name is too long");
    MaterialRecordLayout record;
    record.type = static_cast<uint16_t>(parameter.type);
    record.plane = parameter.plane;
    record.name = parameter.name;
    // The block's size before appending is the value's offset, with no padding between values: a
    // float3, the texture "ab" and an int get offsets 0, 12 and 15.
    record.offset = static_cast<uint32_t>(layout.valueData.size());
    // Only the start of a value has to be reachable: one starting at 65,535 passes, while 65,536
    // would read back as 0 in 16 bits.
    if (record.offset >= kMaxValueData) throw std::invalid_argument("more value data than offsets reach");
    if (parameter.type == MaterialValueType::kTexture) {
      // The name ends at its zero byte, so one inside would cut it short for the reader.
      if (parameter.texture.find('\0') != std::string::npos) {
        throw std::invalid_argument("a texture name with a zero byte inside");
      }
      layout.valueData.insert(layout.valueData.end(), parameter.texture.begin(), parameter.texture.end());
      layout.valueData.push_back(0);
    } else {
      // Parameters can also be filled in without the factories. A value too short for its type
      // would make a reader run into the next one.
      if (parameter.value.size() != MaterialValueBytes(parameter.type)) {
        throw std::invalid_argument("the value of \"" + parameter.name + "\" has the wrong size for its type");
      }
      layout.valueData.insert(layout.valueData.end(), parameter.value.begin(), parameter.value.end());
    }
    layout.records.push_back(record);
  }
  // Texture records first, then the others: A counts the textures, B the rest.
  std::vector<MaterialRecordLayout> ordered;
  // Two passes keep the given order within each group: float a, texture t, int i become t, a, i
  // with counts 1 and 2. The value block stays put, since each record carries its own offset.
  for (const MaterialRecordLayout& record : layout.records) {
    if (record.type == static_cast<uint16_t>(MaterialValueType::kTexture)) ordered.push_back(record);
  }
  const size_t textures = ordered.size();
  for (const MaterialRecordLayout& record : layout.records) {
    if (record.type != static_cast<uint16_t>(MaterialValueType::kTexture)) ordered.push_back(record);
  }
  // Must come before the casts below, where 65,536 textures would turn into a count of 0.
  if (textures > kMaxLength16 || ordered.size() - textures > kMaxLength16) {
    throw std::invalid_argument("too many parameters of one kind");
  }
  layout.records = std::move(ordered);
  layout.countA = static_cast<uint16_t>(textures);
  layout.countB = static_cast<uint16_t>(layout.records.size() - textures);
  return layout;
}

std::vector<uint8_t> WriteMaterial(const MaterialContent& content) {
  return WriteMaterialLayout(LayoutMaterial(content));
}

}  // namespace qv::tools
