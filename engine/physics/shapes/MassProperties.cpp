/*
 * Computes centres of mass and inertia tensors in double precision and narrows the results to
 * float in Make. The primitives use closed forms; a hull is cut into tetrahedra whose integrals
 * are summed, and falls back to the box form when it has next to no volume. Combining parts first
 * finds the common centre, then turns and shifts each tensor to it. Each tensor is about the
 * returned centre, not the origin, and the combination relies on that for its inputs.
 */
#include "engine/physics/shapes/MassProperties.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace qv {
namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec = std::array<double, 3>;

Vec ToVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

ShapeMassProperties Make(const Vec& center, const Mat3& tensor) {
  ShapeMassProperties out;
  out.centerOfMass = {static_cast<float>(center[0]), static_cast<float>(center[1]), static_cast<float>(center[2])};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.inertia[r][c] = static_cast<float>(tensor[r][c]);
  }
  return out;
}

Mat3 Diagonal(double x, double y, double z) { return {{{x, 0, 0}, {0, y, 0}, {0, 0, z}}}; }

// |d|² E - d dᵀ: what moving a point mass of 1 by d adds to a tensor.
Mat3 ParallelAxis(const Vec& d) {
  // For d = (0, 3, 0) the result is diag(9, 0, 9): a shift along y adds nothing to the inertia
  // about y.
  const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  Mat3 out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = (r == c ? length2 : 0.0) - d[r] * d[c];
  }
  return out;
}

}  // namespace

// The usual mass / 12 for full side lengths becomes mass / 3 for half extents. Half extents (1, 2,
// 3) with mass 3 give k = 1 and diag(13, 10, 5).
ShapeMassProperties BoxMassProperties(const btVector3& h, float mass) {
  const double x2 = double{h.x()} * h.x(), y2 = double{h.y()} * h.y(), z2 = double{h.z()} * h.z();
  const double k = mass / 3.0;
  return Make({0, 0, 0}, Diagonal(k * (y2 + z2), k * (x2 + z2), k * (x2 + y2)));
}

// The solid sphere's 2/5 m r²: mass 10 and radius 1 give 4 on each axis.
ShapeMassProperties SphereMassProperties(float radius, float mass) {
  const double i = 0.4 * mass * double{radius} * radius;
  return Make({0, 0, 0}, Diagonal(i, i, i));
}

ShapeMassProperties CapsuleMassProperties(const btVector3& a, const btVector3& b, float radius, float mass) {
  const Vec pa = ToVec(a), pb = ToVec(b);
  const Vec center{(pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2, (pa[2] + pb[2]) / 2};
  Vec axis{pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const double r = radius, r2 = r * r;
  const double cylinderVolume = std::numbers::pi * r2 * length;
  const double sphereVolume = 4.0 / 3.0 * std::numbers::pi * r2 * r;
  const double total = cylinderVolume + sphereVolume;
  // The mass is shared between shaft and ends by volume. A zero radius leaves no volume to divide
  // by, so all of it then goes to the ends.
  const double cylinderMass = total > 0 ? mass * cylinderVolume / total : 0.0;
  const double sphereMass = total > 0 ? mass * sphereVolume / total : mass;
  // Inertia about the capsule's own axis, where the shaft's length plays no part. In the one
  // across it, the (3r/8)² terms from moving each hemisphere to its centre and back out cancel,
  // leaving the three terms for the ends.
  const double along = cylinderMass * r2 / 2 + sphereMass * 0.4 * r2;
  // Each hemisphere's centre lies 3r/8 beyond its end of the shaft.
  const double across = cylinderMass * (r2 / 4 + length * length / 12) +
                        sphereMass * (0.4 * r2 + length * length / 4 + 3 * length * r / 8);
  // Without length the capsule is a sphere, `along` equals `across`, and any unit axis gives the
  // same tensor; y merely avoids a division by zero.
  if (length > 0) {
    for (double& v : axis) v /= length;
  } else {
    axis = {0, 1, 0};
  }
  Mat3 tensor{};
  // Builds the tensor from the axis direction without a rotation matrix: for an axis along y it is
  // diag(across, along, across).
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) tensor[i][j] = (i == j ? across : 0.0) + (along - across) * axis[i] * axis[j];
  }
  return Make(center, tensor);
}

ShapeMassProperties ConvexHullMassProperties(std::span<const btVector3> points, float mass, float* volumeOut) {
  // Set first so that the early return and the box fallback both report a volume of zero.
  if (volumeOut != nullptr) *volumeOut = 0.0f;
  if (points.empty()) return ShapeMassProperties::Identity();

  Vec low = ToVec(points[0]), high = low, mean{0, 0, 0};
  for (const btVector3& p : points) {
    const Vec v = ToVec(p);
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], v[i]);
      high[i] = std::max(high[i], v[i]);
      mean[i] += v[i] / static_cast<double>(points.size());
    }
  }

  std::vector<float> coordinates;
  coordinates.reserve(points.size() * 3);
  // Centred on the mean: the hull computer keeps less precision far from the origin.
  for (const btVector3& p : points) {
    coordinates.insert(coordinates.end(), {static_cast<float>(p.x() - mean[0]), static_cast<float>(p.y() - mean[1]),
                                           static_cast<float>(p.z() - mean[2])});
  }
  btConvexHullComputer hull;
  // The two zeros are the shrink amount and its clamp: the hull is to pass through the points
  // themselves.
  hull.compute(coordinates.data(), static_cast<int>(3 * sizeof(float)), static_cast<int>(points.size()), 0, 0);

  // Tetrahedra from the reference point `mean` to every fan triangle of every face.
  double volume6 = 0;  // six times the signed volume
  Vec first{0, 0, 0};  // ∫ x dV × 24
  Mat3 second{};       // ∫ x xᵀ dV × 120
  for (int f = 0; f < hull.faces.size(); ++f) {
    // A face is known by one of its edges. Its source v0 stays fixed while the walk goes round,
    // each further edge adding a triangle until one leads back to v0, so a four-sided face gives
    // two.
    const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
    const Vec v0 = ToVec(hull.vertices[start->getSourceVertex()]);
    const btConvexHullComputer::Edge* edge = start->getNextEdgeOfFace();
    for (; edge->getTargetVertex() != start->getSourceVertex(); edge = edge->getNextEdgeOfFace()) {
      const Vec v1 = ToVec(hull.vertices[edge->getSourceVertex()]);
      const Vec v2 = ToVec(hull.vertices[edge->getTargetVertex()]);
      Vec a, b, c;
      for (int i = 0; i < 3; ++i) {
        a[i] = v0[i];
        b[i] = v1[i];
        c[i] = v2[i];
      }
      // Six times the tetrahedron's signed volume. Corners at the three unit points give det = 1,
      // volume 1/6; first[0] then gains 1 and second[0][0] gains 2, which stand for 1/24 and
      // 2/120.
      const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                         a[2] * (b[0] * c[1] - b[1] * c[0]);
      volume6 += det;
      const Vec sum{a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
      for (int i = 0; i < 3; ++i) {
        first[i] += det * sum[i];
        for (int j = 0; j < 3; ++j) second[i][j] += det * (a[i] * a[j] + b[i] * b[j] + c[i] * c[j] + sum[i] * sum[j]);
      }
    }
  }

  // The faces' winding decides the sign; a hull has all of them the same way round.
  const double extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  const double volume = std::abs(volume6) / 6.0;
  // The limit grows with the cube of the largest side, so the test does not depend on the hull's
  // size: a side of 2 gives 8e-9. The negated comparison sends NaN to the box as well, and points
  // that all coincide fail it because 0 is not above 0.
  if (!(volume > 1e-9 * extent * extent * extent) || !std::isfinite(volume)) {
    const Vec center{(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    ShapeMassProperties box = BoxMassProperties(
        btVector3(static_cast<float>((high[0] - low[0]) / 2), static_cast<float>((high[1] - low[1]) / 2),
                  static_cast<float>((high[2] - low[2]) / 2)),
        mass);
    // The box tensor is already about the box's own centre, so only the centre has to be moved.
    box.centerOfMass = Make(center, {}).centerOfMass;
    return box;
  }
  const double sign = volume6 < 0 ? -1.0 : 1.0;
  Vec centroid;  // relative to mean
  for (int i = 0; i < 3; ++i) centroid[i] = sign * first[i] / 24.0 / volume;
  // Covariance about the centroid, for unit density, then the tensor for the mass.
  Mat3 covariance;
  for (int i = 0; i < 3; ++i) {
    // Subtracting volume * c cᵀ moves the integral from the mean, where it was taken, to the
    // centroid.
    for (int j = 0; j < 3; ++j) covariance[i][j] = sign * second[i][j] / 120.0 - volume * centroid[i] * centroid[j];
  }
  const double trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
  const double density = mass / volume;
  Mat3 tensor;
  for (int i = 0; i < 3; ++i) {
    // Turns covariance into inertia: each diagonal entry becomes the sum of the other two, so
    // diag(1, 2, 3) gives diag(5, 4, 3) before density.
    for (int j = 0; j < 3; ++j) tensor[i][j] = density * ((i == j ? trace : 0.0) - covariance[i][j]);
  }
  if (volumeOut != nullptr) *volumeOut = static_cast<float>(volume);
  // The integrals were relative to the mean, which is added back here.
  return Make({mean[0] + centroid[0], mean[1] + centroid[1], mean[2] + centroid[2]}, tensor);
}

ShapeMassProperties CombineMassProperties(std::span<const PlacedMassProperties> parts) {
  if (parts.empty()) return ShapeMassProperties::Identity();
  double totalMass = 0;
  Vec weighted{0, 0, 0};
  std::vector<Vec> centers;
  // The common centre must be known before any tensor can be shifted to it, hence two passes over
  // the parts.
  for (const PlacedMassProperties& part : parts) {
    const Vec c = ToVec(part.placement * part.properties.Center());
    centers.push_back(c);
    totalMass += part.mass;
    for (int i = 0; i < 3; ++i) weighted[i] += double{part.mass} * c[i];
  }
  Vec center{0, 0, 0};
  // With no total mass the centre stays at the origin.
  if (totalMass != 0) {
    for (int i = 0; i < 3; ++i) center[i] = weighted[i] / totalMass;
  }
  Mat3 tensor{};
  for (size_t p = 0; p < parts.size(); ++p) {
    const btMatrix3x3& rotation = parts[p].placement.getBasis();
    // R I Rᵀ turns the tensor into the body's axes; the transpose serves as the inverse, so the
    // placement's basis must be a pure rotation.
    const btMatrix3x3 rotated = rotation * parts[p].properties.InertiaMatrix() * rotation.transpose();
    const Vec d{centers[p][0] - center[0], centers[p][1] - center[1], centers[p][2] - center[2]};
    const Mat3 shift = ParallelAxis(d);
    for (int i = 0; i < 3; ++i) {
      // Masses 1 at x = 0 and 3 at x = 4 have their centre at 3, so the shifts add 1 * 9 + 3 * 1 =
      // 12 to the y and z entries.
      for (int j = 0; j < 3; ++j) tensor[i][j] += rotated[i][j] + double{parts[p].mass} * shift[i][j];
    }
  }
  return Make(center, tensor);
}

}  // namespace qv
