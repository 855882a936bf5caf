// Apply against a real effect on the null device: which value each parameter gets from the
// gathered blocks, the object's overrides and the material's own override blocks; what the
// current technique does not use is left alone; an unbound or empty material pushes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/ParameterOverrideList.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/material/MaterialEffectSupport.h"
#include "tests/render/targets/NullRenderDevice.h"
#include "tools/material/MaterialWriter.h"

namespace qv {
namespace {

using test::kSentinel;
using tools::MaterialContent;
using tools::MaterialParameter;

constexpr char kEffectName[] = "shaders\\test\\apply.fxo";
constexpr char kMaterialName[] = "materials\\test\\apply.mat";
constexpr char kOtherMaterialName[] = "materials\\test\\other.mat";

// The name part of a parameter key: the low 28 bits of the hash. The top four bits hold the type,
// so a float and an int called fUnused share an Id and still have different keys.
uint32_t Id(const char* name) { return ComputeNameHash(name) & 0x0FFFFFFF; }

// A render object as a scene object is to Apply: a clock and its override pairs.
class TestObject final : public IMaterialObject {
 public:
  uint32_t GetTimeBaseMs() const override { return 0; }
  const CParameterOverrideList* GetMaterialOverrides() const override { return switchedOff ? nullptr : &overrides; }
  CParameterOverrideList overrides;
  bool switchedOff = false;
};

// A material read from the writer's bytes and loaded under its name (keyed, linked, adopting).
std::unique_ptr<CMaterialBinding> LoadMaterial(const MaterialContent& content, const char* name) {
  // Read fills the table from the stream, then OnLoaded gives the material its name, which the
  // registry's overrides go by. The check is an EXPECT because an ASSERT cannot be used in a
  // function that returns a value. The byte vector lives past the stream's Release, so the stream
  // may read from it in place.
  auto material = std::make_unique<CMaterialBinding>();
  const std::vector<uint8_t> bytes = tools::WriteMaterial(content);
  IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_TRUE(material->Read(*stream));
  stream->Release();
  material->OnLoaded(name);
  return material;
}

class MaterialApplyTest : public test::NullRenderDeviceTest {
 protected:
  void SetUp() override {
    NullRenderDeviceTest::SetUp();
    // Translucent_Rigid uses three of the four parameters, Depth_Rigid one, and neither uses
    // fUnused, so the choice of pass group decides how many of the material's values may arrive.
    effect = test::CreateMaterialEffect(kEffectName,
                                        {{"vTint", kParameterTypeFloat4}, {"fGloss", kParameterTypeFloat},
                                         {"fRough", kParameterTypeFloat}, {"fUnused", kParameterTypeFloat}},
                                        {{"Translucent_Rigid", {"vTint", "fGloss", "fRough"}},
                                         {"Depth_Rigid", {"vTint"}}});
    ASSERT_NE(effect, nullptr);
    MaterialContent content;
    content.effectName = kEffectName;
    content.parameters = {MaterialParameter::Floats("vTint", {1, 1, 1, 1}), MaterialParameter::Floats("fGloss", {2}),
                          MaterialParameter::Floats("fRough", {3}), MaterialParameter::Floats("fUnused", {4})};
    material = LoadMaterial(content, kMaterialName);
    // The effect's materials bind through their bucket, as the "fxo" factory does at load.
    GetMaterialRegistry().BindEffect(effect);
    ASSERT_EQ(material->GetBoundEffect(), effect);
  }

  void TearDown() override {
    // The order matters: the material goes first while its effect still exists, an effect left
    // between Begin and End is ended, and the registry lets go of the effect before it is
    // destroyed. The handles are counted last, when the fixture holds none itself.
    material.reset();
    if (GetActiveEffect() != nullptr) GetActiveEffect()->End();
    GetMaterialRegistry().UnbindEffect(effect);
    DestroyShaderEffect(effect);
    EXPECT_EQ(CountResourceHandles(), 0u) << "a resource handle was kept";
    NullRenderDeviceTest::TearDown();
  }

  // Applies within the technique of the pass group and answers (tint x, gloss, rough, unused).
  std::vector<float> ApplyIn(uint32_t passGroup, const IMaterialObject* object, const CParameterBlock* explicitBlock,
                             bool* needsUpdate = nullptr) {
    // The reset wipes what an earlier row pushed; without it a 21 left over from one row could
    // pass for a value pushed in the next. Begin makes the technique of the pass group current,
    // and Apply has to run before End because it pushes into the active effect. The first of
    // vTint's four floats stands for all of them.
    test::ResetFloats(effect, {{"vTint", 4}, {"fGloss", 1}, {"fRough", 1}, {"fUnused", 1}});
    uint32_t passes = 0;
    EXPECT_TRUE(effect->Begin(0, passGroup, &passes, 0));
    const bool update = material->Apply(object, ParameterDrawContext{}, explicitBlock);
    if (needsUpdate != nullptr) *needsUpdate = update;
    std::vector<float> seen = {test::FloatValue(effect, "vTint", 4)[0], test::FloatValue(effect, "fGloss", 1)[0],
                               test::FloatValue(effect, "fRough", 1)[0], test::FloatValue(effect, "fUnused", 1)[0]};
    effect->End();
    return seen;
  }

  CShaderEffect* effect = nullptr;
  std::unique_ptr<CMaterialBinding> material;
};

// Blocks a row may gather.
struct Blocks {
  CParameterBlock tint10;         // vTint 10
  CParameterBlock tint20Gloss21;  // vTint 20, fGloss 21
  CParameterBlock gloss21;        // fGloss 21
  CParameterBlock gloss31;        // fGloss 31
  CParameterBlock gloss41;        // fGloss 41
  CParameterBlock rough43;        // fRough 43
  CParameterBlock gloss52;        // fGloss 52
  CParameterBlock rough53;        // fRough 53
  Blocks() {
    // No number here equals a default or the sentinel, and where two blocks of a row carry the
    // same parameter their numbers differ. An expected 21 therefore means that the gloss came from
    // the block holding 21.
    tint10.SetFloat4(Id("vTint"), 10, 10, 10, 10);
    tint20Gloss21.SetFloat4(Id("vTint"), 20, 20, 20, 20);
    tint20Gloss21.SetFloat(Id("fGloss"), 21);
    gloss21.SetFloat(Id("fGloss"), 21);
    gloss31.SetFloat(Id("fGloss"), 31);
    gloss41.SetFloat(Id("fGloss"), 41);
    rough43.SetFloat(Id("fRough"), 43);
    gloss52.SetFloat(Id("fGloss"), 52);
    rough53.SetFloat(Id("fRough"), 53);
  }
};

// Apply looks in the explicit block first and then in one override block: the first of the
// object's whose key is 0 or this material's name hash, or else the first of the material's own. A
// later matching block is not consulted, even for a parameter that the earlier ones lack. What
// neither block holds comes from the material's default.
TEST_F(MaterialApplyTest, TheFirstGatheredBlockWithTheKeyWinsOverTheDefault) {
  Blocks b;
  const uint32_t self = ComputeNameHash(kMaterialName);
  const uint32_t other = ComputeNameHash(kOtherMaterialName);
  struct Override {
    uint32_t key;
    CParameterBlock* block;
  };
  struct Row {
    const char* what;
    CParameterBlock* explicitBlock;
    std::vector<Override> objectOverrides;
    std::vector<CParameterBlock*> own;  // the material's own override blocks
    std::vector<float> expected;        // tint x, gloss, rough (fUnused, which no technique uses: unset)
  };
  // Traced for the third row: vTint is in the explicit block, so 10 stands and the override's 20
  // is ignored; fGloss is missing there, so the override's 21 is taken; fRough is in neither and
  // keeps 3. In the seventh row rough43 matches by key but comes second among the overrides, so
  // fRough stays 3 instead of 43.
  const Row rows[] = {
      {"no block: the defaults", nullptr, {}, {}, {1, 2, 3}},
      {"a block beats the default", &b.tint10, {}, {}, {10, 2, 3}},
      {"a second block with the same key is ignored", &b.tint10, {{0, &b.tint20Gloss21}}, {}, {10, 21, 3}},
      {"key 0 applies to every material", nullptr, {{0, &b.gloss21}}, {}, {1, 21, 3}},
      {"another material's key is skipped", nullptr, {{other, &b.gloss31}}, {}, {1, 2, 3}},
      {"this material's key applies", nullptr, {{other, &b.gloss31}, {self, &b.gloss41}}, {}, {1, 41, 3}},
      {"explicit and two matching overrides: explicit and the first override only", &b.tint10,
       {{0, &b.gloss21}, {self, &b.rough43}}, {}, {10, 21, 3}},
      {"the material's own overrides", nullptr, {}, {&b.rough53}, {1, 2, 53}},
      {"own overrides after the explicit block: the first one only", &b.tint10, {}, {&b.gloss52, &b.rough53},
       {10, 52, 3}},
      {"object overrides come before own ones", nullptr, {{0, &b.gloss21}}, {&b.gloss52, &b.rough53}, {1, 21, 3}},
  };
  for (const Row& row : rows) {
    TestObject object;
    for (const Override& o : row.objectOverrides) ASSERT_TRUE(object.overrides.Add(o.key, o.block));
    for (CParameterBlock* block : row.own) GetMaterialRegistry().AddOverride(self, block);
    ASSERT_EQ(material->GetOverrideCount(), row.own.size()) << row.what;
    std::vector<float> expected = row.expected;
    expected.push_back(kSentinel);
    EXPECT_EQ(ApplyIn(kPassGroupTranslucent, &object, row.explicitBlock), expected) << row.what;
    // Taken out again so that the next row starts without own overrides and its count check holds.
    // The blocks are locals of this test, while the material lives on until TearDown.
    for (CParameterBlock* block : row.own) GetMaterialRegistry().RemoveOverride(self, block);
  }
}

TEST_F(MaterialApplyTest, ObjectOverridesSwitchedOffAreNotGathered) {
  Blocks b;
  TestObject object;
  ASSERT_TRUE(object.overrides.Add(0, &b.gloss21));
  object.switchedOff = true;
  EXPECT_EQ(ApplyIn(kPassGroupTranslucent, &object, nullptr), (std::vector<float>{1, 2, 3, kSentinel}));
}

TEST_F(MaterialApplyTest, OnlyWhatTheCurrentTechniqueUsesIsPushed) {
  Blocks b;
  // Depth_Rigid uses vTint only; the gloss the block carries and the other defaults stay unset.
  EXPECT_EQ(ApplyIn(kPassGroupDepth, nullptr, &b.tint20Gloss21), (std::vector<float>{20, kSentinel, kSentinel, kSentinel}));
}

TEST_F(MaterialApplyTest, NothingIsPushedWithoutTheBoundEffectActive) {
  // Another effect is active: the table's indices name that effect's parameters, not these.
  CShaderEffect* other = test::CreateMaterialEffect("shaders\\test\\other.fxo",
                                                    {{"fGloss", kParameterTypeFloat}, {"vTint", kParameterTypeFloat4}},
                                                    {{"Translucent_Rigid", {"fGloss", "vTint"}}});
  ASSERT_NE(other, nullptr);
  uint32_t passes = 0;
  ASSERT_TRUE(other->Begin(0, kPassGroupTranslucent, &passes, 0));
  // The material stays bound to the fixture's effect while this one is active. The two declare
  // vTint and fGloss in opposite order, so writing by table index could put a value into the wrong
  // parameter.
  material->Apply(nullptr, ParameterDrawContext{}, nullptr);
  EXPECT_EQ(test::FloatValue(other, "fGloss", 1)[0], kSentinel);
  EXPECT_EQ(test::FloatValue(other, "vTint", 4)[0], kSentinel);
  other->End();
  DestroyShaderEffect(other);

  // No effect active at all.
  test::ResetFloats(effect, {{"vTint", 4}});
  material->Apply(nullptr, ParameterDrawContext{}, nullptr);
  EXPECT_EQ(test::FloatValue(effect, "vTint", 4)[0], kSentinel);
}

TEST_F(MaterialApplyTest, AnUnboundMaterialOrOneWithoutParametersPushesNothing) {
  struct Row {
    const char* what;
    MaterialContent content;
  };
  MaterialContent empty;
  empty.effectName = kEffectName;
  MaterialContent unbound;
  unbound.effectName = "shaders\\test\\never_loaded.fxo";
  unbound.parameters = {MaterialParameter::Floats("vTint", {7, 7, 7, 7}), MaterialParameter::Floats("fGloss", {7})};
  const Row rows[] = {{"0 parameters", empty}, {"effect never loaded", unbound}};
  for (const Row& row : rows) {
    // The assignment releases the previous material once the new one is loaded. BindEffect runs
    // again so that the material naming this effect is bound, and its unset results come from
    // having no parameters.
    material = LoadMaterial(row.content, kOtherMaterialName);
    GetMaterialRegistry().BindEffect(effect);
    EXPECT_EQ(ApplyIn(kPassGroupTranslucent, nullptr, nullptr),
              (std::vector<float>{kSentinel, kSentinel, kSentinel, kSentinel}))
        << row.what;
  }
}

TEST_F(MaterialApplyTest, AnEffectWithoutAParameterLeavesItsEntrySkipped) {
  // The material's fUnused has no parameter of its type in the effect: an int of the same name.
  CShaderEffect* mismatched = test::CreateMaterialEffect(
      "shaders\\test\\mismatched.fxo", {{"fUnused", kParameterTypeInt}, {"fGloss", kParameterTypeFloat}},
      {{"Translucent_Rigid", {"fUnused", "fGloss"}}});
  ASSERT_NE(mismatched, nullptr);
  // Bound by hand, because the material names the fixture's effect and not this one.
  material->BindToEffect(mismatched);
  uint32_t indexOfGloss = 0xFFFF;
  for (uint32_t i = 0; i < material->GetEntryCount(); ++i) {
    const CMaterialBinding::Entry& entry = material->GetEntries()[i];
    // Keys hold the type as well as the name. The float fUnused therefore finds no match in the
    // int fUnused, while fGloss agrees in both and gets an index.
    if (entry.key == MakeParameterKey(kParameterTypeFloat, Id("fUnused"))) {
      EXPECT_EQ(entry.parameter, kNoEffectParameter);
    }
    if (entry.key == MakeParameterKey(kParameterTypeFloat, Id("fGloss"))) indexOfGloss = entry.parameter;
  }
  EXPECT_NE(indexOfGloss, kNoEffectParameter);
  uint32_t passes = 0;
  ASSERT_TRUE(mismatched->Begin(0, kPassGroupTranslucent, &passes, 0));
  material->Apply(nullptr, ParameterDrawContext{}, nullptr);
  // -1 is the int's default from BuildMaterialEffect. Had the material's float 4 been written
  // there, its bits 0x40800000 would read back as 1082130432.
  EXPECT_EQ(test::IntValue(mismatched, "fUnused"), -1) << "the int kept its default";
  EXPECT_EQ(test::FloatValue(mismatched, "fGloss", 1)[0], 2.0f);
  mismatched->End();
  // The material outlives this effect, since TearDown releases it later, so the link is dropped
  // before the effect is destroyed. Unbind sets the entries' indices back to 0xFFFF.
  material->Unbind();
  for (uint32_t i = 0; i < material->GetEntryCount(); ++i) EXPECT_EQ(material->GetEntries()[i].parameter, 0xFFFF);
  DestroyShaderEffect(mismatched);
}

TEST_F(MaterialApplyTest, AnimatedTexturesAskForAnUpdate) {
  CParameterBlock animated;
  // The .txanm name makes this an animated texture. The effect has no tGlow at all, so the request
  // for an update comes from what is gathered and does not depend on a value being pushed.
  ASSERT_TRUE(animated.SetTextureName(Id("tGlow"), "textures\\glow.txanm"));
  ASSERT_EQ(animated.GetAnimatedTextureCount(), 1);
  CParameterBlock still;
  still.SetFloat(Id("fGloss"), 5);
  bool update = true;
  ApplyIn(kPassGroupTranslucent, nullptr, &still, &update);
  EXPECT_FALSE(update);
  ApplyIn(kPassGroupTranslucent, nullptr, &animated, &update);
  EXPECT_TRUE(update) << "a gathered block with an animated texture";
  MaterialContent content;
  content.effectName = kEffectName;
  content.parameters = {MaterialParameter::Texture("tGlow", "textures\\glow.txanm")};
  material = LoadMaterial(content, kOtherMaterialName);
  ApplyIn(kPassGroupTranslucent, nullptr, nullptr, &update);
  EXPECT_TRUE(update) << "the material's own animated texture";
}

}  // namespace
}  // namespace qv
