// Writes the seed corpora of fxo_container, technique_name and fxo_annotations with the effect
// payload and container writers: effect_fuzz_seeds <fuzz/render/effect>.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace {

using effectkit::ParameterClass;
using effectkit::ParameterType;
using qv::tools::ContainerAnnotation;
using qv::tools::PayloadAnnotation;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector may have a null data pointer, so it skips fwrite and counts as written. One
  // annotation seed is an empty file and depends on this.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may fail only when they are flushed.
  return std::fclose(file) == 0 && ok;
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Two techniques over one program: a global matrix, a material colour and a material texture
// read through its sampler.
qv::tools::EffectPayloadDescription SeedEffect() {
  qv::tools::EffectPayloadDescription effect;
  qv::tools::PayloadParameter matrix;
  matrix.name = "k_mObjectToWorld";
  matrix.parameterClass = ParameterClass::kMatrixRows;
  // Three rows and four columns match the shader's mat4x3, as GLSL names the column count first.
  matrix.rows = 3;
  matrix.columns = 4;
  qv::tools::PayloadParameter colour;
  colour.name = "vColour";
  colour.parameterClass = ParameterClass::kVector;
  colour.columns = 4;
  colour.defaultValue = qv::tools::FloatValueBytes({1.0f, 0.5f, 0.25f, 1.0f});
  colour.annotations = {PayloadAnnotation::Bool("InstanceParam", true)};
  qv::tools::PayloadParameter texture;
  texture.name = "tDiffuse";
  texture.parameterClass = ParameterClass::kObject;
  texture.type = ParameterType::kTexture;
  texture.annotations = {PayloadAnnotation::Bool("InstanceParam", true),
                         PayloadAnnotation::Bool("UseAtRuntime", true)};
  // The order matters: the passes below refer to these parameters by position, 0 for the matrix, 1
  // for the colour and 2 for the texture.
  effect.parameters = {matrix, colour, texture};
  // The uniform names in the shader text must match the parameter names listed after it. The
  // texture is not in that list because the shader sees only sDiffuseSampler.
  effect.programs = {{"main",
                      "layout(location = QV_ATTR_POSITION0) in vec4 position;\nuniform mat4x3 k_mObjectToWorld;\n"
                      "void main() { gl_Position = vec4(k_mObjectToWorld * position, 1.0); }\n",
                      "uniform vec4 vColour;\nuniform sampler2D sDiffuseSampler;\nout vec4 result;\n"
                      "void main() { result = vColour * texture(sDiffuseSampler, vec2(0.5)); }\n",
                      {{"k_mObjectToWorld", 0}, {"vColour", 1}}}};
  qv::tools::PayloadPass pass;
  pass.name = "P0";
  pass.renderStates = {{27, 1}};
  pass.samplers = {{"sDiffuseSampler", 1, 2, {{5, 2}}}};
  pass.usedParameters = {0, 1, 2};
  // A copy taken after the first pass is complete, so the two differ only in name.
  qv::tools::PayloadPass second = pass;
  second.name = "P1";
  // One technique has a single pass and the other two, so a loop over passes is exercised beyond
  // its first step.
  effect.techniques = {{"Translucent_Rigid", {}, {pass}}, {"FullDeferred_Skeletal_MeshType2", {}, {pass, second}}};
  return effect;
}

// The payload is the same for every call, so the seeds built here differ only in version and
// annotations.
std::vector<uint8_t> Container(uint32_t version, const std::vector<ContainerAnnotation>& annotations) {
  qv::tools::EffectContainerDescription container;
  container.version = version;
  container.annotations = annotations;
  container.payload = qv::tools::WriteEffectPayload(SeedEffect());
  return qv::tools::WriteEffectContainer(container);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: effect_fuzz_seeds <fuzz/render/effect>\n");
    return 2;
  }
  const std::string root = std::string(argv[1]) + "/corpus/";
  // Failures are gathered with &= rather than ending the run: the remaining seeds are still
  // written, and one message and exit code 1 follow at the end.
  bool ok = true;

  const std::string fxo = root + "fxo_container/";
  const std::vector<ContainerAnnotation> annotations = {
      {"k_nSolidSortIndex", 2, "3"}, {"k_sEventTracker", 4, "Lights"}, {"k_bUnsupportedShader", 1, "false"}};
  const std::vector<uint8_t> v4 = Container(4, annotations);
  ok &= WriteFile(fxo + "v3.fxo", Container(3, {}));
  ok &= WriteFile(fxo + "v4.fxo", v4);
  ok &= WriteFile(fxo + "v4_annotations_only.fxo", Container(4, {{"k_nSolidSortIndex", 2, "0x7"}}));
  // Drops the last nine bytes while the fields before them still describe the whole container.
  std::vector<uint8_t> cut(v4.begin(), v4.end() - 9);
  ok &= WriteFile(fxo + "v4_payload_cut.fxo", cut);
  std::vector<uint8_t> longName = v4;
  // The header takes 26 bytes, so this is the low byte of a length that was 17 for
  // "k_nSolidSortIndex" and now claims at least 255.
  longName[26] = 0xFF;  // the first annotation's name length
  ok &= WriteFile(fxo + "v4_long_name.fxo", longName);
  std::vector<uint8_t> version = v4;
  // The version follows the four magic letters, so index 4 is its low byte: 4 becomes 5 and the
  // rest is unchanged.
  version[4] = 5;
  ok &= WriteFile(fxo + "version5.fxo", version);

  const std::string names = root + "technique_name/";
  // Besides plain names, the list has one without a vertex kind, a repeated pass group, a doubled
  // underscore and a leading one.
  const char* const techniqueNames[] = {"FullDeferred_Rigid", "Translucent_Skeletal_MeshType3", "Depth",
                                        "Translucent_Translucent_Rigid", "Trans_Rigid", "Translucent__Rigid",
                                        "_Depth_Skeletal", "ShadowMapDebug_Rigid_MeshType7"};
  for (size_t i = 0; i < sizeof techniqueNames / sizeof techniqueNames[0]; ++i) {
    // The file name is the position in the array, so inserting an entry in the middle renames the
    // seeds after it.
    ok &= WriteText(names + "name" + std::to_string(i), techniqueNames[i]);
  }

  const std::string values = root + "fxo_annotations/";
  // These cover a sign, a hexadecimal prefix, no text, a word, a leading zero (8 in octal, 10 in
  // decimal) and a number too large for 64 bits.
  const char* const annotationValues[] = {"12", "-1", "0x5", "", "TRUE", "010", "99999999999999999999"};
  for (size_t i = 0; i < sizeof annotationValues / sizeof annotationValues[0]; ++i) {
    ok &= WriteText(values + "value" + std::to_string(i), annotationValues[i]);
  }
  // The 7 is the 131st byte, beyond the 127 that are kept, so it must not change the index that is
  // read.
  ok &= WriteText(values + "value_long", std::string(130, '0') + "7");
  // Two annotations after the count bytes (one, then a second whose value runs past the end).
  std::vector<uint8_t> two = {2, 0, 17, 0};
  // Its 17 letters are what the length bytes 17, 0 above announce; another name needs another
  // length.
  const std::string name = "k_nSolidSortIndex";
  two.insert(two.end(), name.begin(), name.end());
  // The first value has length 1 and holds '8'. The second annotation, named "x", claims a value
  // of 9 bytes but only '1' is left.
  two.insert(two.end(), {4, 1, 0, '8', 1, 0, 'x', 4, 9, 0, '1'});
  ok &= WriteFile(values + "two_annotations", two);

  if (!ok) std::fprintf(stderr, "effect_fuzz_seeds: a seed could not be written\n");
  return ok ? 0 : 1;
}
