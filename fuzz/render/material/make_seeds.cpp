// Writes the seed corpora of mat_load (sound and damaged files from the material writer) and
// mat_description (descriptions): material_fuzz_seeds <folder holding corpus/>.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/material/MaterialWriter.h"

namespace {

using qv::tools::MaterialContent;
using qv::tools::MaterialFileLayout;
using qv::tools::MaterialParameter;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first so that it also happens after a short write; a failed flush makes the
  // result false as well.
  return std::fclose(file) == 0 && ok;
}

// The starting point of every damaged file below. Those edits reach records 0, 3, 4 and the last
// by index, so shortening or reordering the list can change what they hit.
MaterialContent Rich() {
  MaterialContent content;
  content.effectName = "shaders\\internal\\lit.fxo";
  content.parameters = {
      MaterialParameter::Texture("tDiffuse", "textures\\wall.tex"),
      MaterialParameter::Texture("tGlow", "textures\\glow.txanm"),
      MaterialParameter::Texture("tScreen", "movies\\intro.vid", 2),
      MaterialParameter::Floats("vTint", {1, 0.5f, 0.25f, 1}),
      MaterialParameter::Floats("vOffset", {1, 2}),
      MaterialParameter::Floats("vNormal", {0, 0, 1}),
      MaterialParameter::Floats("fGloss", {0.5f}),
      MaterialParameter::Int("nLayers", 3),
      MaterialParameter::Bool("bLit", true),
      MaterialParameter::Floats("mBend", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
      MaterialParameter::Floats("mWorld", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
  };
  return content;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: material_fuzz_seeds <fuzz/render/material>\n");
    return 2;
  }
  const std::string files = std::string(argv[1]) + "/corpus/mat_load/";
  const std::string texts = std::string(argv[1]) + "/corpus/mat_description/";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;

  seeds.push_back({"rich.mat", qv::tools::WriteMaterial(Rich())});
  MaterialContent empty;
  empty.effectName = "shaders\\internal\\plain.fxo";
  seeds.push_back({"no_parameters.mat", qv::tools::WriteMaterial(empty)});
  // The effect name is left at its default, while there are still parameters to read.
  MaterialContent small;
  small.parameters = {MaterialParameter::Floats("fGloss", {2}), MaterialParameter::Texture("tMap", "a.tex")};
  seeds.push_back({"no_effect.mat", qv::tools::WriteMaterial(small)});

  // Each call lays out a fresh copy, so a file carries one kind of damage and is otherwise sound.
  // The damage is a plain function pointer, so the lambdas passed in cannot capture anything.
  auto damaged = [&](const char* name, void (*damage)(MaterialFileLayout&)) {
    MaterialFileLayout layout = qv::tools::LayoutMaterial(Rich());
    damage(layout);
    seeds.push_back({name, qv::tools::WriteMaterialLayout(layout)});
  };
  damaged("bad_magic.mat", [](MaterialFileLayout& l) { l.magic[0] = 'X'; });
  damaged("version_3.mat", [](MaterialFileLayout& l) { l.version = 3; });
  damaged("type_7.mat", [](MaterialFileLayout& l) { l.records[4].type = 7; });
  // Each count fits in a byte but their sum, 256, is one more than a byte can hold. The records
  // themselves are not changed to match.
  damaged("counts_256.mat", [](MaterialFileLayout& l) {
    l.countA = 128;
    l.countB = 128;
  });
  damaged("offset_past_values.mat", [](MaterialFileLayout& l) {
    // Leaves eight bytes from the offset to the end of the values. The start is in range, but a
    // longer value is not: a 4 by 4 matrix of floats takes 64 bytes.
    l.records.back().offset = static_cast<uint32_t>(l.valueData.size()) - 8;
  });
  damaged("name_unterminated.mat", [](MaterialFileLayout& l) {
    // Both edits are needed: the last byte stops being a possible terminator, and the first record
    // then points at that byte, so no zero follows within the value data.
    l.valueData.back() = 'x';
    l.records[0].offset = static_cast<uint32_t>(l.valueData.size()) - 1;
  });
  damaged("value_size_large.mat", [](MaterialFileLayout& l) {
    l.valueSizeGiven = true;
    // The largest signed 32-bit number, far above the length of the data, which stays as it was.
    l.valueSize = 0x7FFFFFFF;
  });
  // The OR keeps the low 16 bits, so an offset of 0x40 would become 0x12340040. A reader that
  // drops the high half would still find the old value.
  damaged("offset_high_bits.mat", [](MaterialFileLayout& l) { l.records[3].offset |= 0x12340000; });
  std::vector<uint8_t> cut = qv::tools::WriteMaterial(Rich());
  // Only the end is removed; the counts and sizes written earlier still describe the full file.
  cut.resize(cut.size() - 3);
  seeds.push_back({"truncated.mat", cut});

  // Nothing is written until all the binary seeds have been built. The first failure names its
  // file and ends the run, so the descriptions are then not written either.
  for (const auto& [name, bytes] : seeds) {
    if (!WriteFile(files + name, bytes)) {
      std::fprintf(stderr, "material_fuzz_seeds: cannot write %s\n", (files + name).c_str());
      return 1;
    }
  }

  // The rich text mirrors most of Rich(), with 0x3 for the integer 3 and plane=2 for the texture's
  // extra argument. The last two hold a word where a number belongs and one parameter given twice.
  const std::vector<std::pair<std::string, std::string>> descriptions = {
      {"rich.txt",
       "# a lit wall\n"
       "effect shaders\\internal\\lit.fxo\n"
       "texture tDiffuse textures\\wall.tex\n"
       "texture tScreen movies\\intro.vid plane=2\n"
       "float4 vTint 1 0.5 0.25 1\n"
       "float2 vOffset 1 2\n"
       "float3 vNormal 0 0 1\n"
       "float fGloss 0.5\n"
       "int nLayers 0x3\n"
       "bool bLit true\n"
       "float4x3 mBend 1 0 0 0 0 1 0 0 0 0 1 0\n"
       "float4x4 mWorld 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"},
      {"minimal.txt", "effect a.fxo\n"},
      {"bad_value.txt", "float4 vTint 1 2 three 4\n"},
      {"twice.txt", "float fGloss 1\nfloat fGloss 2\n"},
  };
  for (const auto& [name, text] : descriptions) {
    // The bytes are the text alone, without a terminating zero.
    if (!WriteFile(texts + name, std::vector<uint8_t>(text.begin(), text.end()))) {
      std::fprintf(stderr, "material_fuzz_seeds: cannot write %s\n", (texts + name).c_str());
      return 1;
    }
  }
  return 0;
}
