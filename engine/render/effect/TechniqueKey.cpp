// Technique keys: what a draw asks for, and what a technique's name says it draws.
#include <cstddef>
#include <cstdint>

#include "engine/render/effect/ShaderEffect.h"

namespace qv {

namespace {

// One word of a technique name. `bits` is its value in the key, `group` the field of the key it
// fills, and `needs` the fields that other words of the same name must fill.
struct TechniqueToken {
  const char* text;
  uint32_t length;
  uint32_t bits;
  uint32_t group;
  uint32_t needs;
};

// Looked up in this order: a token matches the first row whose text starts with it (ignoring
// case), so "Trans" is Translucent and an empty token is FullDeferred's row.
constexpr TechniqueToken kTokens[] = {
    {"FullDeferred", 12, 0x10000, 0xFFFF0000u, 0xFF00},
    {"Translucent", 11, 0x20000, 0xFFFF0000u, 0xFF00},
    {"ShadowMap", 9, 0x30000, 0xFFFF0000u, 0xFF00},
    {"Depth", 5, 0x40000, 0xFFFF0000u, 0xFF00},
    {"ShadowMapDebug", 14, 0x50000, 0xFFFF0000u, 0xFF00},
    {"Rigid", 5, 0x100, 0xFF00, 0xFFFF0000u},
    {"Skeletal", 8, 0x200, 0xFF00, 0xFFFF0000u},
    {"MeshType0", 9, 0, 0xFF, 0xFFFFFF00u},
    {"MeshType1", 9, 1, 0xFF, 0xFFFFFF00u},
    {"MeshType2", 9, 2, 0xFF, 0xFFFFFF00u},
    {"MeshType3", 9, 3, 0xFF, 0xFFFFFF00u},
    {"MeshType4", 9, 4, 0xFF, 0xFFFFFF00u},
    {"MeshType5", 9, 5, 0xFF, 0xFFFFFF00u},
    {"MeshType6", 9, 6, 0xFF, 0xFFFFFF00u},
    {"MeshType7", 9, 7, 0xFF, 0xFFFFFF00u},
};

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const TechniqueToken* FindToken(const char* token, size_t length) {
  for (const TechniqueToken& row : kTokens) {
    // A token longer than the row's text cannot be its prefix. That is how "ShadowMapDebug" gets
    // past the ShadowMap row, while "ShadowMap" stops there.
    if (length > row.length) continue;
    size_t i = 0;
    while (i < length && FoldAscii(token[i]) == FoldAscii(row.text[i])) ++i;
    if (i == length) return &row;
  }
  return nullptr;
}

}  // namespace

// Vertex kind 1, pass group 0 and mesh type 3 give 0x200 | 0x20000 | 3 = 0x20203. A vertex kind or
// pass group out of range adds no bits, and an out-of-range mesh type reads as type 0.
uint32_t TechniqueKey(uint32_t vertexKind, uint32_t passGroup, uint32_t meshType) {
  static constexpr uint32_t kPassGroupBits[kPassGroupCount] = {0x20000, 0x40000, 0x30000, 0x10000, 0x50000};
  uint32_t key = 0;
  if (vertexKind == 0) key |= 0x100;
  if (vertexKind == 1) key |= 0x200;
  if (passGroup < kPassGroupCount) key |= kPassGroupBits[passGroup];
  if (meshType < kMeshTypeCount) key |= meshType;
  return key;
}

// Splits the name at underscores and gathers the bits of its words in any order:
// "Trans_Skeletal_MeshType3" gives 0x20203. On false, `*key` is 0.
bool TechniqueKeyFromName(const char* name, uint32_t* key) {
  if (key != nullptr) *key = 0;
  if (name == nullptr || *name == '\0') return false;
  uint32_t bits = 0;
  uint32_t used = 0;
  uint32_t required = 0;
  const char* token = name;
  for (;;) {
    const char* end = token;
    while (*end != '\0' && *end != '_') ++end;
    const size_t length = static_cast<size_t>(end - token);
    const TechniqueToken* row = FindToken(token, length);
    if (row == nullptr) return false;
    // Two words for one field, such as "Rigid_Skeletal", make the name invalid.
    if ((used & row->group) != 0) return false;
    if (length != 0) {
      bits |= row->bits;
      used |= row->group;
      required |= row->needs;
    }
    if (*end == '\0') break;
    token = end + 1;
  }
  // Checked after the last word because order is free. "Rigid" alone fails for want of a pass
  // word, while "Depth_Rigid" passes with mesh type 0.
  if ((required & used) != required) return false;
  if (key != nullptr) *key = bits;
  return true;
}

}  // namespace qv
