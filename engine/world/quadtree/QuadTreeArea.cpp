// Box and sphere queries: the wrapped query area is cut into at most four pieces within the
// period square, and the tree is visited from the root towards the cells the pieces reach.
#include <cmath>

#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/quadtree/QuadTreeCells.h"

namespace qv {
namespace {

// How much wider than its sphere-and-box slack a sphere query searches, so that touching (which
// the sphere test accepts) never fails the strict cell comparisons.
constexpr double kSphereSearchPad = 0.01;

struct AxisRanges {
  double min[2];
  double max[2];
  int count = 0;
};

// The wrapped range [min, max] on one axis: one range, two when it crosses the period boundary, or
// the whole period when it is at least a period wide (or not finite).
AxisRanges WrapRange(double min, double max, double period) {
  AxisRanges r;
  const double width = max - min;
  if (!(width < period) || !std::isfinite(min)) {
    r.min[0] = 0.0;
    r.max[0] = period;
    r.count = 1;
    return r;
  }
  const double wrappedMin = WrapPeriod(min, period);
  const double wrappedMax = wrappedMin + width;
  if (wrappedMax > period) {
    r.min[0] = wrappedMin;
    r.max[0] = period;
    r.min[1] = 0.0;
    r.max[1] = wrappedMax - period;
    r.count = 2;
  } else {
    r.min[0] = wrappedMin;
    r.max[0] = wrappedMax;
    r.count = 1;
  }
  return r;
}

}  // namespace

void CQuadTree::QueryBox(const Vec3& min, const Vec3& max, QuadTreeCallback callback, void* userData) const {
  ObjectTest test;
  test.min = min;
  test.max = max;
  test.callback = callback;
  test.userData = userData;
  RunAreaQuery(min.x, min.z, max.x, max.z, test);
}

void CQuadTree::QuerySphere(const Vec3& centre, float radius, QuadTreeCallback callback,
                            void* userData) const {
  ObjectTest test;
  test.sphere = true;
  test.centre = centre;
  test.radius = radius;
  test.callback = callback;
  test.userData = userData;
  // An object's sphere may reach past its box (a flat box, or a kind that placed its box off its
  // position); the search area grows by the most any object in the tree does.
  const double reach = static_cast<double>(radius) + sphereSlack_ + kSphereSearchPad;
  RunAreaQuery(centre.x - reach, centre.z - reach, centre.x + reach, centre.z + reach, test);
}

void CQuadTree::RunAreaQuery(double minX, double minZ, double maxX, double maxZ,
                             const ObjectTest& test) const {
  lastVisited_ = 0;
  if (!nodes_ || test.callback == nullptr) return;
  const double period = 2.0 * static_cast<double>(halfSize_);
  const AxisRanges xs = WrapRange(minX, maxX, period);
  const AxisRanges zs = WrapRange(minZ, maxZ, period);
  Piece pieces[4];
  uint32_t mask = 0;
  int count = 0;
  for (int i = 0; i < xs.count; ++i) {
    for (int j = 0; j < zs.count; ++j) {
      pieces[count] = Piece{xs.min[i], zs.min[j], xs.max[i], zs.max[j]};
      mask |= 1u << count;
      ++count;
    }
  }
  VisitArea(RootCell(), pieces, mask, test);
}

void CQuadTree::VisitArea(const Cell& cell, const Piece* pieces, uint32_t pieceMask,
                          const ObjectTest& test) const {
  ++lastVisited_;
  Node& node = nodes_[cell.node];
  if (node.occupied == 0) return;

  // Newest first; the link before is read first, so the callback may move the object it is given.
  RingLink* head = &node.objects;
  for (RingLink* link = head->Prev(); link != head;) {
    RingLink* older = link->Prev();
    CEngineObject* object = ObjectOf(link);
    if (test.Matches(*object)) test.callback(object, test.userData);
    link = older;
  }

  if (cell.level + 1 >= levels_) return;
  // Each child learns which pieces reach it, so a piece far off on one side does not drag the
  // search into the other side's grandchildren.
  uint32_t childMask[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    if ((pieceMask & (1u << i)) == 0) continue;
    const Piece& p = pieces[i];
    const bool lowX = cell.centreX > p.minX;
    const bool highX = cell.centreX < p.maxX;
    const bool lowZ = cell.centreZ > p.minZ;
    const bool highZ = cell.centreZ < p.maxZ;
    if (lowX && lowZ) childMask[0] |= 1u << i;
    if (lowX && highZ) childMask[1] |= 1u << i;
    if (highX && lowZ) childMask[2] |= 1u << i;
    if (highX && highZ) childMask[3] |= 1u << i;
  }
  for (int32_t c = 0; c < 4; ++c) {
    if (childMask[c] == 0) continue;
    const Cell child = ChildCell(cell, c);
    if (nodes_[child.node].occupied != 0) VisitArea(child, pieces, childMask[c], test);
  }
}

}  // namespace qv
