// The material writer against bytes spelled out by hand from the layout; descriptions and the
// mistakes they report with their line; qv-material writing a file the engine's reader takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/material/Material.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/tools/ToolProcess.h"
#include "tools/material/MaterialDescription.h"
#include "tools/material/MaterialWriter.h"

namespace qv {
namespace {

using test::RunTool;
using test::TempTestFolder;
using test::ToolRun;
using tools::MaterialContent;
using tools::MaterialParameter;
using tools::MaterialValueType;

// Appends just the characters, with no length and no terminator; callers add whichever the layout
// wants at that place.
void Chars(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

TEST(MaterialWriter, WritesEveryFieldInLayoutOrder) {
  MaterialContent content;
  content.effectName = "fx.fxo";
  content.parameters = {MaterialParameter::Floats("fGloss", {1.0f}), MaterialParameter::Texture("tMap", "a.vid", 3)};
  std::vector<uint8_t> want;
  Chars(want, "KVMI");
  want.insert(want.end(), {4, 0, 0, 0});     // version
  // The value block holds 4 bytes of float and 6 of "a.vid" with its zero, which makes 10. The
  // offsets in the records count from the start of this block.
  want.insert(want.end(), {10, 0, 0, 0});    // D: "a.vid\0" then the float
  want.insert(want.end(), {1, 0, 1, 0});     // A = 1 texture, B = 1 other
  want.insert(want.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  // The effect name has a 16-bit length in front and no zero behind it, unlike the texture name in
  // the value block.
  want.insert(want.end(), {6, 0});
  Chars(want, "fx.fxo");
  // Values in parameter order: the float first, then the texture name.
  want.insert(want.end(), {0x00, 0x00, 0x80, 0x3F});
  Chars(want, "a.vid");
  want.push_back(0);
  // Records: the texture first (type 1, plane 3, offset 4), then the float (type 5, offset 0).
  want.insert(want.end(), {1, 0, 0, 3, 4, 0});
  Chars(want, "tMap");
  want.insert(want.end(), {4, 0, 0, 0});
  want.insert(want.end(), {5, 0, 0, 0, 6, 0});
  Chars(want, "fGloss");
  want.insert(want.end(), {0, 0, 0, 0});
  EXPECT_EQ(tools::WriteMaterial(content), want);
}

TEST(MaterialWriter, RefusesWhatNoSoundFileHolds) {
  struct Case {
    const char* what;
    MaterialContent content;
  };
  // Two floats make 8 value bytes. Changing the type afterwards leaves them as they are, while
  // kFloat4 takes 16.
  MaterialParameter wrongSize = MaterialParameter::Floats("v", {1, 2});
  wrongSize.type = MaterialValueType::kFloat4;
  MaterialContent longTextures;
  // With its zero each texture name takes 2005 bytes, so 40 of them need 80200, and the 34th would
  // start at 33 * 2005 = 66165, past 65535. The names are equal, so the case also relies on the
  // writer not storing equal strings once.
  for (int i = 0; i < 40; ++i) {
    longTextures.parameters.push_back(
        MaterialParameter::Texture("t" + std::to_string(i), std::string(2000, 'x') + ".tex"));
  }
  // The explicit length 7 keeps the characters behind the embedded zero; without it the string
  // would end at "a". The effect name of 70000 bytes is more than a 16-bit length can express,
  // which is 65535 at most.
  const Case cases[] = {
      {"a value of the wrong size", {"", {wrongSize}}},
      {"a texture name with a zero inside", {"", {MaterialParameter::Texture("t", std::string("a\0b.tex", 7))}}},
      {"an effect name longer than its length field", {std::string(70000, 'e'), {}}},
      {"values past the 16-bit offsets", longTextures},
  };
  for (const Case& c : cases) EXPECT_THROW(tools::WriteMaterial(c.content), std::invalid_argument) << c.what;
  // Here the factory itself refuses five floats, before a writer is involved.
  EXPECT_THROW(MaterialParameter::Floats("v", {1, 2, 3, 4, 5}), std::invalid_argument);
}

TEST(MaterialDescription, EveryDirectiveBecomesItsParameter) {
  // The doubled backslashes are C++ escapes, so the parser sees single ones. The comment line, the
  // blank line and the text after "# shiny" must not produce parameters, or the positions checked
  // below would shift.
  const char* text =
      "# a wall\n"
      "effect shaders\\internal\\lit.fxo\n"
      "\n"
      "float fGloss 0.5   # shiny\n"
      "float2 vOffset 1 -2\n"
      "float3 vNormal 0 0 1\n"
      "float4 vTint 1 0.5 0.25 1\n"
      "float4x3 mBend 1 2 3 4 5 6 7 8 9 10 11 12\n"
      "float4x4 mWorld 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
      "int nLayers -3\n"
      "int nMask 0xFF\n"
      "bool bLit true\n"
      "bool bDim 0\n"
      "texture tMap textures\\wall.tex\n"
      "texture tScreen movies\\intro.vid plane=2\n"
      "float GLOSS 1\n"      // another name
      "int fGloss 1\n";      // the same name with another type
  MaterialContent content;
  std::string error;
  ASSERT_TRUE(tools::BuildMaterialContent(text, content, error)) << error;
  EXPECT_EQ(content.effectName, "shaders\\internal\\lit.fxo");
  struct Want {
    MaterialValueType type;
    const char* name;
    // Size of the value bytes. It is 0 for textures because their name is kept in the texture
    // field and not in value.
    size_t bytes;
  };
  const Want want[] = {
      {MaterialValueType::kFloat, "fGloss", 4},     {MaterialValueType::kFloat2, "vOffset", 8},
      {MaterialValueType::kFloat3, "vNormal", 12},  {MaterialValueType::kFloat4, "vTint", 16},
      {MaterialValueType::kFloat4x3, "mBend", 48},  {MaterialValueType::kFloat4x4, "mWorld", 64},
      {MaterialValueType::kInt, "nLayers", 4},      {MaterialValueType::kInt, "nMask", 4},
      {MaterialValueType::kBool, "bLit", 4},        {MaterialValueType::kBool, "bDim", 4},
      {MaterialValueType::kTexture, "tMap", 0},     {MaterialValueType::kTexture, "tScreen", 0},
      {MaterialValueType::kFloat, "GLOSS", 4},      {MaterialValueType::kInt, "fGloss", 4},
  };
  // Fatal on a mismatch, because the loop and the lookups below index the parameters by position.
  ASSERT_EQ(content.parameters.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(content.parameters[i].type, want[i].type) << want[i].name;
    EXPECT_EQ(content.parameters[i].name, want[i].name);
    EXPECT_EQ(content.parameters[i].value.size(), want[i].bytes) << want[i].name;
  }
  // Returns the bit pattern of one 32-bit word of a parameter's value. Nothing checks the range:
  // index must be below value.size() / 4, so a texture, whose value is empty, has no valid index.
  auto word = [&](size_t parameter, size_t index) {
    uint32_t w = 0;
    std::memcpy(&w, content.parameters[parameter].value.data() + 4 * index, 4);
    return w;
  };
  EXPECT_EQ(word(1, 1), 0xC0000000u) << "-2.0f";
  // Word 11 starts at byte 44, the last four of the matrix's 48 bytes.
  EXPECT_EQ(word(4, 11), 0x41400000u) << "12.0f, the last of 3 rows of 4";
  EXPECT_EQ(word(6, 0), 0xFFFFFFFDu) << "-3";
  EXPECT_EQ(word(7, 0), 0xFFu);
  // A bool is stored as a full 32-bit 1 or 0, whether it was written as a word or as a digit.
  EXPECT_EQ(word(8, 0), 1u);
  EXPECT_EQ(word(9, 0), 0u);
  EXPECT_EQ(content.parameters[10].texture, "textures\\wall.tex");
  // Without plane=N the plane is 0.
  EXPECT_EQ(content.parameters[10].plane, 0);
  EXPECT_EQ(content.parameters[11].plane, 2);
}

TEST(MaterialDescription, MistakesAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;  // what the message starts with
  };
  const std::string tooMany = [] {
    std::string text;
    for (int i = 0; i < 256; ++i) text += "float f" + std::to_string(i) + " 1\n";
    return text;
  }();
  // Case holds bare pointers, so the generated texts are named objects that outlive the table;
  // c_str() of a temporary would dangle.
  const std::string longName = "float " + std::string(260, 'n') + " 1\n";
  const std::string longEffect = "effect " + std::string(260, 'e') + "\n";
  const Case cases[] = {
      {"colour red\n", "line 1: unknown directive \"colour\""},
      {"effect a.fxo\neffect b.fxo\n", "line 2: the effect is given twice"},
      {"effect\n", "line 1: usage: effect NAME"},
      {"float4 vTint 1 2 3\n", "line 1: usage: float4 NAME and 4 values"},
      {"float fGloss nan\n", "line 1: \"nan\" is not a finite number"},
      {"float fGloss 1e40\n", "line 1: \"1e40\" is not a finite number"},
      {"int n 1.5\n", "line 1: usage: int NAME N"},
      {"int n 4294967296\n", "line 1: usage: int NAME N"},
      {"bool b yes\n", "line 1: usage: bool NAME true|false"},
      {"texture t\n", "line 1: usage: texture NAME TEXTURE [plane=N]"},
      {"texture t a.vid plane=256\n", "line 1: the plane is plane=N with N from 0 to 255"},
      {"texture t a.vid 2\n", "line 1: the plane is plane=N with N from 0 to 255"},
      {"\n\nfloat f 1\nfloat f 2\n", "line 4: \"f\" of this type is given twice"},
      {tooMany.c_str(), "line 256: more than 255 parameters"},
      {longName.c_str(), "line 1: the name is longer than 259 bytes"},
      {longEffect.c_str(), "line 1: the effect name is longer than 259 bytes"},
  };
  for (const Case& c : cases) {
    MaterialContent content;
    std::string error;
    EXPECT_FALSE(tools::BuildMaterialContent(c.text, content, error)) << c.text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message stays free.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

TEST(MaterialTool, WritesAFileTheEngineReads) {
  TempTestFolder folder;
  folder.WriteFile("wall.txt",
                   "effect shaders\\internal\\lit.fxo\n"
                   "float4 vTint 1 0.5 0.25 1\n"
                   "texture tMap textures\\wall.tex\n");
  ToolRun run = RunTool(QV_MATERIAL_TOOL, {folder.Native("wall.txt"), folder.Native("wall.mat")}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string bytes = folder.ReadFile("wall.mat");
  {
    // The binding lives in this inner block so that it is destroyed before the handle count below
    // is taken.
    CMaterialBinding material;
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(material.Read(*stream));
    // The checks that follow run after the release, so the binding must have taken in what it
    // needs during Read.
    stream->Release();
    EXPECT_EQ(material.GetEntryCount(), 2u);
    EXPECT_EQ(material.GetTextureEntryCount(), 1u);
    EXPECT_EQ(material.GetDefaultEffectHash(), ComputeNameHash("shaders\\internal\\lit.fxo"));
    // vTint is described first but sits at index 1, because texture records are written ahead of
    // the others. Its key has 3 in the top four bits and the low 28 bits of the name hash beneath.
    EXPECT_EQ(material.GetEntries()[1].key, 3u << 28 | (ComputeNameHash("vTint") & 0x0FFFFFFF));
  }
  // Anything other than zero means that reading and destroying the material left a resource handle
  // behind.
  EXPECT_EQ(CountResourceHandles(), 0u);

  folder.WriteFile("bad.txt", "float4 vTint 1 2\n");
  run = RunTool(QV_MATERIAL_TOOL, {folder.Native("bad.txt"), folder.Native("bad.mat")}, folder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("line 1: usage: float4 NAME and 4 values"), std::string::npos) << run.err;
  // Neither the final name nor the temporary one may exist after a failed run, so no half-made
  // material can be picked up later.
  EXPECT_FALSE(folder.Exists("bad.mat"));
  EXPECT_FALSE(folder.Exists("bad.mat.tmp"));
  // A missing output argument is a usage error with exit code 2, kept apart from 1 for a
  // description that cannot be built.
  run = RunTool(QV_MATERIAL_TOOL, {folder.Native("wall.txt")}, folder);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("usage"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qv
