// Shader effects on the null device: loading a container into the pool with its technique and
// parameter tables, refusing damaged ones without a trace, the active effect with the global
// constants it binds, and sRGB reads of marked textures per pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/shader/GlobalConstantTarget.h"
#include "engine/render/shader/GlobalShaderConstant.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/RendererPrivateData.h"
#include "tests/render/effect/ContainerBytes.h"
#include "tests/render/effect/TestEffects.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::null::Call;
using devicekit::null::CallKind;

constexpr uint32_t kSrgbTextureState = 11;  // the sampler state's number

// Owns what a test creates and checks at the end that nothing stays behind. Effects go through
// Load and textures through MakeTexture, which record them for TearDown. The tint and idle
// constants are created for each test, while k_mObjectToWorld is looked up and therefore not
// released here.
class ShaderEffectNullTest : public test::NullRenderDeviceTest {
 protected:
  // The base class comes first because it provides the device and its control. The constants are
  // made before a test loads an effect, so that the effect's binding table can refer to them. The
  // two counts are taken last, as the baseline TearDown compares with.
  void SetUp() override {
    test::NullRenderDeviceTest::SetUp();
    tint = CreateGlobalShaderConstant(3, test::kTestTintConstant);
    idle = CreateGlobalShaderConstant(3, test::kTestIdleConstant);
    ASSERT_NE(tint, nullptr);
    ASSERT_NE(idle, nullptr);
    objectToWorld = FindGlobalShaderConstant(10, "k_mObjectToWorld");
    ASSERT_NE(objectToWorld, nullptr);
    effectsBefore = GetShaderEffectPool().GetEffectCount();
    liveBefore = control->CountLiveObjects();
  }

  // Effects go before the textures, since an effect can still hold textures as values. The counts
  // are compared once both are gone but before the base class takes the device down, because the
  // control is needed for that.
  void TearDown() override {
    for (CShaderEffect* effect : effects) DestroyShaderEffect(effect);
    for (devicekit::ITexture* texture : textures) texture->Release();
    EXPECT_EQ(GetActiveEffect(), nullptr);
    EXPECT_EQ(GetActiveGlobalConstantTarget(), nullptr);
    EXPECT_EQ(GetShaderEffectPool().GetEffectCount(), effectsBefore);
    EXPECT_EQ(control->CountLiveObjects(), liveBefore) << "an effect left device objects behind";
    // The pointers can be null: googletest runs TearDown even when an ASSERT in SetUp failed.
    if (tint != nullptr) tint->Release();
    if (idle != nullptr) idle->Release();
    test::NullRenderDeviceTest::TearDown();
  }

  // Returns null for a refused container and records only effects that were created. A test that
  // destroys an effect itself has to take it out of the list, or TearDown would destroy it a
  // second time.
  CShaderEffect* Load(const std::vector<uint8_t>& bytes, const char* name = "shaders\\test.fxo") {
    CShaderEffect* effect = CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), name);
    if (effect != nullptr) effects.push_back(effect);
    return effect;
  }

  // A 4 x 4 texture; mark: the renderer's private value (none when negative).
  devicekit::ITexture* MakeTexture(int64_t mark) {
    devicekit::ITexture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, devicekit::Format::A8R8G8B8, devicekit::Pool::Managed, &texture),
              devicekit::kOk);
    if (texture == nullptr) return nullptr;
    // A negative mark stores no private data at all, while 0 stores a zero, so both kinds of
    // unmarked texture can be made. The 64-bit argument leaves room for "none" beside the full
    // 32-bit range.
    if (mark >= 0) {
      const uint32_t value = static_cast<uint32_t>(mark);
      EXPECT_EQ(texture->SetPrivateData(kRendererPrivateDataGuid, &value, sizeof value, 0), devicekit::kOk);
    }
    textures.push_back(texture);
    return texture;
  }

  // The SetSamplerState calls of the sRGB state since the last take, as (unit, value).
  std::vector<std::pair<uint32_t, uint32_t>> SrgbCalls() {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    // Taking the log empties it, so tests also call this just to discard earlier calls before the
    // step they examine. The logged arguments are the unit, the state and the value, in that
    // order.
    for (const Call& call : CallsOf(TakeLog(), CallKind::SetSamplerState)) {
      if (call.args[1] == kSrgbTextureState) calls.emplace_back(call.args[0], call.args[2]);
    }
    return calls;
  }

  // Reads the value back from the underlying effect, not from the global constant, and so shows
  // what was really pushed. The size is in bytes: 12 floats are 48.
  static std::vector<float> ValueOf(CShaderEffect* effect, const char* parameter, uint32_t floats) {
    std::vector<float> value(floats);
    effectkit::IEffect* kit = effect->GetEffect();
    EXPECT_EQ(kit->GetValue(kit->GetParameterByName(0, parameter), value.data(), floats * 4), devicekit::kOk);
    return value;
  }

  // Writes the constant's storage and then commits the number of bytes written. The commit passes
  // the value on at once if the constant is bound to an active effect; otherwise the value waits
  // for a Begin that binds it.
  static void SetConstant(CGlobalShaderConstant* constant, const std::vector<float>& value) {
    std::memcpy(constant->GetValue(), value.data(), value.size() * 4);
    constant->Commit(static_cast<uint32_t>(value.size() * 4));
  }

  CGlobalShaderConstant* tint = nullptr;
  CGlobalShaderConstant* idle = nullptr;
  CGlobalShaderConstant* objectToWorld = nullptr;
  std::vector<CShaderEffect*> effects;
  std::vector<devicekit::ITexture*> textures;
  // The pool may hold effects before the test starts, so tests compare with this count and not
  // with zero.
  uint32_t effectsBefore = 0;
  uint32_t liveBefore = 0;
};

// The type fills the top 4 bits and the name's hash the lower 28, so a type 5 key has the form
// 0x5xxxxxxx. The same name under another type is a different key.
constexpr uint32_t Key(uint32_t type, const char* name) { return type << 28 | (ComputeNameHash(name, 0) & 0x0FFFFFFF); }

// Loads one effect and checks the tables built from it: techniques, global bindings, material
// parameters and the usage table. The other tests rely on these keys, masks and indices.
TEST_F(ShaderEffectNullTest, TheUsageEffectsTables) {
  CShaderEffect* effect = Load(test::Container(test::UsageEffect()), "shaders\\usage.fxo");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(GetShaderEffectPool().GetEffectCount(), effectsBefore + 1);
  EXPECT_STREQ(effect->GetResourceName(), "shaders\\usage.fxo");
  EXPECT_EQ(effect->GetSolidSortIndex(), 4);
  EXPECT_FALSE(effect->IsUnsupported());

  // Sorted by key; the name that does not parse keeps {0, 0}.
  ASSERT_EQ(effect->GetTechniqueCount(), 4u);
  // The low byte is the mesh type, the next byte the vertex kind (1 rigid, 2 skeletal), and the
  // bits above it the pass group. FullDeferred_Rigid_MeshType3 is 0x10103, Translucent_Rigid
  // 0x20100 and Depth_Skeletal 0x40200.
  const uint32_t keys[] = {0, 0x10103, 0x20100, 0x40200};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(effect->GetTechniques()[i].key, keys[i]) << i;
    // The entry with key 0 has no technique handle, so a combination that maps to key 0 finds
    // nothing to begin.
    EXPECT_EQ(effect->GetTechniques()[i].technique != 0, i != 0) << i;
  }

  // Global bindings: a global constant's name and type, used by some technique.
  ASSERT_EQ(effect->GetGlobalBindingCount(), 2u);
  // The order matters beyond this table: a bound constant's handle index is its position here, 0
  // for the matrix and 1 for the tint. The idle constant has no entry.
  EXPECT_EQ(effect->GetGlobalBindings()[0].constant, objectToWorld);
  EXPECT_EQ(effect->GetGlobalBindings()[0].techniqueMask, 0x20100u);
  EXPECT_EQ(effect->GetGlobalBindings()[1].constant, tint);
  EXPECT_EQ(effect->GetGlobalBindings()[1].techniqueMask, 0x40200u);

  // Material parameters: instance parameters of engine types, in effect order.
  const struct {
    const char* name;
    uint32_t type;
  } materials[] = {{"vMaterialColour", 3}, {"tDiffuse", 1}, {"fSpecular", 5}, {"fRuntimeText", 5}, {"vUnused", 3}};
  // Has to stop the test on a mismatch, because the loops below index five parameters.
  ASSERT_EQ(effect->GetMaterialParameterCount(), 5);
  for (uint16_t i = 0; i < 5; ++i) {
    const CShaderEffect::MaterialParameter& parameter = effect->GetMaterialParameters()[i];
    EXPECT_STREQ(parameter.name, materials[i].name);
    EXPECT_EQ(parameter.type, materials[i].type) << materials[i].name;
    EXPECT_EQ(parameter.key, Key(materials[i].type, materials[i].name)) << materials[i].name;
    EXPECT_EQ(effect->FindMaterialParameter(Key(materials[i].type, materials[i].name)), i);
  }
  // fPlain is in no material table, so its key finds nothing even with a matching type.
  EXPECT_EQ(effect->FindMaterialParameter(Key(5, "fPlain")), kNoEffectParameter);
  EXPECT_EQ(effect->FindMaterialParameter(Key(5, "vMaterialColour")), kNoEffectParameter) << "another type";

  // The usage table: the parameter's index where the technique of the combination uses it.
  struct Use {
    uint16_t parameter;
    uint32_t vertexKind, passGroup, meshType;
  };
  // Each row is one combination that uses a parameter: {2, 1, 1, 0} is fSpecular in
  // Depth_Skeletal, which is vertex kind 1, pass group 1, mesh type 0. vUnused, parameter 4, has
  // no row, so its whole table must be empty.
  const Use uses[] = {{0, 0, 0, 0}, {0, 0, 3, 3}, {1, 0, 0, 0}, {2, 1, 1, 0}, {3, 0, 3, 3}};
  for (uint16_t p = 0; p < 5; ++p) {
    for (uint32_t v = 0; v < kVertexKindCount; ++v) {
      for (uint32_t g = 0; g < kPassGroupCount; ++g) {
        for (uint32_t m = 0; m < kMeshTypeCount; ++m) {
          // Starts from "not used" and visits all combinations, so an entry in a wrong place is
          // caught as well as one left out.
          uint16_t expected = kNoEffectParameter;
          for (const Use& use : uses) {
            if (use.parameter == p && use.vertexKind == v && use.passGroup == g && use.meshType == m) expected = p;
          }
          EXPECT_EQ(effect->GetMaterialParameters()[p].usage[v][g][m], expected)
              << materials[p].name << " " << v << " " << g << " " << m;
        }
      }
    }
  }
}

// The two versions differ in how the payload is delimited, which must not show in the loaded
// effect. Both get the same annotations, and then the tables are compared entry by entry.
TEST_F(ShaderEffectNullTest, VersionThreeAndFourLoadTheSame) {
  const std::vector<tools::ContainerAnnotation> annotations = {{"k_nSolidSortIndex", 4, "7"},
                                                               {"k_bUnsupportedShader", 4, "True"}};
  CShaderEffect* three = Load(test::Container(test::UsageEffect(), 3, annotations));
  CShaderEffect* four = Load(test::Container(test::UsageEffect(), 4, annotations));
  ASSERT_NE(three, nullptr);
  ASSERT_NE(four, nullptr);
  for (CShaderEffect* effect : {three, four}) {
    EXPECT_EQ(effect->GetSolidSortIndex(), 7);
    EXPECT_TRUE(effect->IsUnsupported());
    const uint8_t header[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    EXPECT_EQ(std::memcmp(effect->GetHeaderBlock(), header, 16), 0);
  }
  ASSERT_EQ(three->GetTechniqueCount(), four->GetTechniqueCount());
  for (uint32_t i = 0; i < three->GetTechniqueCount(); ++i) {
    // Only the keys are compared: the technique handles belong to two separate effects.
    EXPECT_EQ(three->GetTechniques()[i].key, four->GetTechniques()[i].key);
  }
  ASSERT_EQ(three->GetGlobalBindingCount(), four->GetGlobalBindingCount());
  for (uint32_t i = 0; i < three->GetGlobalBindingCount(); ++i) {
    // The constants are global, so both effects must point to the very same objects.
    EXPECT_EQ(three->GetGlobalBindings()[i].constant, four->GetGlobalBindings()[i].constant);
    EXPECT_EQ(three->GetGlobalBindings()[i].techniqueMask, four->GetGlobalBindings()[i].techniqueMask);
  }
  ASSERT_EQ(three->GetMaterialParameterCount(), four->GetMaterialParameterCount());
  for (uint16_t i = 0; i < three->GetMaterialParameterCount(); ++i) {
    const CShaderEffect::MaterialParameter& a = three->GetMaterialParameters()[i];
    const CShaderEffect::MaterialParameter& b = four->GetMaterialParameters()[i];
    EXPECT_EQ(a.key, b.key);
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(std::memcmp(a.usage, b.usage, sizeof a.usage), 0) << a.name;
  }
}

// Damage is caught at two levels. The container reader refuses bad lengths, magic and version; a
// container that is sound itself can still carry a payload that does not parse, as with the
// shortened size and the flipped payload magic. Both must give a null effect and leave the pool as
// it was. TearDown then checks the device objects.
TEST_F(ShaderEffectNullTest, DamagedContainersLeaveNothingBehind) {
  const std::vector<uint8_t> good = test::Container(test::UsageEffect(), 4);
  const std::vector<uint8_t> payload = tools::WriteEffectPayload(test::UsageEffect());
  std::vector<uint8_t> cutPayload = good;
  cutPayload.resize(good.size() - 10);  // S now larger than what follows
  std::vector<uint8_t> shortSize = good;
  const uint32_t smaller = static_cast<uint32_t>(payload.size() - 10);  // a payload cut inside by S
  // The payload is the last part of the container and its 4-byte size sits directly before it, so
  // the position is counted back from the end. The container still reads well, but the payload it
  // hands on is 10 bytes short.
  std::memcpy(shortSize.data() + (good.size() - payload.size() - 4), &smaller, 4);
  std::vector<uint8_t> badPayload = good;
  // Flipping all bits changes the byte whatever its value was.
  badPayload[good.size() - payload.size()] ^= 0xFF;  // the payload's magic
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a container", payload},
      {"version 5", test::Container(test::UsageEffect(), 5)},
      {"payload cut short", cutPayload},
      {"payload size inside the payload", shortSize},
      {"payload magic", badPayload},
      {"annotation past the end", test::ContainerBytes().Start(3, 1).U16(200).Raw("k_nSolidSortIndex").bytes},
  };
  // The undamaged container has to load, which shows that the cases fail because of their damage.
  // It stays loaded, hence the + 1 in the count below.
  ASSERT_NE(Load(good), nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.bytes), nullptr) << c.what;
    EXPECT_EQ(GetShaderEffectPool().GetEffectCount(), effectsBefore + 1) << c.what;
  }
}

// Begin turns vertex kind, pass group and mesh type into a technique key and makes the effect
// active only if that key exists. The table covers hits, near misses and values outside the
// ranges.
TEST_F(ShaderEffectNullTest, BeginSelectsTechniquesByKey) {
  CShaderEffect* effect = Load(test::Container(test::UsageEffect()));
  ASSERT_NE(effect, nullptr);
  const struct {
    uint32_t vertexKind, passGroup, meshType;
    bool found;
  } cases[] = {
      {0, 0, 0, true},   // Translucent_Rigid
      {0, 0, 9, true},   // a mesh type above 7: the technique without a mesh-type token
      {0, 0, 1, false},  // MeshType1 is not the technique without a token
      {0, 3, 3, true},   // FullDeferred_Rigid_MeshType3
      {0, 3, 0, false},
      {1, 1, 0, true},   // Depth_Skeletal
      {0, 1, 0, false},
      {2, 9, 9, false},  // outside every range: key 0 names nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertexKind << " " << c.passGroup << " " << c.meshType);
    EXPECT_EQ(effect->FindTechnique(c.vertexKind, c.passGroup, c.meshType), c.found ? effect : nullptr);
    // Starts at a value no case expects, so the 0 after a failed Begin must have been written by
    // the call.
    uint32_t passes = 99;
    EXPECT_EQ(effect->Begin(c.vertexKind, c.passGroup, &passes, c.meshType), c.found);
    EXPECT_EQ(passes, c.found ? 1u : 0u);
    EXPECT_EQ(GetActiveEffect(), c.found ? effect : nullptr);
    // A failed Begin has made nothing active, so there is no pass to run and no End to call.
    if (!c.found) continue;
    EXPECT_TRUE(effect->BeginPass(0));
    effect->CommitChanges();
    effect->EndPass();
    effect->End();
    EXPECT_EQ(GetActiveEffect(), nullptr);
  }

  // The material parameters for the active technique; mesh types above 7 read mesh type 0's.
  ASSERT_TRUE(effect->Begin(0, 0, nullptr, 12));
  // Parameters 0 and 1 are used by Translucent_Rigid and give their own index; parameter 2 belongs
  // to Depth_Skeletal only and gives none.
  EXPECT_EQ(effect->GetMaterialParameterForTechnique(0), 0);
  EXPECT_EQ(effect->GetMaterialParameterForTechnique(1), 1);
  EXPECT_EQ(effect->GetMaterialParameterForTechnique(2), kNoEffectParameter);
  // The five parameters have indices 0 to 4, so 5 is the first one outside the table.
  EXPECT_EQ(effect->GetMaterialParameterForTechnique(5), kNoEffectParameter) << "out of range";
  effect->End();
  ASSERT_TRUE(effect->Begin(1, 1, nullptr, 0));
  EXPECT_EQ(effect->GetMaterialParameterForTechnique(0), kNoEffectParameter);
  EXPECT_EQ(effect->GetMaterialParameterForTechnique(2), 2);
  effect->End();
}

// Follows two constants through binding, commit and End. Begin binds those whose technique mask
// shares a bit with the chosen key and pushes their values; End unbinds them, after which commits
// no longer reach the effect.
TEST_F(ShaderEffectNullTest, GlobalConstantsArePushedAtBeginOnlyWhereTheMaskMatches) {
  CShaderEffect* effect = Load(test::Container(test::UsageEffect()));
  ASSERT_NE(effect, nullptr);
  const std::vector<float> matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<float> zeros4(4, 0.0f);
  SetConstant(objectToWorld, matrix);
  SetConstant(tint, {0.5f, 0.25f, 0.125f, 1.0f});

  // Translucent_Rigid (0x20100) uses the matrix; the tint's mask 0x40200 shares no bit with it.
  ASSERT_TRUE(effect->Begin(0, 0, nullptr, 0));
  EXPECT_EQ(GetActiveGlobalConstantTarget() != nullptr, true);
  EXPECT_EQ(objectToWorld->GetHandleIndex(), 0);
  // Nothing is left to push: Begin has already handed over the value committed before it.
  EXPECT_EQ(objectToWorld->GetPendingSize(), 0);
  EXPECT_EQ(tint->GetHandleIndex(), kGlobalConstantUnbound);
  EXPECT_EQ(ValueOf(effect, "k_mObjectToWorld", 12), matrix);
  // The tint was committed too, but without a binding the effect keeps its initial zeros.
  EXPECT_EQ(ValueOf(effect, test::kTestTintConstant, 4), zeros4);
  // While bound, a commit reaches the effect at once; the unbound tint waits.
  const std::vector<float> moved = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
  SetConstant(objectToWorld, moved);
  SetConstant(tint, {1.0f, 1.0f, 1.0f, 1.0f});
  EXPECT_EQ(ValueOf(effect, "k_mObjectToWorld", 12), moved);
  EXPECT_EQ(ValueOf(effect, test::kTestTintConstant, 4), zeros4);
  effect->End();
  EXPECT_EQ(objectToWorld->GetHandleIndex(), kGlobalConstantUnbound);
  EXPECT_EQ(GetActiveGlobalConstantTarget(), nullptr);
  SetConstant(objectToWorld, matrix);
  EXPECT_EQ(ValueOf(effect, "k_mObjectToWorld", 12), moved) << "pushed after End";

  // Depth_Skeletal (0x40200): the tint is bound and gets its whole value, the matrix is not.
  ASSERT_TRUE(effect->Begin(1, 1, nullptr, 0));
  EXPECT_EQ(tint->GetHandleIndex(), 1);
  EXPECT_EQ(objectToWorld->GetHandleIndex(), kGlobalConstantUnbound);
  // The tint's last commit, all ones, was made while it was unbound. Begin pushes that latest
  // value, not the 0.5, 0.25, 0.125 committed earlier.
  EXPECT_EQ(ValueOf(effect, test::kTestTintConstant, 4), std::vector<float>(4, 1.0f));
  EXPECT_EQ(ValueOf(effect, "k_mObjectToWorld", 12), moved);
  effect->End();
  EXPECT_EQ(tint->GetHandleIndex(), kGlobalConstantUnbound);
  EXPECT_EQ(tint->GetPendingSize(), kGlobalConstantUnbound);
}

// Effects share the global constants, and a constant has one handle index at a time. Whatever way
// an effect stops being active, its constants must therefore be unbound before another effect uses
// them.
TEST_F(ShaderEffectNullTest, OneEffectIsActiveAtATime) {
  CShaderEffect* first = Load(test::Container(test::UsageEffect()));
  CShaderEffect* second = Load(test::Container(test::TextureEffect(1, 0)));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(first->Begin(1, 1, nullptr, 0));
  EXPECT_EQ(tint->GetHandleIndex(), 1);
  // Ending an effect that is not active changes nothing.
  second->End();
  EXPECT_EQ(GetActiveEffect(), first);
  EXPECT_EQ(tint->GetHandleIndex(), 1);
  // Beginning another ends the first: its constants must not push into the second's bindings.
  ASSERT_TRUE(second->Begin(0, 0, nullptr, 0));
  EXPECT_EQ(GetActiveEffect(), second);
  EXPECT_EQ(tint->GetHandleIndex(), kGlobalConstantUnbound);
  // A failed Begin leaves nothing active.
  EXPECT_FALSE(first->Begin(0, 4, nullptr, 0));
  // The second effect was active before the failed call, so Begin ends the current effect even
  // when it finds no technique.
  EXPECT_EQ(GetActiveEffect(), nullptr);
  EXPECT_EQ(GetActiveGlobalConstantTarget(), nullptr);
  // Destroying the active effect ends it first.
  ASSERT_TRUE(first->Begin(1, 1, nullptr, 0));
  DestroyShaderEffect(first);
  // The first effect was loaded first and is already destroyed; leaving it in the list would make
  // TearDown destroy it again.
  effects.erase(effects.begin());
  EXPECT_EQ(GetActiveEffect(), nullptr);
  EXPECT_EQ(GetActiveGlobalConstantTarget(), nullptr);
  EXPECT_EQ(tint->GetHandleIndex(), kGlobalConstantUnbound);
  // Values without an active effect or out of range go nowhere.
  const float value[4] = {};
  // There is nothing to compare here: the calls only have to return without touching an effect.
  SetMaterialValue(0, value, sizeof value);
  SetGlobalValue(0, value, sizeof value);
}

TEST_F(ShaderEffectNullTest, SrgbReadsFollowMarkedTexturesPerPass) {
  // t0, t1, t2 on units 1, 2, 3.
  CShaderEffect* effect = Load(test::Container(test::TextureEffect(3, 1)));
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->GetMaterialParameterCount(), 3);
  // Of the three, only the stored 1 makes a texture read as sRGB. A stored 0 and no stored data
  // both count as unmarked.
  devicekit::ITexture* marked = MakeTexture(1);
  devicekit::ITexture* unmarked = MakeTexture(-1);
  devicekit::ITexture* markedZero = MakeTexture(0);
  devicekit::ITexture* none = nullptr;
  using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

  ASSERT_TRUE(effect->Begin(0, 0, nullptr, 0));
  ASSERT_TRUE(effect->BeginPass(0));
  // A texture value is the pointer itself, so the address of the pointer and the pointer's size
  // are passed.
  SetMaterialValue(0, &unmarked, sizeof unmarked);
  SetMaterialValue(1, &markedZero, sizeof markedZero);
  SetMaterialValue(2, &marked, sizeof marked);
  // Discards the calls logged so far, so that the next take shows what CommitChanges alone does.
  SrgbCalls();
  effect->CommitChanges();
  EXPECT_EQ(SrgbCalls(), (Calls{{3, 1}}));
  // t0 gets a marked texture, t2 an unmarked one: unit 1 reads sRGB, unit 3 no longer does.
  SetMaterialValue(0, &marked, sizeof marked);
  // A null texture counts as unmarked and takes unit 3 off the list.
  SetMaterialValue(2, &none, sizeof none);
  effect->CommitChanges();
  EXPECT_EQ(SrgbCalls(), (Calls{{1, 1}, {3, 0}}));
  effect->EndPass();
  // Only unit 1 is still on at this point; unit 3 was switched off by the commit and is not reset
  // twice.
  EXPECT_EQ(SrgbCalls(), (Calls{{1, 0}}));
  // The list lasts from Begin to End: the next pass reads t0 as sRGB again.
  ASSERT_TRUE(effect->BeginPass(0));
  effect->CommitChanges();
  // No texture was set again since the last pass, so this comes from the list that the effect
  // kept.
  EXPECT_EQ(SrgbCalls(), (Calls{{1, 1}}));
  effect->EndPass();
  EXPECT_EQ(SrgbCalls(), (Calls{{1, 0}}));
  effect->End();
  // A new Begin starts an empty list.
  ASSERT_TRUE(effect->Begin(0, 0, nullptr, 0));
  ASSERT_TRUE(effect->BeginPass(0));
  effect->CommitChanges();
  effect->EndPass();
  effect->End();
  // Covers the whole second Begin to End. The list is filled by setting textures, and none was set
  // this time, so no unit is switched on or off.
  EXPECT_EQ(SrgbCalls(), Calls{});
}

TEST_F(ShaderEffectNullTest, AMarkedGlobalTextureIsReadAsSrgb) {
  // One material texture on unit 4, the frame map (a static texture constant) on unit 5.
  CShaderEffect* effect = Load(test::Container(test::TextureEffect(1, 4, {"tCurFrameMap"})));
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->GetGlobalBindingCount(), 1u);
  CGlobalShaderConstant* frameMap = FindGlobalShaderConstant(1, "tCurFrameMap");
  ASSERT_NE(frameMap, nullptr);
  devicekit::IBaseTexture* marked = MakeTexture(1);
  // The constant's value is the texture pointer. It is committed before Begin, which then pushes
  // it into the effect, so a mark must be noticed on this path as well as through
  // SetMaterialValue.
  std::memcpy(frameMap->GetValue(), &marked, sizeof marked);
  frameMap->Commit(sizeof marked);
  ASSERT_TRUE(effect->Begin(0, 0, nullptr, 0));
  ASSERT_TRUE(effect->BeginPass(0));
  SrgbCalls();
  effect->CommitChanges();
  EXPECT_EQ(SrgbCalls(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}}));
  effect->EndPass();
  effect->End();
  // The frame map constant outlives this test while the texture is released in TearDown, so the
  // pointer is cleared again.
  devicekit::IBaseTexture* none = nullptr;
  std::memcpy(frameMap->GetValue(), &none, sizeof none);
  frameMap->Commit(sizeof none);
}

TEST_F(ShaderEffectNullTest, TheFirstEightMarkedTexturesAreReadAsSrgb) {
  CShaderEffect* effect = Load(test::Container(test::TextureEffect(10, 0)));
  ASSERT_NE(effect, nullptr);
  devicekit::ITexture* marked = MakeTexture(1);
  ASSERT_TRUE(effect->Begin(0, 0, nullptr, 0));
  ASSERT_TRUE(effect->BeginPass(0));
  // The same texture goes into all ten parameters: the list counts parameters and not distinct
  // textures.
  for (uint16_t i = 0; i < 10; ++i) SetMaterialValue(i, &marked, sizeof marked);
  SrgbCalls();
  effect->CommitChanges();
  std::vector<std::pair<uint32_t, uint32_t>> expected;
  // Units 0 to 7 are switched on in the order the textures were set. The ninth and tenth find the
  // list full, and units 8 and 9 get no call.
  for (uint32_t unit = 0; unit < 8; ++unit) expected.emplace_back(unit, 1);
  EXPECT_EQ(SrgbCalls(), expected);
  effect->EndPass();
  effect->End();
}

}  // namespace
}  // namespace qv
