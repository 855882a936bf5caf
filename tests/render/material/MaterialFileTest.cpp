// The ".mat" reader: what a sound file turns into (key-sorted entries, values, textures with their
// plane, the default effect), and the files it refuses, each leaving no handle and no reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/renderer/RenderServices.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterValue.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/params/TextureSourceFakes.h"
#include "tools/material/MaterialWriter.h"

namespace qv {
namespace {

using tools::MaterialContent;
using tools::MaterialFileLayout;
using tools::MaterialParameter;
using tools::MaterialRecordLayout;
using tools::MaterialValueType;

// Written plainly from the layout: the key of a parameter of that type and name.
uint32_t KeyOf(uint32_t type, const char* name) { return type << 28 | (ComputeNameHash(name) & 0x0FFFFFFF); }

// Copies the bytes, since a value in the table is raw memory that need not be aligned for a float.
// The index counts floats: 11 in a 48-byte value reads bytes 44 to 47, the last float.
float FloatAt(const uint8_t* bytes, int index) {
  float value = 0;
  std::memcpy(&value, bytes + 4 * index, sizeof(value));
  return value;
}

// An empty vector may hand out a null data pointer, so the stream then gets the address of a real
// byte with a size of 0. The stream is released before this returns, so what the tests check
// afterwards has to be held by the material itself. On a refusal the reader puts its reason into
// why.
bool ReadFrom(const std::vector<uint8_t>& bytes, CMaterialBinding& material, const char** why = nullptr) {
  static const uint8_t kNothing = 0;
  IStreamIn* stream = CreateMemoryStreamIn(bytes.empty() ? &kNothing : bytes.data(), static_cast<uint32_t>(bytes.size()));
  const bool read = material.Read(*stream, why);
  stream->Release();
  return read;
}

class MaterialFileTest : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(CountResourceHandles(), 0u) << "a resource handle was kept"; }

  test::FakeMovieMgr movies;
  // Declared after movies because it is built from a pointer to it: members are destroyed in
  // reverse order, so the registration goes first.
  CInterfaceRegistration movieRegistration{&movies, kRenderMovieMgrName};
};

TEST_F(MaterialFileTest, ReadsEntriesSortedByKeyWithTheirValues) {
  MaterialContent content;
  content.effectName = "shaders\\test\\lit.fxo";
  content.parameters = {
      MaterialParameter::Floats("vTint", {1, 2, 3, 4}),
      MaterialParameter::Int("nCount", -7),
      MaterialParameter::Texture("tDiffuse", "textures\\wall.tex", 5),
      MaterialParameter::Floats("fGloss", {0.5f}),
      MaterialParameter::Bool("bLit", true),
      MaterialParameter::Texture("tGlow", "textures\\glow.txanm"),
      MaterialParameter::Texture("tScreen", "movies\\intro.vid", 2),
      MaterialParameter::Floats("mBend", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
  };
  {
    CMaterialBinding material;
    ASSERT_TRUE(ReadFrom(tools::WriteMaterial(content), material));
    ASSERT_EQ(material.GetEntryCount(), 8u);
    EXPECT_EQ(material.GetTextureEntryCount(), 3u);
    EXPECT_TRUE(material.IsAnimated()) << "a texture animation is among the values";
    ASSERT_NE(material.GetDefaultEffect(), nullptr);
    EXPECT_STREQ(material.GetDefaultEffect()->GetName(), "shaders\\test\\lit.fxo");
    EXPECT_EQ(material.GetDefaultEffectHash(), ComputeNameHash("shaders\\test\\lit.fxo"));
    EXPECT_EQ(material.GetActiveEffect(), nullptr) << "nothing is active before the material is loaded";
    EXPECT_EQ(material.GetBoundEffect(), nullptr);

    const uint32_t textureSize = kParameterTextureValueSize;
    // Eight bytes for each of the 8 entries, three texture values, then 16 for vTint, 4 each for
    // nCount, fGloss and bLit, and 48 for the twelve floats of mBend.
    EXPECT_EQ(material.GetTableByteSize(), 8u * 8 + 3 * textureSize + 16 + 4 + 4 + 4 + 48);
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < material.GetEntryCount(); ++i) {
      keys.push_back(material.GetEntries()[i].key);
      EXPECT_EQ(material.GetEntries()[i].parameter, 0xFFFF) << "not bound yet";
      if (i > 0) {
        // The type fills the top four bits, so the textures (1) come first and mBend (10) last.
        // The key of mBend starts with 0xA, which as a signed number is negative and would sort to
        // the front, so the comparison has to be unsigned.
        EXPECT_LE(keys[i - 1], keys[i]) << "entries ascend by unsigned key";
      }
    }
    auto find = [&](uint32_t key) -> int {
      for (uint32_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return static_cast<int>(i);
      }
      ADD_FAILURE() << "no entry of key " << key;
      return 0;
    };
    const int tint = find(KeyOf(3, "vTint"));
    EXPECT_EQ(material.GetEntries()[tint].valueSize, 16);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FloatAt(material.GetEntryValue(tint), i), i + 1.0f);
    int32_t count = 0;
    std::memcpy(&count, material.GetEntryValue(find(KeyOf(4, "nCount"))), 4);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(FloatAt(material.GetEntryValue(find(KeyOf(5, "fGloss"))), 0), 0.5f);
    uint32_t lit = 0;
    std::memcpy(&lit, material.GetEntryValue(find(KeyOf(6, "bLit"))), 4);
    EXPECT_EQ(lit, 1u);
    const int bend = find(KeyOf(10, "mBend"));
    EXPECT_EQ(material.GetEntries()[bend].valueSize, 48);
    EXPECT_EQ(FloatAt(material.GetEntryValue(bend), 11), 12.0f);

    // Textures: a "tex" holds its handle (the plane means nothing to it), a "txanm" is animated,
    // a "vid" opens the movie and keeps the plane.
    const CParameterValue diffuse = CParameterValue::Load(material.GetEntryValue(find(KeyOf(1, "tDiffuse"))));
    EXPECT_EQ(diffuse.GetKind(), CParameterValue::kTextureResource);
    ASSERT_NE(diffuse.GetObject(), nullptr);
    EXPECT_STREQ(static_cast<ResourceHandle*>(diffuse.GetObject())->GetName(), "textures\\wall.tex");
    EXPECT_EQ(CParameterValue::Load(material.GetEntryValue(find(KeyOf(1, "tGlow")))).GetKind(),
              CParameterValue::kAnimatedTexture);
    const CParameterValue screen = CParameterValue::Load(material.GetEntryValue(find(KeyOf(1, "tScreen"))));
    EXPECT_EQ(screen.GetKind(), CParameterValue::kMoviePlane);
    EXPECT_EQ(screen.GetIndex(), 2u);
    // The local screen is still alive here, so a count of 2 also shows that Load takes no lasting
    // reference of its own. A loaded value must not be used after the material has let go of the
    // object.
    EXPECT_EQ(movies.movie.Count(), 2) << "the test's reference and the material's";
  }
  EXPECT_EQ(movies.movie.Count(), 1) << "the material gave its movie back";
}

TEST_F(MaterialFileTest, NamesAndTheEffectNameKeepTheirFirst259Characters) {
  // The reader hashes what it kept, so the key is that of 259 n's without the tail, and the effect
  // name loses its .fxo. Two names of the same type that differ from the 260th character on would
  // get the same key.
  const std::string longName = std::string(259, 'n') + "tail";
  MaterialContent content;
  content.effectName = std::string(259, 'e') + ".fxo";
  content.parameters = {MaterialParameter::Floats(longName, {1})};
  CMaterialBinding material;
  ASSERT_TRUE(ReadFrom(tools::WriteMaterial(content), material));
  ASSERT_EQ(material.GetEntryCount(), 1u);
  EXPECT_EQ(material.GetEntries()[0].key, KeyOf(5, std::string(259, 'n').c_str()));
  EXPECT_EQ(material.GetDefaultEffectHash(), ComputeNameHash(std::string(259, 'e').c_str()));
  EXPECT_EQ(std::string(material.GetDefaultEffect()->GetName()), std::string(259, 'e'));
}

TEST_F(MaterialFileTest, AnEmptyMaterialReadsWithoutATable) {
  MaterialContent content;
  content.effectName = "shaders\\test\\lit.fxo";
  CMaterialBinding material;
  ASSERT_TRUE(ReadFrom(tools::WriteMaterial(content), material));
  EXPECT_EQ(material.GetEntryCount(), 0u);
  EXPECT_EQ(material.GetTableByteSize(), 0u);
  EXPECT_EQ(material.GetEntryValue(0), nullptr);
}

TEST_F(MaterialFileTest, TheReservedFieldsAreIgnored) {
  MaterialContent content;
  content.parameters = {MaterialParameter::Floats("fGloss", {0.25f})};
  MaterialFileLayout layout = tools::LayoutMaterial(content);
  layout.reserved[0] = 0xDEADBEEF;
  layout.reserved[1] = 0xFFFFFFFF;
  layout.records[0].reserved = 0xAB;
  // Only the low 16 bits of an offset count.
  layout.records[0].offset = 0x70000;
  CMaterialBinding material;
  ASSERT_TRUE(ReadFrom(tools::WriteMaterialLayout(layout), material));
  // 0x70000 & 0xFFFF is 0, where the only value starts, so 0.25 is still found. Taken as 32 bits
  // the offset would lie far past the 4 bytes of value data.
  EXPECT_EQ(FloatAt(material.GetEntryValue(0), 0), 0.25f);
  EXPECT_EQ(material.GetDefaultEffect(), nullptr) << "no effect name: no effect";
}

// Every case breaks one thing of a sound file: two textures, a float4 and a bool.
TEST_F(MaterialFileTest, RefusesDamagedFilesAndKeepsNothing) {
  MaterialContent content;
  content.effectName = "shaders\\test\\lit.fxo";
  content.parameters = {
      MaterialParameter::Texture("tDiffuse", "textures\\wall.tex"),
      MaterialParameter::Texture("tScreen", "movies\\intro.vid", 1),
      MaterialParameter::Floats("vTint", {1, 2, 3, 4}),
      MaterialParameter::Bool("bLit", true),
  };
  const MaterialFileLayout sound = tools::LayoutMaterial(content);
  // The cases reach the records by number: 0 and 1 are the textures, 2 the float4, 3 the bool. The
  // bool's four bytes also end the value data, which the offsets near d rely on: moved to d - 3
  // they would end at d + 1, one byte too far.
  ASSERT_EQ(sound.records[3].type, 6) << "the bool's record is the last";
  const uint32_t d = static_cast<uint32_t>(sound.valueData.size());

  struct Case {
    const char* what;
    // A plain function pointer, which lambdas without captures convert to; d is therefore passed
    // in and not captured. Null means that the layout stays sound and the written bytes are cut
    // instead.
    void (*damage)(MaterialFileLayout& layout, uint32_t d);
    size_t cut;  // bytes removed from the end of the written file
  };
  const Case cases[] = {
      {"wrong magic", [](MaterialFileLayout& l, uint32_t) { l.magic[3] = 'X'; }, 0},
      {"version 3", [](MaterialFileLayout& l, uint32_t) { l.version = 3; }, 0},
      {"version 5", [](MaterialFileLayout& l, uint32_t) { l.version = 5; }, 0},
      {"unknown type 7", [](MaterialFileLayout& l, uint32_t) { l.records[3].type = 7; }, 0},
      {"type 0", [](MaterialFileLayout& l, uint32_t) { l.records[3].type = 0; }, 0},
      // 17 << 28 would wrap to a texture key.
      {"type 17", [](MaterialFileLayout& l, uint32_t) { l.records[3].type = 17; }, 0},
      {"256 parameters",
       [](MaterialFileLayout& l, uint32_t) {
         // 200 + 56 is 256, one more than the limit of 255. The records are filled up to the same
         // number, so the file is not refused merely for missing records.
         l.countA = 200;
         l.countB = 56;
         while (l.records.size() < 256) l.records.push_back(l.records[3]);
       },
       0},
      {"A + B above 255 by a u16 count", [](MaterialFileLayout& l, uint32_t) { l.countB = 0xFFFF; }, 0},
      {"a value ending past the value data", [](MaterialFileLayout& l, uint32_t d) { l.records[3].offset = d - 3; }, 0},
      {"a value starting at the value data's end", [](MaterialFileLayout& l, uint32_t d) { l.records[2].offset = d; }, 0},
      {"a texture name starting past the value data", [](MaterialFileLayout& l, uint32_t d) { l.records[0].offset = d; },
       0},
      // The records follow the value data and start with small numbers: a reader that looked
      // past D for the terminator would find one there.
      {"a texture name whose terminator lies past the value data",
       [](MaterialFileLayout& l, uint32_t) {
         l.valueData.back() = 'x';  // the bool's last byte; the records now follow "...\0\0\0x"
         l.records[0].offset = static_cast<uint32_t>(l.valueData.size() - 1);
       },
       0},
      {"D larger than the file", [](MaterialFileLayout& l, uint32_t) {
         // Gives the size field a value of its own in place of the real size. 0xFFFFFFF0 plus 16
         // wraps to 0 in 32 bits, so a bounds check that adds before it compares could let it
         // through.
         l.valueSizeGiven = true;
         l.valueSize = 0xFFFFFFF0u;
       }, 0},
      {"D smaller than the values",
       [](MaterialFileLayout& l, uint32_t d) {
         // The records are read from inside the value data and then the bool's value lies outside.
         l.valueSizeGiven = true;
         // The field and the data shrink together, so the two agree with each other; the bool's
         // value, which began at d - 4, now starts where the data ends.
         l.valueSize = d - 4;
         l.valueData.resize(d - 4);
       },
       0},
      {"header cut", nullptr, 0},  // replaced below by the cut
      {"record cut in its offset", nullptr, 2},
      {"record cut in its name", nullptr, 9},
      {"value data cut", nullptr, 0},  // replaced below
  };
  for (const Case& c : cases) {
    MaterialFileLayout layout = sound;
    if (c.damage != nullptr) c.damage(layout, d);
    std::vector<uint8_t> bytes = tools::WriteMaterialLayout(layout);
    bytes.resize(bytes.size() - c.cut);
    // These two cuts set the final length, while c.cut counts back from the end and is 0 for both.
    // The second one ends inside the value data.
    if (std::strcmp(c.what, "header cut") == 0) bytes.resize(20);
    if (std::strcmp(c.what, "value data cut") == 0) bytes.resize(26 + sound.effectName.size() + d / 2);
    CMaterialBinding material;
    const char* why = nullptr;
    EXPECT_FALSE(ReadFrom(bytes, material, &why)) << c.what;
    EXPECT_NE(why, nullptr) << c.what;
    // Checked while the material still exists, so the clean-up must come from the refusing Read
    // itself and not from the destructor. The movie's count of 1 is the test's own reference.
    EXPECT_EQ(material.GetEntryCount(), 0u) << c.what;
    EXPECT_EQ(material.GetDefaultEffect(), nullptr) << c.what;
    EXPECT_EQ(CountResourceHandles(), 0u) << c.what << ": a refused file made handles";
    EXPECT_EQ(movies.movie.Count(), 1) << c.what << ": a refused file kept a movie";
  }
  // The sound file itself reads.
  CMaterialBinding material;
  // The counterpart to the cases: if the undamaged layout did not read either, the refusals above
  // would prove nothing about the damage.
  EXPECT_TRUE(ReadFrom(tools::WriteMaterialLayout(sound), material));
}

TEST_F(MaterialFileTest, AUnresolvableTextureNameKeepsAnEmptyValue) {
  MaterialContent content;
  content.parameters = {MaterialParameter::Texture("tDiffuse", "textures\\wall.dds"),
                        MaterialParameter::Texture("tNothing", "")};
  CMaterialBinding material;
  // A name that gives no texture does not count as damage: the read succeeds and the entry stays
  // in the table with a value of kind kNone, so code that loads a texture value must be ready for
  // that kind.
  ASSERT_TRUE(ReadFrom(tools::WriteMaterial(content), material));
  ASSERT_EQ(material.GetEntryCount(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(CParameterValue::Load(material.GetEntryValue(i)).GetKind(), CParameterValue::kNone);
  }
}

TEST_F(MaterialFileTest, ASecondReadReplacesTheFirst) {
  MaterialContent first;
  first.effectName = "a.fxo";
  first.parameters = {MaterialParameter::Texture("tDiffuse", "textures\\wall.tex")};
  MaterialContent second;
  second.effectName = "b.fxo";
  second.parameters = {MaterialParameter::Floats("fGloss", {2})};
  CMaterialBinding material;
  ASSERT_TRUE(ReadFrom(tools::WriteMaterial(first), material));
  ASSERT_TRUE(ReadFrom(tools::WriteMaterial(second), material));
  EXPECT_EQ(material.GetEntryCount(), 1u);
  EXPECT_EQ(material.GetTextureEntryCount(), 0u);
  EXPECT_STREQ(material.GetDefaultEffect()->GetName(), "b.fxo");
  // The first read made two handles, for wall.tex and a.fxo. Had they been kept, b.fxo would bring
  // the count to 3. The material is still alive, so the release happens in the second Read.
  EXPECT_EQ(CountResourceHandles(), 1u) << "the first read's texture and effect were given back";
}

}  // namespace
}  // namespace qv
