// The segment walk. The segment is clipped to the world box, then cut at every period boundary it
// crosses; each piece, moved into the period square by whole periods, is walked down the tree with
// a slab test per child. Every cell image the segment crosses is therefore tested, with work
// bounded by the number of boundaries crossed. The endpoints and boundary points are walked as
// points too, so a segment that only touches a cell image at such a point still reaches it.
#include <algorithm>
#include <cmath>

#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/quadtree/QuadTreeCells.h"

namespace qv {

struct CQuadTree::Walk {
  QuadTreeCallback callback = nullptr;
  void* userData = nullptr;
  uint32_t stamp = 0;
  double period = 0.0;
  double pad = 0.0;
};

namespace {

// A change of at most this much along an axis counts as parallel to it.
constexpr double kParallelEpsilon = 0.0001;
// Cells are widened by this fraction of the period in the slab test, so rounding in the cut and
// moved pieces never loses a cell the segment only touches.
constexpr double kSlabPadFraction = 1e-9;
// Past this many period boundaries (only a tree with a small period can get there within the
// world box) every non-empty cell is reported instead.
constexpr double kMaxBoundaryCrossings = 64.0;

// Closed test of the segment a + t d, t in [0, 1], against the square centre +/- half.
bool SegmentTouchesSquare(double ax, double az, double dx, double dz, double centreX, double centreZ,
                          double half) {
  double tMin = 0.0;
  double tMax = 1.0;
  const double a[2] = {ax, az};
  const double d[2] = {dx, dz};
  const double lo[2] = {centreX - half, centreZ - half};
  const double hi[2] = {centreX + half, centreZ + half};
  for (int axis = 0; axis < 2; ++axis) {
    if (std::fabs(d[axis]) <= kParallelEpsilon) {
      // Nearly parallel: the segment's range on this axis must meet the slab.
      const double low = std::min(a[axis], a[axis] + d[axis]);
      const double high = std::max(a[axis], a[axis] + d[axis]);
      if (high < lo[axis] || low > hi[axis]) return false;
      continue;
    }
    double t0 = (lo[axis] - a[axis]) / d[axis];
    double t1 = (hi[axis] - a[axis]) / d[axis];
    if (t0 > t1) std::swap(t0, t1);
    tMin = std::max(tMin, t0);
    tMax = std::min(tMax, t1);
    if (tMin > tMax) return false;
  }
  return true;
}

// The index k of the first boundary k x period beyond `from` in the direction of `delta`.
double FirstBoundary(double from, double delta, double period) {
  return delta > 0.0 ? std::floor(from / period) + 1.0 : std::ceil(from / period) - 1.0;
}

}  // namespace

uint32_t CQuadTree::NextWalkStamp() const {
  if (++walkStamp_ == 0) {
    for (uint32_t i = 0; i < nodeCount_; ++i) nodes_[i].walkStamp = 0;
    walkStamp_ = 1;
  }
  return walkStamp_;
}

void CQuadTree::ReportRingOnce(const Walk& walk, Node& node) const {
  if (node.walkStamp == walk.stamp) return;
  node.walkStamp = walk.stamp;
  RingLink* head = &node.objects;
  for (RingLink* link = head->Prev(); link != head;) {
    RingLink* older = link->Prev();
    walk.callback(ObjectOf(link), walk.userData);
    link = older;
  }
}

void CQuadTree::WalkEveryNode(const Walk& walk) const {
  for (uint32_t i = 0; i < nodeCount_; ++i) {
    if (nodes_[i].objects.IsLinked()) ReportRingOnce(walk, nodes_[i]);
  }
  lastVisited_ = nodeCount_;
}

void CQuadTree::VisitSegment(const Walk& walk, const Cell& cell, double ax, double az, double dx,
                             double dz) const {
  ++lastVisited_;
  Node& node = nodes_[cell.node];
  if (node.occupied == 0) return;
  ReportRingOnce(walk, node);
  if (cell.level + 1 >= levels_) return;
  for (int32_t c = 0; c < 4; ++c) {
    const Cell child = ChildCell(cell, c);
    if (nodes_[child.node].occupied == 0) continue;
    if (SegmentTouchesSquare(ax, az, dx, dz, child.centreX, child.centreZ, child.halfSide + walk.pad)) {
      VisitSegment(walk, child, ax, az, dx, dz);
    }
  }
}

void CQuadTree::WalkPiece(const Walk& walk, double ax, double az, double bx, double bz) const {
  VisitSegment(walk, RootCell(), ax, az, bx - ax, bz - az);
}

void CQuadTree::WalkPoint(const Walk& walk, double x, double z) const {
  const double ox = std::floor(x / walk.period) * walk.period;
  const double oz = std::floor(z / walk.period) * walk.period;
  WalkPiece(walk, x - ox, z - oz, x - ox, z - oz);
}

void CQuadTree::WalkSegment(const Vec3& start, const Vec3& end, QuadTreeCallback callback,
                            void* userData) const {
  lastVisited_ = 0;
  if (!nodes_ || callback == nullptr) return;

  // Clip to the world box, so the walk's work is bounded whatever the end.
  const double limit[3] = {kWorldHalfX, kWorldHalfY, kWorldHalfZ};
  double s[3] = {start.x, start.y, start.z};
  double e[3] = {end.x, end.y, end.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(s[axis])) return;
    if (std::isnan(e[axis])) {
      e[axis] = s[axis];
    } else if (std::isinf(e[axis])) {
      e[axis] = e[axis] > 0.0 ? limit[axis] : -limit[axis];
    }
  }
  // Each clip parameter is kept both from the start (t) and from the end (u = 1 - t, computed
  // directly), and a clipped point is measured from the nearer endpoint: one endpoint may be so far
  // away that t rounds to 0 or 1.
  double tEnter = 0.0;
  double uEnter = 1.0;
  double tLeave = 1.0;
  double uLeave = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = e[axis] - s[axis];
    if (d == 0.0) {
      if (s[axis] < -limit[axis] || s[axis] > limit[axis]) return;
      continue;
    }
    double lo = -limit[axis];
    double hi = limit[axis];
    if (d < 0.0) std::swap(lo, hi);
    const double t0 = (lo - s[axis]) / d;
    const double t1 = (hi - s[axis]) / d;
    if (t0 > tEnter) {
      tEnter = t0;
      uEnter = (e[axis] - lo) / d;
    }
    if (t1 < tLeave) {
      tLeave = t1;
      uLeave = (e[axis] - hi) / d;
    }
    if (tEnter > tLeave) return;
  }
  auto clipped = [&](int axis, double t, double u) {
    const double d = e[axis] - s[axis];
    const double v = t <= 0.5 ? s[axis] + t * d : e[axis] - u * d;
    return std::clamp(v, -limit[axis], limit[axis]);
  };
  const double ax = clipped(0, tEnter, uEnter);
  const double az = clipped(2, tEnter, uEnter);
  const double bx = clipped(0, tLeave, uLeave);
  const double bz = clipped(2, tLeave, uLeave);

  if (nodes_[0].occupied == 0) {
    lastVisited_ = 1;
    return;
  }
  Walk walk;
  walk.callback = callback;
  walk.userData = userData;
  walk.stamp = NextWalkStamp();
  walk.period = 2.0 * static_cast<double>(halfSize_);
  walk.pad = walk.period * kSlabPadFraction;
  const double period = walk.period;

  const double crossings = std::fabs(std::floor(bx / period) - std::floor(ax / period)) +
                           std::fabs(std::floor(bz / period) - std::floor(az / period));
  if (crossings > kMaxBoundaryCrossings) {
    WalkEveryNode(walk);
    return;
  }

  WalkPoint(walk, ax, az);
  if (ax == bx && az == bz) return;
  WalkPoint(walk, bx, bz);
  const double dx = bx - ax;
  const double dz = bz - az;
  double kx = dx != 0.0 ? FirstBoundary(ax, dx, period) : 0.0;
  double kz = dz != 0.0 ? FirstBoundary(az, dz, period) : 0.0;
  const double stepX = dx > 0.0 ? 1.0 : -1.0;
  const double stepZ = dz > 0.0 ? 1.0 : -1.0;
  double tPrev = 0.0;
  for (;;) {
    const double tx = dx != 0.0 ? (kx * period - ax) / dx : 2.0;
    const double tz = dz != 0.0 ? (kz * period - az) / dz : 2.0;
    const double tNext = std::min({tx, tz, 1.0});
    if (tNext > tPrev) {
      // The piece lies in one period square; its midpoint says which.
      const double mid = 0.5 * (tPrev + tNext);
      const double ox = std::floor((ax + mid * dx) / period) * period;
      const double oz = std::floor((az + mid * dz) / period) * period;
      WalkPiece(walk, ax + tPrev * dx - ox, az + tPrev * dz - oz, ax + tNext * dx - ox, az + tNext * dz - oz);
    }
    if (tNext >= 1.0) break;
    WalkPoint(walk, tx == tNext ? kx * period : ax + tNext * dx, tz == tNext ? kz * period : az + tNext * dz);
    if (tx == tNext) kx += stepX;
    if (tz == tNext) kz += stepZ;
    tPrev = std::max(tPrev, tNext);
  }
}

}  // namespace qv
