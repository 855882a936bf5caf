// The material writer: the ".mat" files the engine's material reader takes
// (engine/render/material/Material.h): "KVMI", u32 version 4, u32 value-data size D, u16 count A,
// u16 count B, two reserved u32, u16 L and L effect-name bytes, D value bytes, then A + B
// parameter records {u16 type, u8 reserved, u8 plane, u16 N, N name bytes, u32 value offset}.
//
// Two levels:
// - MaterialFileLayout holds every field as it goes into the file, checked or not, so tests and
//   fuzz seeds can write damaged files (a wrong magic or count, an offset past the value data, a
//   file cut short). WriteMaterialLayout writes it field by field.
// - MaterialContent is what a material means: its effect and its parameters with their values.
//   LayoutMaterial lays it out (values one after another in parameter order, texture names
//   zero-terminated; A counts the texture parameters, B the others) and WriteMaterial writes it.
//   It refuses (std::invalid_argument) what no sound file can hold: a name longer than 65,535
//   bytes, a value of the wrong size for its type, a texture name with a zero inside, more value
//   data than the 16-bit offsets reach.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

inline constexpr uint32_t kMaterialFileVersion = 4;

struct MaterialRecordLayout {
  uint16_t type = 0;
  uint8_t reserved = 0;
  uint8_t plane = 0;
  std::string name;       // its length is written as the u16 N (cut to 65,535 bytes)
  uint32_t offset = 0;
};

struct MaterialFileLayout {
  char magic[4] = {'K', 'V', 'M', 'I'};
  uint32_t version = kMaterialFileVersion;
  bool valueSizeGiven = false;  // false: D is the size of valueData
  uint32_t valueSize = 0;
  uint16_t countA = 0;
  uint16_t countB = 0;
  uint32_t reserved[2] = {0, 0};
  std::string effectName;       // its length is written as the u16 L (cut to 65,535 bytes)
  std::vector<uint8_t> valueData;
  std::vector<MaterialRecordLayout> records;  // all of them are written, whatever A + B say
};

// Parameter types as the engine numbers them.
enum class MaterialValueType : uint16_t {
  kTexture = 1,
  kFloat3 = 2,
  kFloat4 = 3,
  kInt = 4,
  kFloat = 5,
  kBool = 6,
  kFloat4x4 = 9,
  kFloat4x3 = 10,
  kFloat2 = 11,
};

// Bytes of a value of the type in the file (0 for a texture: its value is a name).
uint32_t MaterialValueBytes(MaterialValueType type);

struct MaterialParameter {
  MaterialValueType type = MaterialValueType::kFloat;
  std::string name;
  std::vector<uint8_t> value;  // not for textures: exactly MaterialValueBytes(type) bytes
  std::string texture;         // textures: the texture's resource name
  uint8_t plane = 0;           // textures: the movie plane

  static MaterialParameter Floats(std::string name, std::vector<float> values);
  static MaterialParameter Int(std::string name, int32_t value);
  static MaterialParameter Bool(std::string name, bool value);
  static MaterialParameter Texture(std::string name, std::string texture, uint8_t plane = 0);
};

struct MaterialContent {
  std::string effectName;
  std::vector<MaterialParameter> parameters;
};

// The file's bytes exactly as the layout says.
std::vector<uint8_t> WriteMaterialLayout(const MaterialFileLayout& layout);
MaterialFileLayout LayoutMaterial(const MaterialContent& content);
std::vector<uint8_t> WriteMaterial(const MaterialContent& content);

}  // namespace qv::tools
