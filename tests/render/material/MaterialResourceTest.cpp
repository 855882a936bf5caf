// Materials as resources: bound and unbound through their effect's bucket as the effect loads and
// goes; override blocks that wait for a material to load, survive its unload and come back with
// its reload; pinned materials and the effect overrides; the loaded-material lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterBlock.h"
#include "tests/render/material/MaterialResourceSupport.h"

namespace qv {
namespace {

using test::kSentinel;
using tools::MaterialContent;
using tools::MaterialParameter;

// Keeps the low 28 bits of the name hash, so a hash of 0xA1234567 would give 0x01234567. The
// blocks below name their parameters by this id, while materials and effects are keyed by the full
// hash; the two must not be mixed.
uint32_t Id(const char* name) { return ComputeNameHash(name) & 0x0FFFFFFF; }

// The effect is given by name alone and need not be loaded. fRough is fixed at 1, so a second
// value of 1 from Applied is the material's own, and another value there came from an override
// block.
MaterialContent GlossMaterial(const char* effect, float gloss) {
  MaterialContent content;
  content.effectName = effect;
  content.parameters = {MaterialParameter::Floats("fGloss", {gloss}), MaterialParameter::Floats("fRough", {1})};
  return content;
}

class MaterialResourceTest : public test::MaterialResourceTest {
 protected:
  // The base set-up runs first, since it prepares the folder these files are written to. Both
  // effects get the same parameters and technique, so moving a material from one to the other
  // changes its binding and nothing else. Writing them loads nothing: each test locks the effects
  // it needs.
  void SetUp() override {
    test::MaterialResourceTest::SetUp();
    for (const char* effect : {"m.fxo", "g.fxo"}) {
      WriteEffect(effect, {{"fGloss", kParameterTypeFloat}, {"fRough", kParameterTypeFloat}},
                  {{"Translucent_Rigid", {"fGloss", "fRough"}}});
    }
  }

  // (gloss, rough) as the material pushes them into its bound effect.
  static std::vector<float> Applied(CMaterialBinding* material) {
    // An absent or unbound material gives an empty vector, which differs from any expected pair,
    // so the comparison fails without a null pointer being followed.
    CShaderEffect* effect = material != nullptr ? material->GetBoundEffect() : nullptr;
    if (effect == nullptr) return {};
    // The effect keeps its values between calls and may be shared by several materials. Without
    // this reset, a value pushed by an earlier Apply could pass for one pushed now.
    test::ResetFloats(effect, {{"fGloss", 1}, {"fRough", 1}});
    uint32_t passes = 0;
    EXPECT_TRUE(effect->Begin(0, kPassGroupTranslucent, &passes, 0));
    // Apply runs inside the Begin/End pair, and the values are read back before End closes it.
    material->Apply(nullptr, ParameterDrawContext{}, nullptr);
    std::vector<float> seen = {test::FloatValue(effect, "fGloss", 1)[0], test::FloatValue(effect, "fRough", 1)[0]};
    effect->End();
    return seen;
  }
};

TEST_F(MaterialResourceTest, EffectsBindAndUnbindTheirMaterialsThroughTheirBucket) {
  WriteMaterial("a.mat", GlossMaterial("m.fxo", 2));
  WriteMaterial("b.mat", GlossMaterial("g.fxo", 3));
  // Lock only asks for the load; nothing is there to look up until Settle has run. No effect is
  // locked yet, so both materials finalise with nothing to bind to.
  ResourceHandle* a = Lock("a.mat");
  ResourceHandle* b = Lock("b.mat");
  Settle();
  CMaterialBinding* materialA = GetLoadedMaterial(a);
  CMaterialBinding* materialB = GetLoadedMaterial(b);
  ASSERT_NE(materialA, nullptr);
  ASSERT_NE(materialB, nullptr);
  EXPECT_EQ(materialA->GetMaterialKey(), ComputeNameHash("a.mat"));
  // The active effect is the resource the material wants, known from its file even while that is
  // not loaded. The bound effect is the live object, and stays null until there is one.
  EXPECT_STREQ(materialA->GetActiveEffect()->GetName(), "m.fxo");
  EXPECT_EQ(materialA->GetActiveEffectHash(), ComputeNameHash("m.fxo"));
  EXPECT_EQ(materialA->GetBoundEffect(), nullptr) << "its effect is not loaded yet";

  ResourceHandle* m = Lock("m.fxo");
  Settle();
  CShaderEffect* effect = EffectOf(m);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(materialA->GetBoundEffect(), effect) << "the effect's load bound its material";
  EXPECT_EQ(materialB->GetBoundEffect(), nullptr) << "a material of another effect stays as it was";
  EXPECT_EQ(Applied(materialA), (std::vector<float>{2, 1}));

  // A material loading after its effect binds at once.
  WriteMaterial("c.mat", GlossMaterial("m.fxo", 4));
  ResourceHandle* c = Lock("c.mat");
  Settle();
  ASSERT_NE(GetLoadedMaterial(c), nullptr);
  EXPECT_EQ(GetLoadedMaterial(c)->GetBoundEffect(), effect);

  // This was the only lock on m.fxo, so the next finalisation may unload it. The materials keep
  // their own locks, which is why materialA can still be used below.
  Unlock(m);
  Finalise(-1.0, kFinalizeQueueRender);  // the unload pass destroys the effect
  EXPECT_EQ(m->GetFlags() & ResourceHandle::kLoaded, 0);
  EXPECT_EQ(materialA->GetBoundEffect(), nullptr) << "the effect's destruction unbound its material";
  EXPECT_EQ(GetLoadedMaterial(c)->GetBoundEffect(), nullptr);
  // 0xFFFF marks an entry that has no parameter index. Unbinding has to reset every entry, because
  // an index is meaningful only for the effect it was looked up in.
  for (uint32_t i = 0; i < materialA->GetEntryCount(); ++i) EXPECT_EQ(materialA->GetEntries()[i].parameter, 0xFFFF);

  // Loaded again: bound again.
  Lock("m.fxo");
  Settle();
  ASSERT_NE(EffectOf(m), nullptr);
  // Compared with the handle's present data and not with the earlier effect pointer, whose object
  // was destroyed by the unload.
  EXPECT_EQ(materialA->GetBoundEffect(), EffectOf(m));
  EXPECT_EQ(Applied(materialA), (std::vector<float>{2, 1}));
}

// Indices before the reload are fGloss 0 and fRough 1; after it they are fRough 0, fPad 1 and
// fGloss 2. A material that kept its old indices would push its gloss of 2 into fRough and its
// roughness of 1 into fPad.
TEST_F(MaterialResourceTest, AnEffectReloadRebindsItsMaterials) {
  WriteMaterial("a.mat", GlossMaterial("m.fxo", 2));
  ResourceHandle* a = Lock("a.mat");
  ResourceHandle* m = Lock("m.fxo");
  Settle();
  ASSERT_NE(EffectOf(m), nullptr);
  ASSERT_EQ(GetLoadedMaterial(a)->GetBoundEffect(), EffectOf(m));
  // The new effect has its parameters in another order: the indices must follow.
  WriteEffect("m.fxo", {{"fRough", kParameterTypeFloat}, {"fPad", kParameterTypeFloat}, {"fGloss", kParameterTypeFloat}},
              {{"Translucent_Rigid", {"fRough", "fGloss"}}});
  m->Reload();
  Settle();
  ASSERT_NE(EffectOf(m), nullptr);
  EXPECT_EQ(GetLoadedMaterial(a)->GetBoundEffect(), EffectOf(m));
  EXPECT_EQ(Applied(GetLoadedMaterial(a)), (std::vector<float>{2, 1}));
  // fPad sits at the index fRough used to have, so an untouched value here shows that no push went
  // through an old index.
  EXPECT_EQ(test::FloatValue(EffectOf(m), "fPad", 1)[0], kSentinel);
}

TEST_F(MaterialResourceTest, AnOverrideAddedBeforeTheLoadAppliesAfterIt) {
  const uint32_t key = ComputeNameHash("early.mat");
  CParameterBlock block;
  block.SetFloat(Id("fGloss"), 9);
  // No material with this key is loaded, so the registry holds the block as pending under the key.
  GetMaterialRegistry().AddOverride(key, &block);
  GetMaterialRegistry().AddOverride(key, &block);  // once only
  EXPECT_EQ(GetMaterialRegistry().GetPendingOverrideCount(key), 1u);
  // One reference is the test's own and one is the registry's; the repeated add took none.
  EXPECT_EQ(block.GetRefCount(), 2);

  WriteMaterial("early.mat", GlossMaterial("m.fxo", 2));
  ResourceHandle* handle = Lock("early.mat");
  Lock("m.fxo");
  Settle();
  CMaterialBinding* material = GetLoadedMaterial(handle);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetOverrideCount(), 1u);
  EXPECT_EQ(GetMaterialRegistry().GetPendingOverrideCount(key), 0u);
  // The block sets fGloss alone, so 9 replaces the file's 2 while fRough still comes from the
  // material.
  EXPECT_EQ(Applied(material), (std::vector<float>{9, 1}));

  // The same call serves pending and loaded materials: the key now leads to the loaded one, which
  // gives its reference back. That has to happen before the block, a local object, goes out of
  // scope.
  GetMaterialRegistry().RemoveOverride(key, &block);
  EXPECT_EQ(material->GetOverrideCount(), 0u);
  EXPECT_EQ(block.GetRefCount(), 1);
  EXPECT_EQ(Applied(material), (std::vector<float>{2, 1}));
}

TEST_F(MaterialResourceTest, AnUnloadParksTheOverridesAndAReloadAdoptsThem) {
  const uint32_t key = ComputeNameHash("parked.mat");
  WriteMaterial("parked.mat", GlossMaterial("m.fxo", 2));
  ResourceHandle* handle = Lock("parked.mat");
  ResourceHandleRef keep;  // the handle outlives its unload
  keep.Assign(handle);
  Lock("m.fxo");
  Settle();
  CParameterBlock gloss;
  gloss.SetFloat(Id("fGloss"), 7);
  CParameterBlock rough;
  rough.SetFloat(Id("fRough"), 8);
  GetMaterialRegistry().AddOverride(key, &gloss);
  GetMaterialRegistry().AddOverride(key, &rough);
  ASSERT_EQ(GetLoadedMaterial(handle)->GetOverrideCount(), 2u);

  // Unloaded: the blocks wait under the material's key.
  Unlock(handle);
  Finalise(-1.0, kFinalizeQueueRender);
  EXPECT_EQ(GetLoadedMaterial(handle), nullptr);
  EXPECT_EQ(GetMaterialRegistry().GetPendingOverrideCount(key), 2u);
  EXPECT_EQ(gloss.GetRefCount(), 2) << "parked, not released";
  // A removal while it is away reaches the parked group.
  GetMaterialRegistry().RemoveOverride(key, &rough);
  EXPECT_EQ(GetMaterialRegistry().GetPendingOverrideCount(key), 1u);
  EXPECT_EQ(rough.GetRefCount(), 1);

  // Because the handle was kept, locking the name again fills the same handle, and the old pointer
  // can be used for the checks.
  Lock("parked.mat");
  Settle();
  ASSERT_NE(GetLoadedMaterial(handle), nullptr);
  EXPECT_EQ(GetLoadedMaterial(handle)->GetOverrideCount(), 1u);
  // The gloss block came back with the material. The rough block was removed while parked, so
  // fRough is the file's 1 and not 8.
  EXPECT_EQ(Applied(GetLoadedMaterial(handle)), (std::vector<float>{7, 1}));

  // A reload in place parks and adopts in one pass.
  handle->Reload();
  Settle();
  ASSERT_NE(GetLoadedMaterial(handle), nullptr);
  EXPECT_EQ(GetLoadedMaterial(handle)->GetOverrideCount(), 1u);
  // Nothing left pending, with one override on the material, shows that the block was moved over
  // and not copied.
  EXPECT_EQ(GetMaterialRegistry().GetPendingOverrideCount(key), 0u);
  EXPECT_EQ(Applied(GetLoadedMaterial(handle)), (std::vector<float>{7, 1}));
  GetMaterialRegistry().RemoveOverride(key, &gloss);
  EXPECT_EQ(gloss.GetRefCount(), 1);
}

TEST_F(MaterialResourceTest, APinnedMaterialKeepsItsOwnEffect) {
  WriteMaterial("free.mat", GlossMaterial("m.fxo", 2));
  WriteMaterial("materials/0dev/engine/pinned.mat", GlossMaterial("m.fxo", 3));
  ResourceHandleRef engine;
  ASSERT_TRUE(LoadEngineMaterial("pinned.mat", engine));
  // The short name is expanded to a full path with backslashes, though the file was written with
  // forward slashes. The pin is keyed by the hash of this exact spelling.
  ASSERT_STREQ(engine->GetName(), "materials\\0dev\\engine\\pinned.mat");
  EXPECT_TRUE(GetMaterialRegistry().IsPinned(ComputeNameHash("materials\\0dev\\engine\\pinned.mat")));
  ResourceHandle* free = Lock("free.mat");
  ResourceHandle* pinned = Lock(engine->GetName());
  ResourceHandle* m = Lock("m.fxo");
  ResourceHandle* g = Lock("g.fxo");
  Settle();
  ASSERT_NE(EffectOf(m), nullptr);
  ASSERT_NE(EffectOf(g), nullptr);

  struct Row {
    const char* what;
    // A plain function pointer suffices because the lambdas capture nothing; the handle of g.fxo
    // reaches them as an argument.
    void (*change)(ResourceHandle* g);
    const char* freeEffect;
  };
  // The rows build on each other: each change is made on the state the previous row left, so their
  // order matters.
  const Row rows[] = {
      {"global override", [](ResourceHandle* h) { GetMaterialRegistry().SetGlobalEffectOverride(h); }, "g.fxo"},
      {"cleared", [](ResourceHandle*) { GetMaterialRegistry().ClearEffectOverrides(); }, "m.fxo"},
      {"substitution of its default effect",
       [](ResourceHandle* h) { GetMaterialRegistry().SetEffectSubstitution(ComputeNameHash("m.fxo"), h); }, "g.fxo"},
      {"substitution dropped",
       [](ResourceHandle*) { GetMaterialRegistry().SetEffectSubstitution(ComputeNameHash("m.fxo"), nullptr); },
       "m.fxo"},
      {"substitution and override: the substitution wins",
       [](ResourceHandle* h) {
         GetMaterialRegistry().SetEffectSubstitution(ComputeNameHash("m.fxo"), h);
         GetMaterialRegistry().SetGlobalEffectOverride(nullptr);
       },
       "g.fxo"},
      {"all cleared", [](ResourceHandle*) { GetMaterialRegistry().ClearEffectOverrides(); }, "m.fxo"},
  };
  // There is no Settle between a change and its checks. Both effects are already loaded, so the
  // registry must rebind within the call itself.
  for (const Row& row : rows) {
    row.change(g);
    CMaterialBinding* freeMaterial = GetLoadedMaterial(free);
    CMaterialBinding* pinnedMaterial = GetLoadedMaterial(pinned);
    EXPECT_STREQ(freeMaterial->GetActiveEffect()->GetName(), row.freeEffect) << row.what;
    EXPECT_EQ(freeMaterial->GetBoundEffect(), EffectOf(std::string(row.freeEffect) == "g.fxo" ? g : m)) << row.what;
    EXPECT_EQ(freeMaterial->GetActiveEffectHash(), ComputeNameHash(row.freeEffect)) << row.what;
    EXPECT_STREQ(pinnedMaterial->GetActiveEffect()->GetName(), "m.fxo") << row.what;
    EXPECT_EQ(pinnedMaterial->GetBoundEffect(), EffectOf(m)) << row.what;
  }
  // The one lock left is the test's own. An override that kept its lock would hold g.fxo loaded
  // after being cleared.
  EXPECT_EQ(g->GetLockCount(), 1u) << "the overrides gave their locks back";

  // A material that loads while an override is in force follows it at once.
  GetMaterialRegistry().SetGlobalEffectOverride(g);
  WriteMaterial("late.mat", GlossMaterial("m.fxo", 4));
  ResourceHandle* late = Lock("late.mat");
  Settle();
  ASSERT_NE(GetLoadedMaterial(late), nullptr);
  EXPECT_EQ(GetLoadedMaterial(late)->GetBoundEffect(), EffectOf(g));
  GetMaterialRegistry().ClearEffectOverrides();
  EXPECT_EQ(GetLoadedMaterial(late)->GetBoundEffect(), EffectOf(m));
}

TEST_F(MaterialResourceTest, AnOverrideEffectThatIsNotLoadedLeavesTheMaterialUnbound) {
  WriteMaterial("a.mat", GlossMaterial("m.fxo", 2));
  ResourceHandle* a = Lock("a.mat");
  ResourceHandle* m = Lock("m.fxo");
  Settle();
  ASSERT_EQ(GetLoadedMaterial(a)->GetBoundEffect(), EffectOf(m));
  ResourceHandleRef missing;
  // Finding a resource yields a handle without loading it, and no missing.fxo was written, so its
  // later load fails.
  GetMaterialRegistry().FindResource("missing.fxo", missing);
  GetMaterialRegistry().SetGlobalEffectOverride(missing.Get());
  // Still bound to m.fxo, the material would keep a pointer that m.fxo's destruction never clears:
  // it now sits in the bucket of missing.fxo.
  EXPECT_EQ(GetLoadedMaterial(a)->GetBoundEffect(), nullptr);
  Unlock(m);
  Finalise(-1.0, kFinalizeQueueRender);
  // Cleared only after m.fxo has been destroyed: the material returns to its default effect, finds
  // it unloaded and must stay unbound rather than take up the old pointer.
  GetMaterialRegistry().ClearEffectOverrides();
  EXPECT_EQ(GetLoadedMaterial(a)->GetBoundEffect(), nullptr) << "m.fxo is gone";
  Settle();  // the override's load request, served and failed
}

TEST_F(MaterialResourceTest, ALoadedMaterialIsFoundOnlyOnALoadedMatResource) {
  WriteMaterial("a.mat", GlossMaterial("m.fxo", 2));
  folder.WriteFile("bad.mat", "KVMI but not really");
  ResourceHandle* a = Lock("a.mat");
  ResourceHandle* bad = Lock("bad.mat");
  ResourceHandle* m = Lock("m.fxo");
  ResourceHandleRef unloaded;
  GetMaterialRegistry().FindResource("never.mat", unloaded);
  EXPECT_EQ(GetLoadedMaterial(a), nullptr) << "not loaded yet";
  Settle();
  EXPECT_EQ(GetLoadedMaterial(nullptr), nullptr);
  EXPECT_NE(GetLoadedMaterial(a), nullptr);
  // The size reported for the resource covers the binding object as well as its tables.
  EXPECT_EQ(a->GetDataSize(), GetLoadedMaterial(a)->GetTableByteSize() + sizeof(CMaterialBinding));
  EXPECT_EQ(GetLoadedMaterial(unloaded.Get()), nullptr);
  // The handle is loaded and has data, but of another type. The lookup must check the type, or a
  // shader effect would be read as a material.
  EXPECT_EQ(GetLoadedMaterial(m), nullptr) << "an effect is no material";
  // A failed load sets kLoaded as well as kFailed, so kLoaded alone does not prove that there is a
  // material behind the handle.
  EXPECT_EQ(bad->GetFlags(), ResourceHandle::kLoaded | ResourceHandle::kFailed);
  EXPECT_EQ(GetLoadedMaterial(bad), nullptr);
  ResourceHandleRef byKey;
  EXPECT_TRUE(GetMaterialRegistry().FindResourceByKey(ComputeNameHash("a.mat"), byKey));
  EXPECT_EQ(byKey.Get(), a);
  EXPECT_FALSE(GetMaterialRegistry().FindResourceByKey(ComputeNameHash("nothing.mat"), byKey));
  EXPECT_EQ(byKey.Get(), a) << "a failed lookup leaves the slot";
}

// A material file may name any resource as its effect: one that is not an effect binds nothing.
TEST_F(MaterialResourceTest, AnEffectNameOfAnotherTypeBindsNothing) {
  WriteMaterial("self.mat", GlossMaterial("other.mat", 2));
  WriteMaterial("other.mat", GlossMaterial("m.fxo", 3));
  ResourceHandle* self = Lock("self.mat");
  // other.mat is loaded too, so the effect handle of self.mat does have data. The binding must be
  // refused because of the resource's type, not because it is empty.
  Lock("other.mat");
  Settle();
  ASSERT_NE(GetLoadedMaterial(self), nullptr);
  EXPECT_EQ(GetLoadedMaterial(self)->GetBoundEffect(), nullptr);
}

}  // namespace
}  // namespace qv
