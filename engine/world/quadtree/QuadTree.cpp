/*
 * Stores the periodic tree as one flat node array and files objects in its rings. Insert picks a
 * cell from the wrapped bounds, links the object there and notes the index in treeCell, which lets
 * Remove find the node without a search. The occupied counts up to the root change only when a
 * ring gains its first object or loses its last. Build must succeed before Insert files anything,
 * and an object whose bounds change must be inserted again, as its cell is chosen only there.
 */
#include "engine/world/quadtree/QuadTree.h"

#include <cmath>
#include <new>

#include "engine/world/quadtree/QuadTreeCells.h"

namespace qv {

// Valid only for an object's link, never for a node's ring head, which has no object around it.
CEngineObject* CQuadTree::ObjectOf(RingLink* link) {
  return static_cast<CEngineObject*>(static_cast<ListNode<QuadTreeTag>*>(link));
}

// Leaves objects untouched, so a filled tree goes through Free, which empties the rings first.
void CQuadTree::Clear() {
  halfSize_ = 0.0f;
  levels_ = 0;
  nodeCount_ = 0;
  nodes_.reset();
  sphereSlack_ = 0.0;
}

bool CQuadTree::Build(float halfSize, int32_t levels) {
  Free();
  if (levels < 1) levels = 1;
  // A zero, negative or non-finite half size has no period to wrap into.
  if (levels > kMaxLevels || !(halfSize > 0.0f) || !std::isfinite(halfSize)) return false;

  // Sums 1 + 4 + 16 and so on: 3 levels give 21 nodes, and 8 give 21845, still below kNoCell.
  uint32_t count = 0;
  for (int32_t level = 0, inLevel = 1; level < levels; ++level, inLevel *= 4)
    count += static_cast<uint32_t>(inLevel);
  nodes_.reset(new (std::nothrow) Node[count]);
  if (!nodes_) return false;
  halfSize_ = halfSize;
  levels_ = levels;
  nodeCount_ = count;

  uint32_t first = 0;
  uint32_t inLevel = 1;
  for (int32_t level = 0; level + 1 < levels; ++level) {
    for (uint32_t node = first; node < first + inLevel; ++node) {
      // With first = 1 and inLevel = 4, node 2 has children 9 to 12, at parent distances 7 to 10.
      // ChildCell must use the same layout.
      const uint32_t firstChild = first + inLevel + 4 * (node - first);
      for (uint32_t c = 0; c < 4; ++c)
        nodes_[firstChild + c].parentDistance = static_cast<uint16_t>(firstChild + c - node);
    }
    first += inLevel;
    inLevel *= 4;
  }
  return true;
}

void CQuadTree::Free() {
  for (uint32_t i = 0; i < nodeCount_; ++i) {
    RingLink& ring = nodes_[i].objects;
    while (ring.IsLinked()) {
      CEngineObject* object = ObjectOf(ring.Next());
      object->ListNode<QuadTreeTag>::Unlink();
      object->treeCell = kNoCell;
    }
  }
  Clear();
}

float CQuadTree::Wrap(float v) const {
  const float period = 2.0f * halfSize_;
  float r = static_cast<float>(WrapPeriod(v, period));
  // A double just below the period can round up to it as a float.
  if (r >= period) r = std::nextafter(period, 0.0f);
  return r;
}

CQuadTree::Cell CQuadTree::RootCell() const {
  Cell cell;
  cell.halfSide = halfSize_;
  cell.centreX = halfSize_;
  cell.centreZ = halfSize_;
  return cell;
}

CQuadTree::Cell CQuadTree::ChildCell(const Cell& parent, int32_t child) const {
  Cell cell;
  cell.level = parent.level + 1;
  cell.firstOfLevel = parent.firstOfLevel + parent.nodesInLevel;
  cell.nodesInLevel = parent.nodesInLevel * 4;
  cell.node = cell.firstOfLevel + 4 * (parent.node - parent.firstOfLevel) + static_cast<uint32_t>(child);
  cell.halfSide = parent.halfSide * 0.5;
  // With half size 100, child 2 of the root is centred at x 150, z 50.
  cell.centreX = parent.centreX + ((child & 2) != 0 ? cell.halfSide : -cell.halfSide);
  cell.centreZ = parent.centreZ + ((child & 1) != 0 ? cell.halfSide : -cell.halfSide);
  return cell;
}

uint32_t CQuadTree::ChooseNode(const CEngineObject& object) const {
  const double period = 2.0 * static_cast<double>(halfSize_);
  const Aabb& b = object.GetBounds();
  const double minX = WrapPeriod(b.min.x, period);
  const double minZ = WrapPeriod(b.min.z, period);
  // Adding the width, not wrapping the maximum, exposes a crossing: with period 200, a box from
  // 190 to 210 ends at 210 and stays in the root.
  const double maxX = minX + (static_cast<double>(b.max.x) - b.min.x);
  const double maxZ = minZ + (static_cast<double>(b.max.z) - b.min.z);
  // Across the period boundary (or not a number at all): only the root holds all its images.
  if (!(maxX < period && maxZ < period)) return 0;

  Cell cell = RootCell();
  while (cell.level + 1 < levels_) {
    // -1: the box straddles this split line and stays in the current cell.
    const int32_t xSide = maxX < cell.centreX ? 0 : (minX >= cell.centreX ? 2 : -1);
    const int32_t zSide = maxZ < cell.centreZ ? 0 : (minZ >= cell.centreZ ? 1 : -1);
    if (xSide < 0 || zSide < 0) break;
    // With half size 100 and 3 levels, a box at x 10 to 20, z 110 to 120 takes child 1 (node 2),
    // then child 0 (node 9).
    const int32_t child = xSide | zSide;
    cell = ChildCell(cell, child);
  }
  return cell.node;
}

void CQuadTree::AddOccupied(uint32_t node, int32_t delta) {
  for (;;) {
    Node& n = nodes_[node];
    n.occupied = static_cast<uint16_t>(n.occupied + delta);
    // The root's parentDistance is 0, so the walk must stop here or it would never end.
    if (node == 0) break;
    node -= n.parentDistance;
  }
}

void CQuadTree::Insert(CEngineObject* object) {
  Remove(object);
  if (object == nullptr || !nodes_) return;
  const uint32_t node = ChooseNode(*object);
  RingLink& ring = nodes_[node].objects;
  // Read before linking, which makes the ring non-empty.
  const bool wasEmpty = !ring.IsLinked();
  object->ListNode<QuadTreeTag>::LinkBefore(ring);
  object->treeCell = static_cast<uint16_t>(node);
  if (wasEmpty) AddOccupied(node, +1);

  // How far the bounding sphere pokes out of the box on x or z.
  const Aabb& b = object->GetBounds();
  const Vec3& p = object->GetPosition();
  const double r = object->GetBoundingRadius();
  // A sphere of radius 5 at x 0 with a box from -3 to 3 pokes out by 2.
  const double slack = std::fmax(std::fmax(b.min.x - (p.x - r), (p.x + r) - b.max.x),
                                 std::fmax(b.min.z - (p.z - r), (p.z + r) - b.max.z));
  if (slack > sphereSlack_) sphereSlack_ = slack;
}

void CQuadTree::Remove(CEngineObject* object) {
  if (object == nullptr || !object->ListNode<QuadTreeTag>::IsLinked()) return;
  const uint32_t node = object->treeCell;
  object->ListNode<QuadTreeTag>::Unlink();
  object->treeCell = kNoCell;
  if (node >= nodeCount_) return;
  // An empty ring after unlinking means this was its last object.
  if (!nodes_[node].objects.IsLinked()) AddOccupied(node, -1);
  // Only the maximum is kept, so it cannot shrink until no object remains.
  if (nodes_[0].occupied == 0) sphereSlack_ = 0.0;
}

int32_t CQuadTree::FindNodeOf(const CEngineObject* object) const {
  if (object == nullptr || !object->ListNode<QuadTreeTag>::IsLinked() || object->treeCell >= nodeCount_)
    return -1;
  return object->treeCell;
}

// Counts non-empty rings, not objects: two objects sharing a leaf cell give 1.
uint16_t CQuadTree::GetOccupiedCount(uint32_t node) const {
  return node < nodeCount_ ? nodes_[node].occupied : 0;
}

}  // namespace qv
