// The render object of model instances: made for client-side objects only, from the instance's
// state; a second model only changes its mesh; the render strings' material overrides; the
// distance fade.
#include <array>
#include <cfloat>
#include <string>

#include "tests/model/render/ModelRenderTestSupport.h"
#include "tests/render/scene/SceneTestSupport.h"

namespace qv::test {
namespace {

using ModelRenderObjectTest = ModelRenderTest;

// Attach sets the state bits before the model, since setting the model is what makes the render
// object. Each case uses a fresh instance.
TEST_F(ModelRenderObjectTest, OnlyAClientSideObjectMakesARenderObject) {
  struct Case {
    const char* what;
    uint16_t state;
    bool made;
  };
  const Case cases[] = {{"server-side", kObjectStateServerMade, false},
                        {"neither side", 0, false},
                        {"client-side", kObjectStateClientMade, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CModelInstance& instance = Attach("chain.mdl", c.state);
    // For the client-side case an object exists already, so the count of 1 below also shows that a
    // repeated call leaves no extra reference behind.
    instance.CreateRenderObject();  // asked directly, too
    EXPECT_EQ(instance.renderObject != nullptr, c.made);
    if (c.made) {
      EXPECT_EQ(instance.renderObject->GetType(), kRenderableTypeModelInstance);
      EXPECT_EQ(instance.renderObject->GetRefCount(), 1) << "the instance holds the only reference";
    }
  }
}

// Everything is set before the model is attached, when there is no render object for the setters
// to reach. The values checked below can therefore only have been copied from the instance when
// the object was made.
TEST_F(ModelRenderObjectTest, TheRenderObjectStartsFromTheInstancesState) {
  CModelInstance& instance = models_.NewInstance();
  instance.AddState(kObjectStateClientMade);
  const ScaledTransform placement({1, 2, 3}, QuarterTurnAboutY(), 2.0f);
  instance.SetRigidTransform(RigidTransform(placement.position, placement.rotation));
  instance.SetScale(placement.scale);
  instance.SetColor32(0x80402010u);
  // Drawn, engine flag 0x4 set (so the draw flag is clear), render mode 0x200 alone: list 3.
  instance.SetFlags(kEngineFlagVisible | kEngineFlagSecondSwitchInverted | kEngineFlagRenderMode);
  // 6 is binary 110, so the low two bits give the level 2 expected below.
  instance.SetRenderVariant(6);  // shadow level: the low two bits
  instance.SetRenderScalar(0.5f);
  Reattach(instance, "chain.mdl");

  const CSceneModelInstance& scene = Scene(instance);
  EXPECT_EQ(scene.GetTransform().position, placement.position);
  EXPECT_EQ(scene.GetTransform().scale, 2.0f);
  EXPECT_EQ(scene.GetColour(), 0x80402010u);
  EXPECT_NE(scene.GetFlags() & kSceneObjectPlaced, 0);
  EXPECT_EQ(scene.GetFlags() & kSceneObjectLit, 0);
  EXPECT_EQ(scene.GetDrawList(), 3);
  EXPECT_EQ(scene.GetShadowLevel(), 2u);
  EXPECT_EQ(scene.GetRenderScalar(), 0.5f);
  EXPECT_EQ(scene.GetFadeStart(), FLT_MAX) << "no distance fade";
  EXPECT_EQ(MeshName(instance), "chain.mesh");
  // The sphere is in local space: its radius is the model file's own, not doubled by the
  // instance's scale of 2.
  EXPECT_EQ(scene.GetLocalSphere().centre, (Vec3{0, 0, 0}));
  EXPECT_EQ(scene.GetLocalSphere().radius, instance.GetModelFile()->BoundingRadius());
}

// The reverse order of the test above: the render object exists first, so each value must be
// passed on by its setter. Commands run at once on this thread, so the scene can be read without
// waiting.
TEST_F(ModelRenderObjectTest, SettersReachTheSceneObject) {
  CModelInstance& instance = Attach("chain.mdl");
  instance.SetPosition({4, 5, 6});
  instance.SetScale(3.0f);
  instance.SetColorA(0x11);
  // Neither the visible flag nor the inverted switch is given, so placed must be clear and lit
  // set, the opposite of the starting-state test. Both render mode bits together select list 2,
  // where the first alone selected 3.
  instance.SetFlags(kEngineFlagRenderMode | kEngineFlagRenderMode2);
  instance.SetRenderVariant(1);
  instance.SetRenderScalar(2.0f);
  const CSceneModelInstance& scene = Scene(instance);
  EXPECT_EQ(scene.GetTransform().position, (Vec3{4, 5, 6}));
  EXPECT_EQ(scene.GetTransform().scale, 3.0f);
  EXPECT_EQ(scene.GetColour(), instance.GetColor32());
  // The alpha is the top byte of the packed colour.
  EXPECT_EQ(scene.GetColour() >> 24, 0x11u);
  EXPECT_EQ(scene.GetFlags() & kSceneObjectPlaced, 0);
  EXPECT_NE(scene.GetFlags() & kSceneObjectLit, 0);
  EXPECT_EQ(scene.GetDrawList(), 2);
  EXPECT_EQ(scene.GetShadowLevel(), 1u);
  EXPECT_EQ(scene.GetRenderScalar(), 2.0f);
}

TEST_F(ModelRenderObjectTest, ASecondModelKeepsTheRenderObjectAndChangesOnlyItsMesh) {
  CModelInstance& instance = Attach("first.mdl");
  // A plain pointer that takes no reference, so the count must still be 1 after the second model.
  CSceneRenderableHandle* render = instance.renderObject;
  ASSERT_NE(render, nullptr);
  ASSERT_EQ(MeshName(instance), "first.mesh");
  // The override is told to the render object alone, so it tells a kept object from a new one even
  // if the new one were allocated at the same address. The scalar is held by the instance too,
  // which would hand it to a new object.
  instance.GetModelRenderObject()->SetRenderString(2, "gold");
  instance.SetRenderScalar(0.25f);

  Reattach(instance, "x.mdl");
  EXPECT_EQ(instance.renderObject, render) << "not made again";
  EXPECT_EQ(render->GetRefCount(), 1);
  EXPECT_EQ(MeshName(instance), "x.mesh");
  // A new object would have lost what the first one was told.
  ResourceHandle* gold = Scene(instance).GetMaterialOverride(2);
  ASSERT_NE(gold, nullptr);
  EXPECT_STREQ(gold->GetName(), "gold");
  EXPECT_EQ(Scene(instance).GetRenderScalar(), 0.25f);
}

// The name of each of the 16 material overrides ("" for none).
std::array<std::string, 16> Overrides(const CSceneModelInstance& scene) {
  std::array<std::string, 16> names;
  for (uint32_t i = 0; i < 16; ++i) {
    ResourceHandle* entry = scene.GetMaterialOverride(i);
    // An empty slot becomes an empty string, so the whole table can be compared by value.
    names[i] = entry != nullptr ? entry->GetName() : "";
  }
  return names;
}

// The steps run in order on one render object and build on each other: what a step sets stays
// until a later one clears it.
TEST_F(ModelRenderObjectTest, RenderStringsSetAndClearOverridesBelow16AndAreCut) {
  CModelInstance& instance = Attach("chain.mdl");
  CModelRenderObject& render = *instance.GetModelRenderObject();
  // Longer than the 260 characters that are kept. The step table holds a pointer into this string,
  // so it must outlive the loop.
  const std::string longName(300, 'm');
  struct Step {
    uint32_t index;
    const char* text;  // null: ClearRenderStrings
    uint32_t changed;  // the entry that changes (16: none)
    std::string name;  // its name afterwards
  };
  // Index 16 is the first one past the table, and 0xFFFFFFFF is the value that would pass a signed
  // "less than 16" check as -1. When the last step clears the table, entries 5 and 15 are still
  // set, so it has something to remove.
  const Step steps[] = {
      {3, "steel", 3, "steel"},
      {15, "gold", 15, "gold"},
      {16, "lost", 16, ""},
      {0xFFFFFFFFu, "lost", 16, ""},
      {3, "", 3, ""},  // an empty name clears
      {5, longName.c_str(), 5, std::string(260, 'm')},
      {0, nullptr, 16, ""},
  };
  // The table as it should stand after each step, carried along with the steps.
  std::array<std::string, 16> expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.index);
    if (step.text == nullptr) {
      render.ClearRenderStrings();
      expected.fill("");
    } else {
      render.SetRenderString(step.index, step.text);
      // For the out-of-range indices the expectation stays as it was, so the call must change
      // nothing.
      if (step.changed < 16) expected[step.changed] = step.name;
    }
    // Comparing all 16 entries also catches a write that lands in a neighbouring slot.
    EXPECT_EQ(Overrides(render.GetModelScene()), expected);
  }
}

TEST_F(ModelRenderObjectTest, TheDistanceFadeFollowsItsRule) {
  CModelInstance& instance = Attach("chain.mdl");
  CModelRenderObject& render = *instance.GetModelRenderObject();
  // Examples: 10 to 20 gives 1 / 10 = 0.1, and 10 to 10.5 gives 1 / 0.5 = 2. From 0 to 0.01 the
  // band sits on the limit and still gives 0. A band too short or inverted keeps its start and
  // loses only the factor, while a negative start gives no fade however wide the band, as with -1
  // to 50.
  struct Case {
    float start;
    float end;
    float fadeStart;
    float factor;
  };
  // Negative start: none (the largest float, factor 0); a band of 0.01 or less, or an inverted
  // one: factor 0; else 1 / (end - start).
  const Case cases[] = {
      {-1.0f, 50.0f, FLT_MAX, 0.0f}, {-0.001f, -0.0005f, FLT_MAX, 0.0f}, {10.0f, 20.0f, 10.0f, 0.1f},
      {0.0f, 4.0f, 0.0f, 0.25f},     {10.0f, 10.5f, 10.0f, 2.0f},        {100.0f, 100.0f, 100.0f, 0.0f},
      {10.0f, 10.005f, 10.0f, 0.0f}, {30.0f, 20.0f, 30.0f, 0.0f},        {0.0f, 0.01f, 0.0f, 0.0f},
  };
  // One render object takes all the ranges in turn, so each call must overwrite both values: 100
  // to 100 has to bring the factor back to 0 after the 2 left by 10 to 10.5.
  for (const Case& c : cases) {
    render.SetDistanceRange(c.start, c.end);
    // The start is passed through unchanged and can be compared exactly; the factor comes from a
    // division, so it is allowed rounding.
    EXPECT_EQ(render.GetModelScene().GetFadeStart(), c.fadeStart) << c.start << " to " << c.end;
    EXPECT_FLOAT_EQ(render.GetModelScene().GetFadeInverseLength(), c.factor) << c.start << " to " << c.end;
  }
}

}  // namespace
}  // namespace qv::test
