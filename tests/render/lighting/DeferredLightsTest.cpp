// The light passes traced through a recording device: their order with the stencil clears and
// rebinds, what a view without lights draws, the shadow each light type binds, and the constants
// each type sets for a known light.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/drawprim/DrawPrimConstants.h"
#include "engine/render/lighting/DeferredLights.h"
#include "engine/render/lighting/DeferredLightsPass.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/FrameMapConstants.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/lighting/LightingTestSupport.h"

namespace qv::test {
namespace {

namespace sc = shader_constants;

// Stands in for the view's shadow maps: four strips in a 4096 x 1024 map, with at most one light
// owning a strip, and cascades switched on or off by the test.
class FakeShadows final : public ILightShadowSource {
 public:
  // Matches the light by address and gives it strip 1 with a default matrix. For another light
  // both outputs stay untouched, so callers must look at the result first.
  bool FindStrip(const CSceneLight& light, uint32_t* index, Matrix4* matrix) const override {
    if (&light != stripLight) return false;
    *index = 1;
    *matrix = Matrix4();
    return true;
  }
  bool HasCascades() const override { return cascades; }
  uint32_t GetStripCount() const override { return 4; }
  uint32_t GetMapWidth() const override { return 4096; }
  uint32_t GetMapHeight() const override { return 1024; }

  // Null means that no light has a strip: FindStrip compares it with the address of a reference,
  // which is never null.
  const CSceneLight* stripLight = nullptr;
  bool cascades = false;
};

// The floats a constant holds now.
std::vector<float> Floats(CGlobalShaderConstant& constant) {
  // GetValueSize counts bytes, so the division gives the number of floats and the copy below fills
  // the vector exactly.
  std::vector<float> values(constant.GetValueSize() / sizeof(float));
  std::memcpy(values.data(), constant.GetValue(), values.size() * sizeof(float));
  return values;
}

// A world point through a 3 x 4 constant's rows.
Vec3 Through3x4(CGlobalShaderConstant& constant, const Vec3& p) {
  // Each row is four floats with the translation last: x comes from m[0] to m[3], y from m[4] to
  // m[7], z from m[8] to m[11]. No w is computed, so this suits affine transforms and not
  // projections.
  const std::vector<float> m = Floats(constant);
  return Vec3{m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
              m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

void ExpectNear(const Vec3& got, const Vec3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// Compares the leading components and ignores further ones, so a single value can be checked in a
// wider constant.
void ExpectFloats(CGlobalShaderConstant& constant, const std::vector<float>& want) {
  SCOPED_TRACE(constant.GetName());
  const std::vector<float> got = Floats(constant);
  // Stops this helper before the loop could index past the end of a constant shorter than the
  // expected list.
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
}

// Gives each test a pass wired to the recording device and the fake shadows, with the camera at
// the origin. A test changes params, shadows or device and calls a render function; the results
// are the device's lines and the global shader constants.
class DeferredLights : public SceneTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GetResourceHandle("materials\\0dev\\engine\\deferred_ambientlight.mat", ambient));
    ASSERT_TRUE(GetResourceHandle("materials\\0dev\\engine\\deferred_outdoorlight.mat", outdoor));
    // The constants are globals that outlive a test, so the shadow map texture is cleared before
    // anything is checked against it.
    SetTextureConstant(sc::tShadowMapPoint, nullptr);
    UseView(Vec3{});
    // The pass keeps plain pointers to members of this fixture. Changes a test makes to params or
    // shadows therefore reach the pass without wiring it again.
    pass.params = &params;
    pass.device = &device;
    pass.shadows = &shadows;
    pass.ambientMaterial = ambient.Get();
    pass.outdoorMaterial = outdoor.Get();
  }

  // A 90 degree view down +z from the camera position.
  void UseView(const Vec3& camera) {
    CViewState view;
    ASSERT_TRUE(view.Build(RigidTransform(camera, Quaternion()), ViewPair{1, 1}, ViewPair{},
                           PixelRect{0, 0, 256, 256}, ViewMode::kPerspective, 1.0f, 1000.0f));
    // The pass stores the eye apart from the matrices. All of them have to come from the same
    // camera, so tests move the camera through UseView and not by setting one field.
    pass.eye = camera;
    pass.nearCornerRadius = 1.0f;
    pass.worldToView = view.worldToView;
    pass.viewToWorld = view.viewToWorld;
    pass.worldToClip = view.worldToClip;
  }

  // The lines expected for one unshadowed light with the eye outside its volume: the shape is
  // drawn once with technique 0 between the stencil states, then again with the given technique to
  // add the light.
  static std::vector<std::string> LightLines(const char* marker, const char* shape, const char* material,
                                             uint32_t technique) {
    const std::string t = " t" + std::to_string(technique) + " f0 white";
    return {std::string("marker ") + marker,
            "begin stencil",
            std::string("draw ") + shape + " " + material + " t0 f0 white",
            "end stencil",
            "begin outside",
            std::string("draw ") + shape + " " + material + t,
            "end outside",
            "marker end"};
  }

  // Kept as members because the pass holds the bare pointers that Get returns; the references must
  // last as long as the pass uses them.
  ResourceHandleRef ambient;
  ResourceHandleRef outdoor;
  RenderSceneParams params;
  RecordingLightDevice device;
  FakeShadows shadows;
  DeferredLightPass pass;
};

// Runs every part of the pass at once and compares the complete list of device lines, so a step
// that moves, repeats or disappears fails the test.
TEST_F(DeferredLights, PassOrderWithStencilClearsAndRebinds) {
  CScenePointLight a(PointAt(Vec3{-5, 0, 10}));
  CScenePointLight b(PointAt(Vec3{0, 0, 10}));
  CScenePointLight c(PointAt(Vec3{5, 0, 10}));
  SceneSpotProjectorDescription spotDescription;
  spotDescription.transform.position = Vec3{0, 0, 20};
  spotDescription.range = 5.0f;
  CSceneSpotProjector spot(spotDescription);
  params.ambientColour = Vec3{0.1f, 0.2f, 0.3f};
  params.outdoorLight.enable = 1;
  // a closes a group; b and c share one.
  const LightList first = {EntryOf(a, 1), EntryOf(b, 0), EntryOf(c, 1)};
  // The second list is drawn after the set is bound back to layout 3, unlike the ambient, outdoor
  // and first-list parts, which run in layout 1.
  const LightList second = {EntryOf(spot, 1)};
  // The address of a local serves as a recognisable texture pointer. The test compares it
  // afterwards and takes it out of the constant before the local goes out of scope.
  uint64_t diffuse = 0;
  SetTextureConstant(sc::tDeferredDiffuse, reinterpret_cast<IDeviceTexture*>(&diffuse));
  RenderDeferredLightLists(pass, first, second, kLightSelectorDefault);

  std::vector<std::string> want = {"marker Lighting",
                                   "bind 1",
                                   "begin lighting",
                                   "marker Lighting.Ambient",
                                   "screen begin",
                                   "draw screen deferred_ambientlight.mat t0 f0 none",
                                   "screen end",
                                   "marker end",
                                   "marker Lighting.Outdoor",
                                   "screen begin",
                                   "draw screen deferred_outdoorlight.mat t3 f0 white",
                                   "screen end",
                                   "marker end",
                                   "marker Lighting.FirstList"};
  // The lines do not name the light, so the same block is expected for a, b and c. The clears tell
  // the groups apart: one after a, none between b and c, one after c.
  const std::vector<std::string> point =
      LightLines("Lighting.PointLight", "sphere", "deferred_pointlight.mat", 3);
  want.insert(want.end(), point.begin(), point.end());
  want.push_back("clear stencil");
  want.insert(want.end(), point.begin(), point.end());
  want.insert(want.end(), point.begin(), point.end());
  // The first list is closed completely, states included, before the rebind. The second list then
  // begins the lighting states again for itself.
  want.insert(want.end(), {"clear stencil", "marker end", "end lighting", "bind 3",
                           "marker Lighting.SecondList", "begin lighting"});
  const std::vector<std::string> cone =
      LightLines("Lighting.SpotProjector", "cone", "deferred_spotprojector.mat", 3);
  want.insert(want.end(), cone.begin(), cone.end());
  want.insert(want.end(), {"clear stencil", "end lighting", "marker end", "marker end"});
  EXPECT_EQ(device.lines, want);

  // The ambient pass had its colour; the diffuse buffer the pipeline bound stays for the lights.
  ExpectFloats(sc::k_vAmbientColor, {0.1f, 0.2f, 0.3f});
  // The constant stores the pointer itself as its value, so its bytes are copied back into a
  // pointer for the comparison.
  IDeviceTexture* after = nullptr;
  std::memcpy(&after, sc::tDeferredDiffuse.GetValue(), sizeof after);
  EXPECT_EQ(after, reinterpret_cast<IDeviceTexture*>(&diffuse));
  SetTextureConstant(sc::tDeferredDiffuse, nullptr);
}

// Covers both ends of the early exit: an ambient colour alone still runs the pass, and with
// nothing to draw the device is not touched.
TEST_F(DeferredLights, WithoutLightsOnlyTheAmbientColourIsDrawnAndWithoutItNothing) {
  CScenePointLight light(PointAt(Vec3{0, 0, 10}));
  std::vector<CSceneObject*> objects = {&light};
  LightList first;
  LightList second;
  // The lists are built by BuildLightLists from a scene that does contain a light. The single
  // ambient draw below shows that this light reaches neither list under these parameters.
  params.lightDetail = 3;
  params.ambientColour = Vec3{0.5f, 0.5f, 0.5f};
  BuildLightLists(LightListView{&params, pass.eye, Matrix4()}, objects, first, second);
  RenderDeferredLightLists(pass, first, second, kLightSelectorDefault);
  EXPECT_EQ(device.Lines("draw"),
            (std::vector<std::string>{"draw screen deferred_ambientlight.mat t0 f0 none"}));
  // Both binds happen although the lists are empty, since the ambient colour needs layout 1 and
  // the set must return to layout 3.
  EXPECT_EQ(device.Lines("bind"), (std::vector<std::string>{"bind 1", "bind 3"}));

  const float nan = std::nanf("");
  struct NothingCase {
    const char* what;
    Vec3 ambient;
    Vec3 outdoorDirection;
    uint8_t outdoorEnable;
  };
  // Each row leaves one source that could draw and spoils it. In the second, one NaN component is
  // enough to drop the ambient colour with the outdoor light off; in the third, the outdoor light
  // is enabled but its direction holds a NaN and the ambient is black.
  const NothingCase nothing[] = {
      {"black ambient, no outdoor light", {}, {0, -1, 0}, 0},
      {"an ambient colour that is not a number", {nan, 0.5f, 0.5f}, {0, -1, 0}, 0},
      {"an outdoor direction that is not a number", {}, {nan, -1, 0}, 1},
  };
  for (const NothingCase& c : nothing) {
    SCOPED_TRACE(c.what);
    // The device keeps adding lines, so those of the previous run have to go before the list can
    // be expected empty.
    device.lines.clear();
    params.ambientColour = c.ambient;
    params.outdoorLight.direction = c.outdoorDirection;
    params.outdoorLight.enable = c.outdoorEnable;
    RenderDeferredLightLists(pass, first, second, kLightSelectorDefault);
    EXPECT_TRUE(device.lines.empty()) << "no bind, no states, no marker";
  }
}

// Two lights in one list: a cube projector whose material is reported missing, and a point light
// that surrounds the camera.
TEST_F(DeferredLights, ALightWithoutItsMaterialIsSkippedAndTheEyeInsideDrawsBackFaces) {
  SceneCubeProjectorDescription cubeDescription;
  cubeDescription.transform.position = Vec3{0, 0, 10};
  cubeDescription.range = 1.0f;
  CSceneCubeProjector cube(cubeDescription);
  // The light is 0.5 from the eye with a radius of 2, so the eye is inside the sphere. Front faces
  // would lie behind the camera, which is why "begin inside" is expected where other tests have
  // "begin outside".
  CScenePointLight around(PointAt(Vec3{0, 0, 0.5f}, 2.0f));
  device.missing.insert("deferred_cubeprojector.mat");
  RenderDeferredLightLists(pass, {EntryOf(cube, 1), EntryOf(around, 1)}, {}, kLightSelectorDefault);
  EXPECT_EQ(device.Lines("draw"),
            (std::vector<std::string>{"draw sphere deferred_pointlight.mat t0 f0 white",
                                      "draw sphere deferred_pointlight.mat t3 f0 white"}));
  EXPECT_EQ(device.Lines("begin"),
            (std::vector<std::string>{"begin lighting", "begin stencil", "begin inside"}));
  EXPECT_EQ(device.Lines("clear").size(), 2u) << "the skipped light's clear still happens";
}

// Runs one light per row and looks at its last draw. An allowed strip wins and binds the map;
// otherwise a shadow receiver takes the screen mask if there are cascades; otherwise white is
// bound.
TEST_F(DeferredLights, EachLightBindsItsStripTheScreenMaskOrWhite) {
  // The makers return the base type, so that one table can own lights of different classes.
  auto point = [](uint8_t shadowByte) {
    ScenePointLightDescription d = PointAt(Vec3{0, 0, 10});
    d.shadowReceiver = shadowByte;
    return std::unique_ptr<CSceneLight>(std::make_unique<CScenePointLight>(d));
  };
  auto spot = [](uint8_t shadowByte) {
    SceneSpotProjectorDescription d;
    d.transform.position = Vec3{0, 0, 10};
    d.range = 4.0f;
    d.shadowReceiver = shadowByte;
    return std::unique_ptr<CSceneLight>(std::make_unique<CSceneSpotProjector>(d));
  };
  auto box = [] {
    SceneDirectionalLightDescription d;
    d.transform.position = Vec3{0, 0, 10};
    d.boxSize = Vec3{1, 1, 4};
    return std::unique_ptr<CSceneLight>(std::make_unique<CSceneDirectionalLight>(d));
  };
  auto volume = [](uint8_t shadowByte, uint32_t specular) {
    SceneStaticLightVolumeDescription d;
    d.transform.position = Vec3{0, 0, 10};
    d.halfSize = Vec3{1, 1, 1};
    d.range = 1.0f;
    d.shadowReceiver = shadowByte;
    d.specularColour = specular;
    return std::unique_ptr<CSceneLight>(std::make_unique<CSceneStaticLightVolume>(d));
  };
  // One row of input and expected draw: inTable gives the light a strip in the fake, allowed is
  // passed on to RenderLight, and cascades decides whether a screen mask exists.
  struct ShadowCase {
    const char* what;
    std::unique_ptr<CSceneLight> light;  // null: the outdoor light
    bool inTable;
    bool allowed;
    bool cascades;
    const char* draw;  // the light's last draw
  };
  // In the fifth row the spot has a strip but may not use it. Its receiver byte is 1 and cascades
  // are on, so it falls back to the mask with technique 3 instead of technique 2 with the map.
  ShadowCase cases[] = {
      {"unshadowed point", point(0), false, true, false, "draw sphere deferred_pointlight.mat t3 f0 white"},
      {"shadowed point: the mask", point(1), false, true, true,
       "draw sphere deferred_pointlight.mat t3 f1 mask"},
      // Without the outdoor light's cascades no mask was drawn this view.
      {"shadowed point, no mask drawn", point(1), false, true, false,
       "draw sphere deferred_pointlight.mat t3 f0 white"},
      {"spot with its strip", spot(1), true, true, false, "draw cone deferred_spotprojector.mat t2 f1 map"},
      {"spot whose shadows are not allowed", spot(1), true, false, true,
       "draw cone deferred_spotprojector.mat t3 f1 mask"},
      {"box light with its strip", box(), true, true, false,
       "draw box deferred_directionallight.mat t2 f1 map"},
      {"shadowed static volume with specular", volume(1, 0x00FFFFFFu), false, true, true,
       "draw box deferred_slv.mat t3 f3 mask"},
      {"static volume without specular", volume(0, 0x00000000u), false, true, false,
       "draw box deferred_slv.mat t3 f2 white"},
      {"outdoor light with cascades", nullptr, false, true, true,
       "draw screen deferred_outdoorlight.mat t1 f0 mask"},
      {"outdoor light without", nullptr, false, true, false,
       "draw screen deferred_outdoorlight.mat t3 f0 white"},
  };
  for (ShadowCase& c : cases) {
    SCOPED_TRACE(c.what);
    device.lines.clear();
    // Set anew for each row, so a strip from an earlier row cannot reach a later light.
    shadows.stripLight = c.inTable ? c.light.get() : nullptr;
    shadows.cascades = c.cascades;
    // The outdoor light is not a scene object but part of the parameters, so it has its own
    // function and a null entry in the table.
    if (c.light != nullptr) {
      ASSERT_TRUE(RenderLight(pass, *c.light, 1.0f, kLightSelectorDefault, c.allowed));
    } else {
      ASSERT_TRUE(RenderOutdoorLight(pass));
    }
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was drawn.
    ASSERT_FALSE(device.Lines("draw").empty());
    // The lights with a volume draw twice, the first time for the stencil with technique 0. The
    // last draw is the one that carries the shadow choice.
    EXPECT_EQ(device.Lines("draw").back(), c.draw);
    EXPECT_EQ(device.ShadowTextureName(), "none") << "unbound after the light";
  }
  // The strip's constants: map 4096 x 1024 of 4 strips, strip 1, the spot's bias.
  shadows.stripLight = cases[3].light.get();
  // Draws the spot of the fourth row again, because later rows have overwritten the global
  // constants since.
  RenderLight(pass, *cases[3].light, 1.0f, kLightSelectorDefault, true);
  ExpectFloats(sc::k_vShadowMapParams, {4096, 1, kSpotShadowBias, 1024});
  ExpectFloats(sc::k_vShadowMapParams2, {1.0f / 4096, 0, 0, 1.0f / 1024});
  ExpectFloats(sc::k_vShadowCascadeOffsetX, {0.25f, 0.25f, 0.25f, 0.25f});
  // Strip 1 of 4 covers 0.25 to 0.5 of the map, and (1 + 0.5) / 4 = 0.375 is its centre. All four
  // components carry the same value.
  ExpectFloats(sc::k_vShadowCascadeOffsetZ, {0.375f, 0.375f, 0.375f, 0.375f});
}

// The camera stands at z -5 and the light at z 10, so a value relative to the camera (15) can be
// told from a world value (10).
TEST_F(DeferredLights, PointLightConstants) {
  UseView(Vec3{0, 0, -5});
  ScenePointLightDescription d = PointAt(Vec3{0, 0, 10}, 2.0f);
  d.colour = 0xFFFF8000u;          // red 255, green 128, blue 0
  d.specularColour = 0x00FF8040u;  // red 255, green 128, blue 64
  d.unitValue = 0.5f;
  CScenePointLight light(d);
  // The 2.0 is the light's scale. It multiplies the light and specular colours and is also passed
  // unmultiplied as the fourth component of the object colour.
  ASSERT_TRUE(RenderPointLight(pass, light, 2.0f, kLightSelectorDefault));
  const float g = 128.0f / 255.0f;
  ExpectFloats(sc::k_vHalfDims, {2, 2, 2});
  // The half size equals the radius of 2 and the inverse radius is 0.5. The object-to-world matrix
  // holds no radius: it moves (1, 1, 1) to (1, 1, 11) without scaling.
  ExpectFloats(sc::k_vObjectSpaceLightPos, {0, 0, 15});
  ExpectFloats(sc::k_fInvLightRadius, {0.5f});
  ExpectNear(Through3x4(sc::k_mObjectToWorld, Vec3{1, 1, 1}), Vec3{1, 1, 11});
  ExpectFloats(sc::k_vObjectColor, {1, g, 0, 2});
  ExpectFloats(sc::k_vObjectLightColor, {2, 2 * g, 0, 0.5f});
  // Specular is the product of both colours and the scale for each channel: green gives 128/255 *
  // 128/255 * 2, about 0.504, and blue is 0 because the light's own blue is 0, whatever its
  // specular blue.
  ExpectFloats(sc::k_vSpecularColor, {2, g * g * 2, 0, 1});
  ExpectFloats(sc::k_vObjectSpaceEyePos, {0, 0, -5});
}

// Sends points on the axis and on the edges of the cone through the projector matrix. The angles
// are measured from the axis to the side, since their tangents are used without halving.
TEST_F(DeferredLights, SpotProjectorMapsItsConeOntoItsTexture) {
  UseView(Vec3{0, 0, -5});
  SceneSpotProjectorDescription d;
  d.transform.position = Vec3{0, 0, 20};
  d.range = 12.0f;
  d.coneAngles[0] = 0.5f;
  d.coneAngles[1] = 0.3f;
  d.nearDistance = 2.0f;
  CSceneSpotProjector spot(d);
  ASSERT_TRUE(RenderSpotProjector(pass, spot, 1.0f, kLightSelectorDefault, false));
  const float tx = std::tan(0.5f);
  const float ty = std::tan(0.3f);
  ExpectFloats(sc::k_vSpotProjector_TanXYRadiusZW, {tx, ty, 12, 1.0f / 12});
  ExpectFloats(sc::k_vHalfDims, {tx, ty, 2});
  const std::vector<float> m = Floats(sc::k_mSpotProjector_LightTransform);
  // World point -> view (camera at z -5) -> texture x / w, y / w and linear depth z.
  auto project = [&](const Vec3& world) {
    // The matrix starts from view space, so the world point is first moved by the camera's 5 units
    // along z.
    const Vec3 v{world.x, world.y, world.z + 5};
    float r[4];
    for (int row = 0; row < 4; ++row)
      r[row] = m[row * 4] * v.x + m[row * 4 + 1] * v.y + m[row * 4 + 2] * v.z + m[row * 4 + 3];
    // Only x and y are divided by w. Depth is already linear: 6 units from the apex, with near
    // value 2 and range 12, gives (6 - 2) / (12 - 2) = 0.4.
    return Vec3{r[0] / r[3], r[1] / r[3], r[2]};
  };
  ExpectNear(project(Vec3{0, 0, 22}), Vec3{0.5f, 0.5f, 0});       // on the axis at the near value
  ExpectNear(project(Vec3{0, 0, 32}), Vec3{0.5f, 0.5f, 1});       // at the range
  ExpectNear(project(Vec3{6 * tx, 0, 26}), Vec3{1, 0.5f, 0.4f});  // the cone's +x side
  ExpectNear(project(Vec3{0, 6 * ty, 26}), Vec3{0.5f, 0, 0.4f});  // +y is the texture's top
}

// The two boxes are laid out differently. The directional box starts at its position and runs
// forward along z, while the static volume is centred on its position.
TEST_F(DeferredLights, BoxLightAndStaticVolumeMapTheirBoxesOntoTextureSpace) {
  UseView(Vec3{0, 0, -5});
  // The texture matrices take view-space points, so world points are shifted by the camera's
  // distance from the origin before they go in.
  const Vec3 toView{0, 0, 5};
  SceneDirectionalLightDescription boxDescription;
  boxDescription.transform.position = Vec3{3, 0, 10};
  boxDescription.boxSize = Vec3{2, 1, 8};
  CSceneDirectionalLight box(boxDescription);
  ASSERT_TRUE(RenderDirectionalLight(pass, box, 1.0f, kLightSelectorDefault, false));
  // Width and height are given as half sizes but depth as a full length, so a box size of {2, 1,
  // 8} has the half dimensions {2, 1, 4}.
  ExpectFloats(sc::k_vHalfDims, {2, 1, 4});
  ExpectFloats(sc::k_vDirectional_Dir, {0, 0, 1});
  // Relative to the light this point is (2, 1, 0), the right upper edge of the near face. It lands
  // on (1, 0, 0), so y is flipped and the top of the texture is 0.
  ExpectNear(Through3x4(sc::k_mDirectional_ObjectToTex, Vec3{5, 1, 10} + toView), Vec3{1, 0, 0});
  ExpectNear(Through3x4(sc::k_mDirectional_ObjectToTex, Vec3{1, -1, 18} + toView), Vec3{0, 1, 1});

  SceneStaticLightVolumeDescription volumeDescription;
  volumeDescription.transform.position = Vec3{0, 0, 10};
  volumeDescription.halfSize = Vec3{1, 2, 3};
  volumeDescription.range = 1.0f;
  CSceneStaticLightVolume volume(volumeDescription);
  ASSERT_TRUE(RenderStaticLightVolume(pass, volume, 1.0f, kLightSelectorDefault));
  ExpectFloats(sc::k_vHalfDims, {1, 2, 3});
  // The volume's lowest corner maps to 0 on all three axes, so here y is not flipped as it is for
  // the directional box.
  ExpectNear(Through3x4(sc::k_mDirectional_ObjectToTex, Vec3{-1, -2, 7} + toView), Vec3{0, 0, 0});
  ExpectNear(Through3x4(sc::k_mDirectional_ObjectToTex, Vec3{1, 2, 13} + toView), Vec3{1, 1, 1});
  // This matrix takes the world point directly, without the shift to view space, and gives the
  // unscaled offset from the volume's centre.
  ExpectNear(Through3x4(sc::k_mWorldToVolume, Vec3{1, 2, 13}), Vec3{1, 2, 3});
  EXPECT_EQ(Floats(sc::k_vSpecularColor)[3], kStaticVolumeSpecularPower);
}

// The inputs are chosen to show the treatment of each: (0, -3, 4) has length 5 and must be
// normalised, and the parameter of 7 must come out as 1 in the fourth component of the light
// colour.
TEST_F(DeferredLights, OutdoorLightConstants) {
  params.outdoorLight.direction = Vec3{0, -3, 4};
  params.outdoorLight.colour = 0x80FF8000u;        // alpha 128
  params.outdoorLight.secondColour = 0xFF000080u;  // blue 128, alpha 255
  params.outdoorLight.parameter = 7.0f;            // clamped to 1
  params.outdoorLight.strength = 2.0f;
  ASSERT_TRUE(RenderOutdoorLight(pass));
  // The colour's alpha and the strength together form one factor, 2 * 128 / 255, about 1.004,
  // which multiplies red and green below.
  const float a = 2.0f * 128.0f / 255.0f;
  ExpectFloats(sc::k_vDirectional_Dir, {0, -0.6f, 0.8f});
  ExpectFloats(sc::k_vObjectLightColor, {a, 128.0f / 255.0f * a, 0, 1});
  // Black although the second colour has blue 128: the first colour has no blue, so a product for
  // each channel leaves nothing.
  ExpectFloats(sc::k_vSpecularColor, {0, 0, 0, 1});
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// World to shadow clip, then divided by w.
Vec3 ShadowClip(const Matrix4& m, const Vec3& p) {
  // The point goes in with w = 1 and the result is divided by its own w, which a perspective
  // matrix such as the spot's needs. Points inside the volume then fall within -1 to 1 in x and y
  // and 0 to 1 in depth.
  const Vec4 c = Matrix4::TransformVector4(m, Vec4{p.x, p.y, p.z, 1.0f});
  return Vec3{c.x / c.w, c.y / c.w, c.z / c.w};
}

// Checks the matrices used to draw shadow maps by the limits of each light's volume, then the
// lights for which no matrix exists.
TEST_F(DeferredLights, ShadowMatricesOfSpotAndBoxLightsSpanTheirVolumes) {
  SceneSpotProjectorDescription spotDescription;
  spotDescription.transform.position = Vec3{0, 0, 20};
  spotDescription.range = 10.0f;
  spotDescription.coneAngles[0] = 0.5f;
  spotDescription.coneAngles[1] = 0.3f;
  spotDescription.nearDistance = 1.0f;
  CSceneSpotProjector spot(spotDescription);
  Matrix4 m;
  ASSERT_TRUE(LightShadowMatrix(spot, m));
  // Depth 0 lies at the near distance, 20 + 1, and depth 1 at the range, 20 + 10.
  ExpectNear(ShadowClip(m, Vec3{0, 0, 21}), Vec3{0, 0, 0});
  ExpectNear(ShadowClip(m, Vec3{0, 0, 30}), Vec3{0, 0, 1});
  // A corner of the cone 5 units from the apex. Its expected depth is read from the same matrix on
  // the axis, so this checks that x and y reach 1 and that depth does not vary across the cone.
  ExpectNear(ShadowClip(m, Vec3{5 * std::tan(0.5f), 5 * std::tan(0.3f), 25}),
             Vec3{1, 1, ShadowClip(m, Vec3{0, 0, 25}).z});

  SceneDirectionalLightDescription boxDescription;
  boxDescription.transform.position = Vec3{3, 0, 10};
  boxDescription.boxSize = Vec3{2, 1, 8};
  CSceneDirectionalLight box(boxDescription);
  ASSERT_TRUE(LightShadowMatrix(box, m));
  // The near face lies at the light's position and the far face 8 units on, with opposite corners
  // at +1 and -1. Here y points up, unlike in the texture matrix of the same box.
  ExpectNear(ShadowClip(m, Vec3{5, 1, 10}), Vec3{1, 1, 0});
  ExpectNear(ShadowClip(m, Vec3{1, -1, 18}), Vec3{-1, -1, 1});

  // A zero width would have to be scaled to the full clip range, which no finite factor can do, so
  // the result is false.
  boxDescription.boxSize = Vec3{0, 1, 8};
  CSceneDirectionalLight flat(boxDescription);
  EXPECT_FALSE(LightShadowMatrix(flat, m)) << "a box without width gives no projection";
  CScenePointLight point(PointAt(Vec3{}));
  // A point light shines in all directions, which one projection cannot cover, so it is refused
  // whatever its size.
  EXPECT_FALSE(LightShadowMatrix(point, m));
}

}  // namespace
}  // namespace qv::test
