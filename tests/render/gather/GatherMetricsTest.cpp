// The gathering's numbers against values worked out by hand: projected box areas, the prefab and
// model-instance metrics, the model fade scale and the prefab fade factor.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/gather/GatherMetrics.h"

namespace qv {
namespace {

TEST(GatherMetricsTest, ProjectedBoxAreaTable) {
  struct Case {
    const char* what;
    Vec3 min, max, eye;
    float k;
    float area;
  };
  const float c = 1.0f / std::sqrt(3.0f);
  const Case cases[] = {
      // Straight down +z at distance 10: only the x-y face counts, 2 x 2 units at 100/10 px each.
      {"face on", {-1, -1, 9}, {1, 1, 11}, {0, 0, 0}, 100.0f, 20.0f * 20.0f},
      // Straight along -x: only the y-z face (1 x 3 units) counts.
      {"side on", {-12, -0.5f, -1.5f}, {-8, 0.5f, 1.5f}, {0, 0, 0}, 50.0f, (1 * 5.0f) * (3 * 5.0f)},
      // Nearer than 1: the extents are measured at distance 1.
      {"near", {-0.25f, -0.25f, 0.25f}, {0.25f, 0.25f, 0.75f}, {0, 0, 0}, 10.0f, 5.0f * 5.0f},
      // A unit cube along the diagonal at distance sqrt(3) x 10: three faces, each cosine 1/sqrt(3).
      {"diagonal",
       {9.5f, 9.5f, 9.5f},
       {10.5f, 10.5f, 10.5f},
       {0, 0, 0},
       10.0f,
       3.0f * c * (10.0f / (10.0f * std::sqrt(3.0f))) * (10.0f / (10.0f * std::sqrt(3.0f)))},
      // The eye moved, not the box: only the difference counts.
      {"eye moved", {99, 99, 109}, {101, 101, 111}, {100, 100, 100}, 100.0f, 400.0f},
      {"flat box", {-1, -1, 10}, {1, 1, 10}, {0, 0, 0}, 100.0f, 400.0f},
      {"flat edge on", {-1, 0, 9}, {1, 0, 11}, {0, 0, 0}, 100.0f, 0.0f},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(ProjectedBoxArea(k.min, k.max, k.eye, k.k), k.area, 1e-3f * std::max(1.0f, k.area)) << k.what;
  }
  // A box centred on the eye surrounds it: never small.
  EXPECT_EQ(ProjectedBoxArea({-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, 100.0f), kGatherNoLimit);
}

TEST(GatherMetricsTest, PrefabMetricIsSquaredDistanceToNearestPoint) {
  const Vec3 min{0, 0, 0}, max{2, 4, 6};
  EXPECT_FLOAT_EQ(PrefabMetric(min, max, {1, 1, 1}), 0.0f);    // inside
  EXPECT_FLOAT_EQ(PrefabMetric(min, max, {5, 2, 3}), 9.0f);    // off one face
  EXPECT_FLOAT_EQ(PrefabMetric(min, max, {-1, -2, 8}), 9.0f);  // off a corner: 1 + 4 + 4
  EXPECT_FLOAT_EQ(PrefabMetric(min, max, {2, 4, 6}), 0.0f);    // on the corner
}

TEST(GatherMetricsTest, ModelInstanceMetricTable) {
  struct Case {
    Vec3 position;
    float scale, bias, lodScale, metric;
  };
  const Case cases[] = {
      {{0, 0, 10}, 1.0f, 0.0f, 1.0f, 10.0f},
      {{0, 0, 10}, 2.0f, 0.0f, 1.0f, 5.0f},   // a larger instance is "nearer"
      {{0, 0, 10}, 1.0f, 3.0f, 1.0f, 13.0f},  // bias added before the scene scale
      {{0, 0, 10}, 1.0f, 3.0f, 0.5f, 6.5f},
      {{0, 0, 10}, 1.0f, -30.0f, 1.0f, 0.0f},  // never negative
      {{3, 4, 0}, 0.0f, 0.0f, 1.0f, 5.0f},     // a zero scale divides by nothing
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ModelInstanceMetric({0, 0, 0}, c.position, c.scale, c.bias, c.lodScale), c.metric);
  }
}

TEST(GatherMetricsTest, ModelInstanceFadeScaleTable) {
  // Fade band from 10 to 20: inverse length 0.1.
  struct Case {
    float metric;
    bool fades;
    float scale;
  };
  const Case cases[] = {
      {5.0f, false, 0.0f},   // before the fade start: no fade transform
      {10.0f, false, 0.0f},  // at the start: still none
      {15.0f, true, std::sqrt(0.5f)},
      {20.0f, true, 0.0f},  // at the end
      {50.0f, true, 0.0f},  // beyond the end: scale 0, never the root of a negative
  };
  for (const Case& c : cases) {
    const std::optional<float> scale = ModelInstanceFadeScale(10.0f, 0.1f, c.metric);
    ASSERT_EQ(scale.has_value(), c.fades) << c.metric;
    if (c.fades) {
      EXPECT_NEAR(*scale, c.scale, 1e-6f) << c.metric;
    }
  }
  // An instance without a fade band (start unlimited) never fades.
  EXPECT_FALSE(ModelInstanceFadeScale(kGatherNoLimit, 0.0f, 1e30f).has_value());
}

TEST(GatherMetricsTest, LodFadeFactorTable) {
  PrefabLodGroup node;
  node.fadeStart = 0.5f;
  // Fade length 20: the fade begins at d = 10 (metric 100); largest metric 900 (distance 30).
  struct Case {
    const char* what;
    float fadeStart, metric, largest;
    bool factor;
    float value;
  };
  const Case cases[] = {
      {"before the fade start", 0.5f, 64.0f, 900.0f, false, 0.0f},
      {"at the fade start", 0.5f, 100.0f, 900.0f, false, 0.0f},
      {"halfway", 0.5f, 400.0f, 900.0f, true, std::sqrt(0.5f)},
      {"at the largest metric", 0.5f, 900.0f, 900.0f, true, 0.0f},
      {"past the largest metric", 0.5f, 1600.0f, 900.0f, true, 0.0f},
      {"no fade start", kGatherNoLimit, 400.0f, 900.0f, false, 0.0f},
      {"no largest metric", 0.5f, 400.0f, kGatherNoLimit, false, 0.0f},
      {"fade start beyond the largest", 2.0f, 1700.0f, 900.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    node.fadeStart = c.fadeStart;
    const std::optional<float> f = LodFadeFactor(node, c.metric, c.largest, 20.0f);
    ASSERT_EQ(f.has_value(), c.factor) << c.what;
    if (c.factor) {
      EXPECT_NEAR(*f, c.value, 1e-6f) << c.what;
    }
  }
}

}  // namespace
}  // namespace qv
