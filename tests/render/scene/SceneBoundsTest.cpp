// World bounds per class under a quarter turn about y and scale 2 at (10, 20, 30), against numbers
// worked out by hand. The turn takes local x to world -z and local z to world +x, so its matrix has
// the axes a0 = (0, 0, -1), a1 = (0, 1, 0), a2 = (1, 0, 0).
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "tests/render/scene/SceneTestSupport.h"

namespace qv::test {
namespace {

// Checks the world bounds that scene objects compute from a placement and a local shape. Cases()
// pairs a factory with hand-worked numbers for each situation. The table test builds the object,
// confirms that it has no bounds yet, calls Relink and then reads the flags and floats, so Relink
// must come before GetBounds there. A second test takes its expected boxes from a separate path,
// BoxAroundPlacedCorners on top of PlainRotate, which shares no rotation code with the classes
// under test. The last two cover a mesh changing its kind of bounds and the ordering of box
// corners.
struct BoundsCase {
  std::string name;
  std::function<std::unique_ptr<CSceneObject>()> make;
  bool box;
  // Sphere: centre, radius. Box: min, max.
  std::vector<float> expected;
};

// Starts from the description's own defaults, so a case sets only the shape fields it is about and
// everything else stays equal between cases.
template <typename Description>
Description PlacedAt(const ScaledTransform& transform) {
  Description description;
  description.transform = transform;
  description.placed = true;
  return description;
}

// A local point p lands at position + scale * (p.x a0 + p.y a1 + p.z a2). Half extents go through
// the absolute values of the same axes, since a box must reach as far whichever way an axis
// points. For this turn that swaps x and z: (2, 4, 6) becomes (6, 4, 2).
std::vector<BoundsCase> Cases() {
  // The factories run after this function has returned, so each lambda captures its own copy of t;
  // a reference would dangle.
  const ScaledTransform t = TurnedAndDoubled();
  std::vector<BoundsCase> cases;
  cases.push_back({"world model: box by |M|e around the placed centre",
                   [t] {
                     auto d = PlacedAt<SceneWorldModelDescription>(t);
                     d.localCentre = {1, 2, 3};
                     d.localHalfExtents = {1, 2, 3};
                     return std::make_unique<CSceneWorldModel>(d);
                   },
                   // centre (10,20,30) + 2 (3, 2, -1) = (16, 24, 28); h = |M| (2, 4, 6) = (6, 4, 2)
                   true, {10, 20, 26, 22, 28, 30}});
  cases.push_back({"directional light: box from the light along its third axis",
                   [t] {
                     auto d = PlacedAt<SceneDirectionalLightDescription>(t);
                     // The first two numbers are half widths, the third is the full length. Half
                     // of 8, doubled by the scale, is 8 again: that is both the last half extent
                     // and the distance from the light to the box centre. The low x face is
                     // therefore 18 - 8 = 10, the light's own x.
                     d.boxSize = {1, 2, 8};
                     return std::make_unique<CSceneDirectionalLight>(d);
                   },
                   // e = (2, 4, 8); centre = (10,20,30) + 8 a2 = (18, 20, 30); h = (8, 4, 2)
                   true, {10, 16, 28, 26, 24, 32}});
  cases.push_back({"static light volume: box centred on the light",
                   [t] {
                     auto d = PlacedAt<SceneStaticLightVolumeDescription>(t);
                     // With no local centre the box is the position plus and minus h: x 10 - 6 to
                     // 10 + 6, y 20 - 4 to 20 + 4, z 30 - 2 to 30 + 2.
                     d.halfSize = {1, 2, 3};
                     return std::make_unique<CSceneStaticLightVolume>(d);
                   },
                   // h = |M| (2, 4, 6) = (6, 4, 2)
                   true, {4, 16, 28, 16, 24, 32}});
  cases.push_back({"custom mesh box: scaled, the rotation ignored",
                   [t] {
                     auto d = PlacedAt<SceneMeshDescription>(t);
                     d.boundsKind = SceneMeshBoundsKind::kBox;
                     // The uneven corners make a turned box easy to tell apart: with the rotation
                     // applied, x would run from 6 to 16 and z from 28 to 30, not 10 to 12 and 26
                     // to 36.
                     d.localBox = {{0, -1, -2}, {1, 2, 3}};
                     return std::make_unique<CSceneMesh>(d);
                   },
                   // (10,20,30) + 2 min, (10,20,30) + 2 max: as if unrotated
                   true, {10, 18, 26, 12, 24, 36}});
  cases.push_back({"custom mesh sphere: placed centre, scaled radius",
                   [t] {
                     auto d = PlacedAt<SceneMeshDescription>(t);
                     d.boundsKind = SceneMeshBoundsKind::kSphere;
                     // Unlike the custom box, the sphere's centre does follow the rotation: (1, 2,
                     // 3) turns to (3, 2, -1) and, doubled and moved, gives (16, 24, 28). The
                     // radius only scales, 1.5 * 2 = 3.
                     d.localSphere = {{1, 2, 3}, 1.5f};
                     return std::make_unique<CSceneMesh>(d);
                   },
                   false, {16, 24, 28, 3}});
  cases.push_back({"model instance: placed local sphere",
                   [t] {
                     auto d = PlacedAt<SceneModelInstanceDescription>(t);
                     // The centre moves to (10, 20, 30 - 2) and the radius becomes 2 * 2 = 4.
                     d.localSphere = {{1, 0, 0}, 2.0f};
                     return std::make_unique<CSceneModelInstance>(d);
                   },
                   // (1, 0, 0) turns to (0, 0, -1), doubled
                   false, {10, 20, 28, 4}});
  cases.push_back({"point light: range x scale",
                   [t] {
                     auto d = PlacedAt<ScenePointLightDescription>(t);
                     // The sphere sits on the light itself, so the turn has no effect and only the
                     // radius changes: 5 * 2 = 10.
                     d.range = 5.0f;
                     return std::make_unique<CScenePointLight>(d);
                   },
                   false, {10, 20, 30, 10}});
  cases.push_back({"spot projector: range x scale",
                   [t] {
                     auto d = PlacedAt<SceneSpotProjectorDescription>(t);
                     d.range = 3.0f;
                     return std::make_unique<CSceneSpotProjector>(d);
                   },
                   false, {10, 20, 30, 6}});
  cases.push_back({"cube projector: range x scale",
                   [t] {
                     auto d = PlacedAt<SceneCubeProjectorDescription>(t);
                     d.range = 0.5f;
                     return std::make_unique<CSceneCubeProjector>(d);
                   },
                   false, {10, 20, 30, 1}});
  // A mirrored placement flips a shape; its bounds keep their size instead of turning inside out.
  cases.push_back({"negative scale: point light radius stays positive",
                   [] {
                     // The radius has to use the size of the scale, 5 * 2 = 10; the signed product
                     // would be -10.
                     auto d = PlacedAt<ScenePointLightDescription>(ScaledTransform(Vec3{1, 2, 3}, Quaternion{}, -2.0f));
                     d.range = 5.0f;
                     return std::make_unique<CScenePointLight>(d);
                   },
                   false, {1, 2, 3, 10}});
  cases.push_back({"negative scale: world model box is not inverted",
                   [] {
                     auto d = PlacedAt<SceneWorldModelDescription>(ScaledTransform(Vec3{0, 0, 0}, Quaternion{}, -2.0f));
                     // The centre keeps the sign of the scale and moves to x = -2, while the
                     // extents drop it. Signed extents of (-2, -4, -6) would put min x at 0 and
                     // max x at -4.
                     d.localCentre = {1, 0, 0};
                     d.localHalfExtents = {1, 2, 3};
                     return std::make_unique<CSceneWorldModel>(d);
                   },
                   // centre -2 (1, 0, 0); h = (2, 4, 6)
                   true, {-4, -4, -6, 0, 4, 6}});
  cases.push_back({"negative scale: custom mesh box corners ordered",
                   [] {
                     auto d = PlacedAt<SceneMeshDescription>(ScaledTransform(Vec3{0, 0, 0}, Quaternion{}, -1.0f));
                     d.boundsKind = SceneMeshBoundsKind::kBox;
                     // Scaling by -1 sends the max corner to (-1, -2, -3), below the min corner,
                     // which stays at the origin. The two must be sorted on each axis again before
                     // they are stored.
                     d.localBox = {{0, 0, 0}, {1, 2, 3}};
                     return std::make_unique<CSceneMesh>(d);
                   },
                   true, {-1, -2, -3, 0, 0, 0}});
  return cases;
}

class SceneBounds : public SceneTest {};

TEST_F(SceneBounds, TableOfBoundsPerClass) {
  for (const BoundsCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CSceneObject> object = c.make();
    EXPECT_EQ(object->GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), 0)
        << "construction computes no bounds";
    object->Relink();
    const float* b = object->GetBounds();
    if (c.box) {
      // Both bits are masked and compared with one, so the check also fails if the other kind of
      // bounds is marked as well.
      EXPECT_EQ(object->GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), kSceneObjectBoxBounds);
      // A box is stored as two groups of four floats, min in 0 to 2 and max in 4 to 6. Floats 3
      // and 7 are unused and must be zero, so they are left out here and checked on their own
      // below.
      const float got[6] = {b[0], b[1], b[2], b[4], b[5], b[6]};
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-4f) << "box float " << i;
      EXPECT_EQ(b[3], 0.0f);
      EXPECT_EQ(b[7], 0.0f);
    } else {
      EXPECT_EQ(object->GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), kSceneObjectSphereBounds);
      // A sphere takes only the first group: centre in floats 0 to 2, radius in float 3.
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], c.expected[i], 1e-4f) << "sphere float " << i;
    }
  }
}

// The quarter turn's |M| is symmetric, so it cannot tell the matrix from its transpose. Under
// turns about skew axes each box class's bounds must be the box around its local box's eight
// corners, each placed by a plain quaternion rotation (v + 2w (q x v) + 2 q x (q x v)).
Vec3 PlainRotate(const Quaternion& q, const Vec3& v) {
  // The formula holds only for a quaternion of length 1, which the turns in the test below have to
  // rounding.
  const Vec3 u{q.x, q.y, q.z};
  const auto cross = [](const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  // For q = (h, h, h, h) with h = 0.5 and v = (1, 0, 0), t is (0, 0.5, -0.5) and tt is (-0.5,
  // 0.25, 0.25). The sum is (0, 1, 0), so x turns to y.
  const Vec3 t = cross(u, v);
  const Vec3 tt = cross(u, t);
  return Vec3{v.x + 2 * q.w * t.x + 2 * tt.x, v.y + 2 * q.w * t.y + 2 * tt.y, v.z + 2 * q.w * t.z + 2 * tt.z};
}

// The box around the corners of [lo, hi] placed by the transform.
std::vector<float> BoxAroundPlacedCorners(const ScaledTransform& t, const Vec3& lo, const Vec3& hi) {
  // Starts inside out, with min far above max, so that the first corner replaces all six values.
  std::vector<float> box = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  for (int k = 0; k < 8; ++k) {
    // Each bit of k picks the low or high side of one axis, so 0 to 7 visits every corner once; k
    // = 5 gives (hi.x, lo.y, hi.z).
    const Vec3 local{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
    // The scale is the same on all axes, so scaling before the rotation gives the same point as
    // scaling after it. The position must come last, or it would be turned as well.
    const Vec3 r = PlainRotate(t.rotation, Vec3{local.x * t.scale, local.y * t.scale, local.z * t.scale});
    const float p[3] = {t.position.x + r.x, t.position.y + r.y, t.position.z + r.z};
    for (int i = 0; i < 3; ++i) {
      box[i] = std::min(box[i], p[i]);
      box[3 + i] = std::max(box[3 + i], p[i]);
    }
  }
  return box;
}

TEST_F(SceneBounds, BoxClassesHoldTheirPlacedCornersUnderSkewTurns) {
  // Four components of 0.5 give a length of exactly 1, as 4 * 0.25 = 1.
  const float h = 0.5f;
  const Quaternion turns[] = {
      {0.2f, 0.4f, 0.1f, 0.8888194f},      // about a skew axis
      {h, h, h, h},                        // a third of a turn about (1, 1, 1): x -> y -> z
      {0.0f, 0.0f, 0.3826834f, 0.9238795f}, // an eighth of a turn about z
  };
  for (const Quaternion& turn : turns) {
    const ScaledTransform t(Vec3{3, -4, 5}, turn, 1.5f);
    SCOPED_TRACE(testing::Message() << "turn " << turn.x << " " << turn.y << " " << turn.z << " " << turn.w);
    auto model = PlacedAt<SceneWorldModelDescription>(t);
    model.localCentre = {1, 2, -3};
    // The extents differ on each axis so that a transposed matrix shows. The turn x -> y -> z
    // takes (1, 4, 2) to (2, 1, 4), while its transpose would give (4, 2, 1).
    model.localHalfExtents = {1, 4, 2};
    auto volume = PlacedAt<SceneStaticLightVolumeDescription>(t);
    volume.halfSize = {2, 1, 5};
    auto directional = PlacedAt<SceneDirectionalLightDescription>(t);
    directional.boxSize = {1, 3, 6};  // half widths x and y, length z from the light
    struct Case {
      const char* name;
      std::unique_ptr<CSceneObject> object;
      std::vector<float> expected;
    };
    // The expected boxes start from local corners worked out from the fields above. The model's
    // are centre minus and plus extents, (0, -2, -5) and (2, 6, -1); the volume's are symmetric
    // about zero; the directional light's z runs from 0 to its full length of 6.
    Case cases[] = {
        {"world model", std::make_unique<CSceneWorldModel>(model),
         BoxAroundPlacedCorners(t, {0, -2, -5}, {2, 6, -1})},
        {"static light volume", std::make_unique<CSceneStaticLightVolume>(volume),
         BoxAroundPlacedCorners(t, {-2, -1, -5}, {2, 1, 5})},
        {"directional light", std::make_unique<CSceneDirectionalLight>(directional),
         BoxAroundPlacedCorners(t, {-1, -3, 0}, {1, 3, 6})},
    };
    for (Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.object->Relink();
      const float* b = c.object->GetBounds();
      const float got[6] = {b[0], b[1], b[2], b[4], b[5], b[6]};
      // The two sides come from different calculations on rounded quaternion constants, so the
      // tolerance is ten times that of the table.
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-3f) << "box float " << i;
    }
  }
}

TEST_F(SceneBounds, MeshWithoutLocalBoundsStoresNoneAndSwitchesKindWhenGivenOne) {
  SceneMeshDescription description;
  description.placed = true;
  CSceneMesh mesh(description);
  mesh.Relink();
  EXPECT_EQ(mesh.GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), 0);

  // No Relink follows: on a placed mesh the setter has to refresh the world bounds by itself. The
  // default placement leaves the radius at 2.
  mesh.SetLocalSphere(Vec3{1, 1, 1}, 2.0f);
  EXPECT_EQ(mesh.GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), kSceneObjectSphereBounds);
  EXPECT_EQ(mesh.GetBounds()[3], 2.0f);
  // Setting a box must also clear the sphere bit, because both kinds share the same floats. Float
  // 3 held the radius; now float 4 holds max x.
  mesh.SetLocalBox(Vec3{-1, -1, -1}, Vec3{1, 1, 1});
  EXPECT_EQ(mesh.GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), kSceneObjectBoxBounds);
  EXPECT_EQ(mesh.GetBounds()[4], 1.0f);
}

TEST_F(SceneBounds, SetSceneBoxFromCornersOrdersEachAxis) {
  Aabb box;
  // One pair of corners covers three situations: x arrives reversed, y already in order, and z
  // equal, which must give a flat box at 5.
  SetSceneBoxFromCorners(box, Vec3{3, -1, 5}, Vec3{-2, 4, 5});
  EXPECT_EQ(box.min, (Vec3{-2, -1, 5}));
  EXPECT_EQ(box.max, (Vec3{3, 4, 5}));
}

}  // namespace
}  // namespace qv::test
