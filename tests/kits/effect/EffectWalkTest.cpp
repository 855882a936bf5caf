// Walking an effect: descriptions, handles of one effect and one kind, annotations found by name
// ignoring case, typed reads, and the used lists behind IsParameterUsed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/kits/effect/NullEffectFixture.h"

namespace effectkit::test {
namespace {

using devicekit::kErrInvalidCall;
using devicekit::kOk;

class EffectWalk : public NullEffectTest {};

// Walks the parameters by index and checks that a lookup by name gives the same handle, then that
// the description read through it matches the table.
TEST_F(EffectWalk, DescribesParametersAsThePayloadDeclaresThem) {
  IEffect* effect = Make(TestEffect());
  ASSERT_NE(effect, nullptr);
  EffectDesc desc;
  ASSERT_EQ(effect->GetDesc(&desc), kOk);
  EXPECT_EQ(desc.parameters, 9u);
  EXPECT_EQ(desc.techniques, 2u);
  struct Expected {
    const char* name;
    const char* semantic;
    ParameterClass parameterClass;
    ParameterType type;
    uint32_t rows, columns, elements, annotations, flags, bytes;
  };
  // Rows stand in payload order, because the loop uses the row number as the parameter index.
  // Bytes are rows x columns x 4, times the elements for an array: aBones is 1 x 4 x 4 x 3 = 48,
  // and k_mAffine is 3 x 4 x 4 = 48. Zero elements means a single value, not an empty array. The
  // texture's value is a pointer, hence sizeof(void*).
  const Expected table[] = {
      {"k_mWorld", "WORLD", ParameterClass::kMatrixRows, ParameterType::kFloat, 4, 4, 0, 0, kParameterShared, 64},
      {"vTint", "", ParameterClass::kVector, ParameterType::kFloat, 1, 4, 0, 4, 0, 16},
      {"fScale", "", ParameterClass::kScalar, ParameterType::kFloat, 1, 1, 0, 0, 0, 4},
      {"iMode", "", ParameterClass::kScalar, ParameterType::kInt, 1, 1, 0, 0, 0, 4},
      {"bFlag", "", ParameterClass::kScalar, ParameterType::kBool, 1, 1, 0, 0, 0, 4},
      {"tDiffuse", "", ParameterClass::kObject, ParameterType::kTexture2D, 0, 0, 0, 0, 0, sizeof(void*)},
      {"vUnused", "", ParameterClass::kVector, ParameterType::kFloat, 1, 4, 0, 0, 0, 16},
      {"aBones", "", ParameterClass::kVector, ParameterType::kFloat, 1, 4, 3, 0, 0, 48},
      {"k_mAffine", "", ParameterClass::kMatrixRows, ParameterType::kFloat, 3, 4, 0, 0, 0, 48},
  };
  for (uint32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(table[i].name);
    // A first argument of 0 asks for the effect's own parameters; a returned 0 means that nothing
    // was found.
    const Handle handle = effect->GetParameter(0, i);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(effect->GetParameterByName(0, table[i].name), handle);
    ParameterDesc p;
    ASSERT_EQ(effect->GetParameterDesc(handle, &p), kOk);
    EXPECT_STREQ(p.name, table[i].name);
    EXPECT_STREQ(p.semantic, table[i].semantic);
    EXPECT_EQ(p.parameterClass, table[i].parameterClass);
    EXPECT_EQ(p.type, table[i].type);
    EXPECT_EQ(p.rows, table[i].rows);
    EXPECT_EQ(p.columns, table[i].columns);
    EXPECT_EQ(p.elements, table[i].elements);
    EXPECT_EQ(p.annotations, table[i].annotations);
    EXPECT_EQ(p.flags, table[i].flags);
    EXPECT_EQ(p.bytes, table[i].bytes);
  }
  // Nine parameters have indices 0 to 8, so 9 is the first one past the end.
  EXPECT_EQ(effect->GetParameter(0, 9), 0u);
  EXPECT_EQ(effect->GetParameterByName(0, "ktint"), 0u) << "parameter names keep their case";
  EXPECT_EQ(effect->GetParameterByName(0, nullptr), 0u);
  // Parameters have no members.
  EXPECT_EQ(effect->GetParameter(effect->GetParameter(0, kBones), 0), 0u);
}

TEST_F(EffectWalk, DescribesTechniquesAndPasses) {
  IEffect* effect = Make(TestEffect());
  ASSERT_NE(effect, nullptr);
  struct Expected {
    const char* technique;
    std::vector<const char*> passes;
    uint32_t annotations;
  };
  // The annotation count is the technique's own: the SortKey on pass Colour does not add to the 1
  // of Translucent_Rigid.
  const Expected table[] = {{"Translucent_Rigid", {"Colour"}, 1}, {"Depth_Rigid", {"Depth", "Second"}, 0}};
  for (uint32_t t = 0; t < 2; ++t) {
    const Handle technique = effect->GetTechnique(t);
    ASSERT_NE(technique, 0u);
    EXPECT_EQ(effect->GetTechniqueByName(table[t].technique), technique);
    TechniqueDesc desc;
    ASSERT_EQ(effect->GetTechniqueDesc(technique, &desc), kOk);
    EXPECT_STREQ(desc.name, table[t].technique);
    EXPECT_EQ(desc.passes, table[t].passes.size());
    EXPECT_EQ(desc.annotations, table[t].annotations);
    for (uint32_t p = 0; p < table[t].passes.size(); ++p) {
      PassDesc pass;
      ASSERT_EQ(effect->GetPassDesc(effect->GetPass(technique, p), &pass), kOk);
      EXPECT_STREQ(pass.name, table[t].passes[p]);
    }
    // The index just past the last pass gives no handle, and neither does technique 2 below.
    EXPECT_EQ(effect->GetPass(technique, static_cast<uint32_t>(table[t].passes.size())), 0u);
  }
  EXPECT_EQ(effect->GetTechnique(2), 0u);
  // Differs from the real name in case alone, so technique names are compared exactly, unlike the
  // names of annotations.
  EXPECT_EQ(effect->GetTechniqueByName("translucent_rigid"), 0u);
}

// A handle names one object of one kind of one effect: anything else is refused, never read as
// an object of the wrong table.
TEST_F(EffectWalk, HandlesOfAnotherEffectOrKindAreRefused) {
  // Both effects come from the same description, so each object has a twin at the same place in
  // the other one. A handle that held only an index would wrongly be accepted.
  IEffect* first = Make(TestEffect());
  IEffect* second = Make(TestEffect());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const Handle parameter = first->GetParameter(0, kTint);
  const Handle technique = first->GetTechnique(0);
  const Handle pass = first->GetPass(technique, 0);
  const Handle annotation = first->GetAnnotation(parameter, 0);
  EXPECT_NE(parameter, second->GetParameter(0, kTint));
  ParameterDesc p;
  TechniqueDesc t;
  PassDesc s;
  // Sixteen bytes is the right size for vTint, so the size cannot be the reason when SetValue
  // refuses.
  const float value[4] = {};
  // Tries a handle of each kind on the second effect, so that a call meets foreign handles of its
  // own kind as well as of the others.
  for (const Handle handle : {parameter, technique, pass, annotation}) {
    EXPECT_EQ(second->GetParameterDesc(handle, &p), kErrInvalidCall);
    EXPECT_EQ(second->GetTechniqueDesc(handle, &t), kErrInvalidCall);
    EXPECT_EQ(second->GetPassDesc(handle, &s), kErrInvalidCall);
    EXPECT_EQ(second->SetValue(handle, value, sizeof value), kErrInvalidCall);
    EXPECT_EQ(second->SetTechnique(handle), kErrInvalidCall);
    EXPECT_EQ(second->GetAnnotation(handle, 0), 0u);
    // The second effect does have a sampler of this name in its first pass, so -1 here comes from
    // the handle and not from the name.
    EXPECT_EQ(second->FindPassSampler(handle, "sDiffuseSampler"), -1);
    // The technique is the second effect's own and valid, which leaves the first argument as the
    // reason for the false.
    EXPECT_FALSE(second->IsParameterUsed(handle, second->GetTechnique(0)));
  }
  // Wrong kinds on the right effect.
  EXPECT_EQ(first->GetTechniqueDesc(parameter, &t), kErrInvalidCall);
  EXPECT_EQ(first->GetPassDesc(technique, &s), kErrInvalidCall);
  EXPECT_EQ(first->GetParameterDesc(pass, &p), kErrInvalidCall);
  // Annotations can be read like parameters but not set: handle and effect belong together here,
  // and the value is still refused.
  EXPECT_EQ(first->SetValue(annotation, value, 4), kErrInvalidCall);
  EXPECT_EQ(first->SetTechnique(pass), kErrInvalidCall);
  EXPECT_EQ(first->GetPass(parameter, 0), 0u);
  // The pass does list vTint as used, but the second argument has to be a technique.
  EXPECT_FALSE(first->IsParameterUsed(parameter, pass));
  EXPECT_FALSE(first->IsParameterUsed(technique, technique));
  EXPECT_EQ(first->GetParameterDesc(0, &p), kErrInvalidCall);
}

TEST_F(EffectWalk, AnnotationsAreFoundByNameIgnoringCase) {
  IEffect* effect = Make(TestEffect());
  ASSERT_NE(effect, nullptr);
  const Handle tint = effect->GetParameter(0, kTint);
  const Handle technique = effect->GetTechnique(0);
  const Handle pass = effect->GetPass(technique, 0);
  struct Case {
    Handle object;
    const char* name;
    const char* expected;  // the annotation's own name, or null: not found
  };
  // InstanceParamX is one letter too long and InstanceParan differs only in its last letter, so
  // neither a matching start nor an equal length is enough. Group belongs to the technique, and
  // asking its pass does not find it: the search stays on the object given.
  const Case cases[] = {
      {tint, "InstanceParam", "InstanceParam"}, {tint, "instanceparam", "InstanceParam"},
      {tint, "INSTANCEPARAM", "InstanceParam"}, {tint, "uiname", "UIName"},
      {tint, "InstanceParamX", nullptr},       {tint, "InstanceParan", nullptr},
      {tint, "", nullptr},                     {technique, "GROUP", "Group"},
      {pass, "sortkey", "SortKey"},            {pass, "Group", nullptr},
      {effect->GetParameter(0, kScale), "InstanceParam", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Handle found = effect->GetAnnotationByName(c.object, c.name);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, 0u);
      continue;
    }
    ParameterDesc desc;
    // An annotation is described by the same call as a parameter; the flag checked below tells the
    // two apart.
    ASSERT_EQ(effect->GetParameterDesc(found, &desc), kOk);
    // The name comes back as the payload spells it, not as the caller typed it.
    EXPECT_STREQ(desc.name, c.expected);
    EXPECT_EQ(desc.flags, kParameterAnnotation);
  }
  // By index, in payload order; annotations have no annotations themselves.
  ParameterDesc desc;
  // vTint has four annotations, so index 3 is the last and index 4 below gives none.
  ASSERT_EQ(effect->GetParameterDesc(effect->GetAnnotation(tint, 3), &desc), kOk);
  EXPECT_STREQ(desc.name, "Order");
  EXPECT_EQ(effect->GetAnnotation(tint, 4), 0u);
  EXPECT_EQ(effect->GetAnnotation(effect->GetAnnotation(tint, 0), 0), 0u);
  EXPECT_EQ(effect->GetAnnotationByName(tint, nullptr), 0u);
}

// Typed reads: a bool, int or float converts; a string is no number; a parameter of more than
// one value and a texture are no number either.
TEST_F(EffectWalk, TypedGettersConvertNumbersAndRefuseTheRest) {
  IEffect* effect = Make(TestEffect());
  ASSERT_NE(effect, nullptr);
  const Handle tint = effect->GetParameter(0, kTint);
  const auto annotation = [&](const char* name) { return effect->GetAnnotationByName(tint, name); };
  // The three values are compared only when readsNumber is true; in the other rows they are
  // fillers.
  struct Case {
    const char* what;
    Handle handle;
    bool readsNumber;
    bool asBool;
    int32_t asInt;
    float asFloat;
  };
  // Reading as int drops the fraction: 2.5 gives 2 and 0.75 gives 0. Reading as bool asks whether
  // the stored value is nonzero, so 0.75 is true although its int is 0, and -3 is true as well.
  const Case cases[] = {
      {"bool annotation true", annotation("InstanceParam"), true, true, 1, 1.0f},
      {"float annotation 0.75", annotation("Weight"), true, true, 0, 0.75f},
      {"int annotation -3", annotation("Order"), true, true, -3, -3.0f},
      {"string annotation", annotation("UIName"), false, false, 0, 0.0f},
      {"float parameter 2.5", effect->GetParameter(0, kScale), true, true, 2, 2.5f},
      {"int parameter 7", effect->GetParameter(0, kMode), true, true, 7, 7.0f},
      {"bool parameter true", effect->GetParameter(0, kFlag), true, true, 1, 1.0f},
      {"float4 parameter", tint, false, false, 0, 0.0f},
      {"float4 array", effect->GetParameter(0, kBones), false, false, 0, 0.0f},
      {"matrix", effect->GetParameter(0, kWorld), false, false, 0, 0.0f},
      {"texture", effect->GetParameter(0, kDiffuse), false, false, 0, 0.0f},
      {"technique", effect->GetTechnique(0), false, false, 0, 0.0f},
      {"none", 0, false, false, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool b = false;
    int32_t i = 0;
    float f = 0.0f;
    // The three number getters agree on what they accept: one result is expected of them all.
    const HResult expected = c.readsNumber ? kOk : kErrInvalidCall;
    EXPECT_EQ(effect->GetBool(c.handle, &b), expected);
    EXPECT_EQ(effect->GetInt(c.handle, &i), expected);
    EXPECT_EQ(effect->GetFloat(c.handle, &f), expected);
    if (c.readsNumber) {
      EXPECT_EQ(b, c.asBool);
      EXPECT_EQ(i, c.asInt);
      // Exact comparison works because the floats in the table, such as 0.75 and 2.5, have exact
      // binary forms.
      EXPECT_EQ(f, c.asFloat);
    }
    const char* text = nullptr;
    // The row is picked out by its label, so renaming "string annotation" in the table changes
    // what is expected here.
    EXPECT_EQ(effect->GetString(c.handle, &text), std::strcmp(c.what, "string annotation") == 0 ? kOk : kErrInvalidCall);
  }
  const char* text = nullptr;
  ASSERT_EQ(effect->GetString(annotation("UIName"), &text), kOk);
  EXPECT_STREQ(text, "Tint");
  // Values set later are what the getters read; floats beyond an int's range are pinned.
  const float big = 1e20f;
  ASSERT_EQ(effect->SetValue(effect->GetParameter(0, kScale), &big, 4), kOk);
  int32_t i = 0;
  ASSERT_EQ(effect->GetInt(effect->GetParameter(0, kScale), &i), kOk);
  EXPECT_EQ(i, INT32_MAX);
  // A bool parameter's value takes four bytes, so it is set from an int32_t and not from a bool.
  const int32_t off = 0;
  ASSERT_EQ(effect->SetValue(effect->GetParameter(0, kFlag), &off, 4), kOk);
  // Starts as true, so that the false below must have been written by GetBool.
  bool b = true;
  ASSERT_EQ(effect->GetBool(effect->GetParameter(0, kFlag), &b), kOk);
  EXPECT_FALSE(b);
}

// The payload's used lists answer, whatever the program declares: vUnused is used nowhere,
// k_mWorld by both techniques, the others by the colour pass only.
TEST_F(EffectWalk, IsParameterUsedAnswersFromTheUsedLists) {
  qv::tools::EffectPayloadDescription description = TestEffect();
  // A used-list entry the program does not read still counts (the lists are the answer).
  description.techniques[1].passes[1].usedParameters = {kWorld, kScale};
  IEffect* effect = Make(description);
  ASSERT_NE(effect, nullptr);
  const Handle translucent = effect->GetTechnique(0);
  const Handle depth = effect->GetTechnique(1);
  struct Case {
    uint16_t parameter;
    bool inTranslucent;
    bool inDepth;
  };
  // One pass is enough for a technique to use a parameter: fScale is listed only by Second, not by
  // Depth, and still counts for Depth_Rigid. The k constants are parameter indices, which the loop
  // turns into handles.
  const Case cases[] = {
      {kWorld, true, true},   {kTint, true, false},   {kScale, true, true},     {kMode, true, false},
      {kFlag, true, false},   {kDiffuse, true, false}, {kUnused, false, false}, {kBones, true, false},
      {kAffine, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    const Handle parameter = effect->GetParameter(0, c.parameter);
    EXPECT_EQ(effect->IsParameterUsed(parameter, translucent), c.inTranslucent);
    EXPECT_EQ(effect->IsParameterUsed(parameter, depth), c.inDepth);
  }
}

}  // namespace
}  // namespace effectkit::test
