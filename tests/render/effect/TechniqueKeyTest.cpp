// Technique keys: the names effect authors give their techniques and the keys draws ask for.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/render/effect/ShaderEffect.h"

namespace qv {
namespace {

struct NameCase {
  const char* name;
  bool valid;
  uint32_t key;  // when valid
};

TEST(TechniqueKeyFromName, NamesTable) {
  const NameCase cases[] = {
      {"FullDeferred_Rigid", true, 0x10100},
      {"Translucent_Skeletal_MeshType3", true, 0x20203},
      {"ShadowMap_Rigid", true, 0x30100},
      {"Depth_Skeletal", true, 0x40200},
      {"ShadowMapDebug_Rigid", true, 0x50100},      // not taken for ShadowMap: too long for that row
      {"Rigid_Translucent_MeshType7", true, 0x20107},  // any order
      {"sKELETAL_depth_meshtype5", true, 0x40205},     // case does not matter
      {"Trans_Rigid", true, 0x20100},                  // a leading part names the first row it starts
      {"Shadow_Rigid", true, 0x30100},
      {"D_Sk", true, 0x40200},
      {"Translucent_Rigid_Mesh", true, 0x20100},       // MeshType0
      {"Translucent_Rigid_MeshType0", true, 0x20100},
      {"Depth", false, 0},                             // no vertex kind
      {"Rigid", false, 0},                             // no pass group
      {"MeshType3", false, 0},
      {"Translucent_Translucent_Rigid", false, 0},     // two pass groups
      {"Translucent_Rigid_Skeletal", false, 0},        // two vertex kinds
      {"Translucent_Rigid_MeshType2_MeshType3", false, 0},
      {"Translucent_Rigid_MeshType8", false, 0},       // no such token
      {"Translucent_Rigid_Opaque", false, 0},
      {"TranslucentX_Rigid", false, 0},
      {"", false, 0},
      // An empty token matches the first row (a pass group) without adding to the key: harmless
      // before the pass-group token, fatal after it.
      {"_Translucent_Rigid", true, 0x20100},
      {"Rigid__Depth", true, 0x40100},
      {"Translucent__Rigid", false, 0},
      {"Translucent_Rigid_", false, 0},
      {"Depth_Rigid__", false, 0},
  };
  for (const NameCase& c : cases) {
    uint32_t key = 0xDEADBEEF;
    EXPECT_EQ(TechniqueKeyFromName(c.name, &key), c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(key, c.key) << c.name;
    }
  }
  uint32_t key = 1;
  EXPECT_FALSE(TechniqueKeyFromName(nullptr, &key));
}

struct DrawCase {
  uint32_t vertexKind;
  uint32_t passGroup;
  uint32_t meshType;
  uint32_t key;
};

TEST(TechniqueKey, DrawArgumentsTable) {
  const DrawCase cases[] = {
      {0, 0, 0, 0x20100},  // translucent
      {0, 1, 0, 0x40100},  // depth
      {0, 2, 0, 0x30100},  // shadow map
      {1, 3, 3, 0x10203},  // full deferred
      {1, 4, 7, 0x50207},  // shadow-map debug
      {0, 0, 8, 0x20100},  // mesh types above 7 add nothing
      {1, 1, 0xFFFFFFFFu, 0x40200},
      {2, 0, 1, 0x20001},  // unknown vertex kind and pass group add nothing
      {0, 5, 1, 0x00101},
  };
  for (const DrawCase& c : cases) {
    EXPECT_EQ(TechniqueKey(c.vertexKind, c.passGroup, c.meshType), c.key)
        << c.vertexKind << " " << c.passGroup << " " << c.meshType;
  }
}

}  // namespace
}  // namespace qv
