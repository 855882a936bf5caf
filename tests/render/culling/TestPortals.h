// Portal records with their points inline, as the section data lays them out, built from a point
// list for the clipping tests; and a random convex polygon generator.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "engine/render/worldclient/SectionRecords.h"

namespace qv::test {

class TestPortal {
 public:
  // The portal's plane is not read by clipping; its centre is the points' mean and its radius the
  // farthest point's distance from it, unless given.
  explicit TestPortal(const std::vector<Vec4>& points, float radius = -1.0f)
      : storage_(new std::byte[sizeof(SectionPortal) + points.size() * sizeof(Vec4)]) {
    portal_ = new (storage_.get()) SectionPortal;
    portal_->pointCount = static_cast<uint32_t>(points.size());
    Vec4* inline_points = portal_->Points();
    double sum[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < points.size(); ++i) {
      new (&inline_points[i]) Vec4(points[i]);
      sum[0] += points[i].x;
      sum[1] += points[i].y;
      sum[2] += points[i].z;
    }
    const double n = points.empty() ? 1.0 : double(points.size());
    portal_->centre = {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), 0.0f};
    double farthest = 0.0;
    for (const Vec4& p : points) {
      const double dx = p.x - sum[0] / n, dy = p.y - sum[1] / n, dz = p.z - sum[2] / n;
      farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    portal_->radius = radius >= 0.0f ? radius : float(farthest * 1.0001);
  }

  const SectionPortal& Get() const { return *portal_; }
  const Vec4* Points() const { return portal_->Points(); }

 private:
  std::unique_ptr<std::byte[]> storage_;
  SectionPortal* portal_;
};

// A strictly convex polygon: `count` points on an ellipse in a random plane, in angle order.
inline std::vector<Vec4> RandomConvexPolygon(std::mt19937& rng, uint32_t count, double placeRange) {
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_real_distribution<double> place(-placeRange, placeRange);
  std::uniform_real_distribution<double> radius(0.5, 6.0);
  std::uniform_real_distribution<double> jitter(0.0, 0.8);
  double n[3] = {gauss(rng), gauss(rng), gauss(rng)};
  const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& c : n) c /= nl;
  // u: any unit vector across n; v = n × u.
  double u[3] = {-n[1], n[0], 0.0};
  if (std::fabs(n[2]) > 0.9) {
    u[0] = 0.0;
    u[1] = -n[2];
    u[2] = n[1];
  }
  const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (double& c : u) c /= ul;
  const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
  const double centre[3] = {place(rng), place(rng), place(rng)};
  const double a = radius(rng);
  const double b = radius(rng);
  // Evenly spread angles, each moved a little: no two points nearly coincide.
  const double start = jitter(rng) * 7.0;
  std::vector<Vec4> points;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = start + (i + jitter(rng)) * 6.283185307179586 / count;
    const double x = a * std::cos(t);
    const double y = b * std::sin(t);
    points.push_back({float(centre[0] + x * u[0] + y * v[0]), float(centre[1] + x * u[1] + y * v[1]),
                      float(centre[2] + x * u[2] + y * v[2]), 0.0f});
  }
  return points;
}

}  // namespace qv::test
