// The quadtree: each side's spatial index of its engine objects over the horizontal axes x and z
// (y is ignored). It is periodic: coordinates wrap into [0, 2 x half size) before a cell is chosen,
// so a world of any extent folds onto the tree's square and the final test of each candidate is
// made in unwrapped world coordinates. An object sits in the deepest cell that wholly contains its
// wrapped box; one that straddles a split line, or the period boundary, stays higher up.
//
// Objects enter and leave through their tree link (CEngineObject's ListNode<QuadTreeTag>) and the
// tree keeps their `treeCell`; their bounds, position and bounding radius are read, never written.
// Nodes are stored level by level (root 0, a node's four children consecutive, in the order
// (-x,-z), (-x,+z), (+x,-z), (+x,+z)); each keeps the number of non-empty rings in its subtree, so
// searches skip empty subtrees. Nothing allocates after Build.
//
// Callbacks run during a search: one may remove or re-insert the object it is given, but must not
// remove other objects of the tree.
//
// Threads: main thread only; a side's tree is used only by that side's code. Every function below
// is for that thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/math/Math.h"
#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

class CEngineObject;

using QuadTreeCallback = void (*)(CEngineObject* object, void* userData);

class CQuadTree {
 public:
  // The deepest tree whose node indices fit the 16-bit cell and parent-distance fields.
  static constexpr int32_t kMaxLevels = 8;
  static constexpr uint16_t kNoCell = 0xFFFF;
  // A segment walk never leaves this box: the segment is clipped to it first.
  static constexpr float kWorldHalfX = 500000.0f;
  static constexpr float kWorldHalfY = 300000.0f;
  static constexpr float kWorldHalfZ = 500000.0f;

  CQuadTree() = default;
  ~CQuadTree() { Free(); }
  CQuadTree(const CQuadTree&) = delete;
  CQuadTree& operator=(const CQuadTree&) = delete;

  // Half size 0, no levels, no nodes.
  void Clear();
  // Levels below 1 become 1. False (and no nodes) when the nodes cannot be allocated, when levels
  // exceed kMaxLevels, or when the half size is not a positive finite number.
  bool Build(float halfSize, int32_t levels);
  // Every object leaves (its tree link becomes self-linked); then as Clear.
  void Free();
  void Destroy() { Free(); }

  // Re-inserts: leaves its cell first. Nothing when the tree is not built.
  void Insert(CEngineObject* object);
  void Remove(CEngineObject* object);

  // Every object whose bounds overlap the box strictly on all three axes.
  void QueryBox(const Vec3& min, const Vec3& max, QuadTreeCallback callback, void* userData) const;
  // Every object whose bounding sphere touches the query sphere.
  void QuerySphere(const Vec3& centre, float radius, QuadTreeCallback callback, void* userData) const;
  // Every object of every cell the segment's path crosses in the x-z plane (no object test), each
  // object at most once per walk (unless a callback moves one into a cell not yet reported). The
  // segment is first clipped to the world box (a non-finite end
  // coordinate is taken as the box's face in its direction, or as the start's for NaN), so any end
  // terminates; a segment that misses the box, or starts at a non-finite point, reports nothing.
  void WalkSegment(const Vec3& start, const Vec3& end, QuadTreeCallback callback, void* userData) const;

  float GetHalfSize() const { return halfSize_; }
  int32_t GetLevels() const { return levels_; }
  uint32_t GetNodeCount() const { return nodeCount_; }
  // Wraps one coordinate into [0, 2 x half size).
  float Wrap(float v) const;
  // Test view: the node an object sits in, or -1.
  int32_t FindNodeOf(const CEngineObject* object) const;
  uint16_t GetOccupiedCount(uint32_t node) const;
  // Test view: how many nodes the last query or walk entered (the root counts once when empty).
  uint32_t GetLastVisitedNodeCount() const { return lastVisited_; }

 private:
  struct Node {
    RingLink objects;
    uint16_t occupied = 0;
    uint16_t parentDistance = 0;
    uint32_t walkStamp = 0;  // the walk that last reported this ring
  };
  struct Cell;
  struct Piece;
  struct ObjectTest;
  struct Walk;

  static CEngineObject* ObjectOf(RingLink* link);
  Cell RootCell() const;
  Cell ChildCell(const Cell& parent, int32_t child) const;
  uint32_t ChooseNode(const CEngineObject& object) const;
  void AddOccupied(uint32_t node, int32_t delta);

  void RunAreaQuery(double minX, double minZ, double maxX, double maxZ, const ObjectTest& test) const;
  void VisitArea(const Cell& cell, const Piece* pieces, uint32_t pieceMask, const ObjectTest& test) const;
  void WalkPiece(const Walk& walk, double ax, double az, double bx, double bz) const;
  void WalkPoint(const Walk& walk, double x, double z) const;
  void VisitSegment(const Walk& walk, const Cell& cell, double ax, double az, double dx, double dz) const;
  void ReportRingOnce(const Walk& walk, Node& node) const;
  void WalkEveryNode(const Walk& walk) const;
  uint32_t NextWalkStamp() const;

  float halfSize_ = 0.0f;
  int32_t levels_ = 0;
  uint32_t nodeCount_ = 0;
  std::unique_ptr<Node[]> nodes_;
  // How far any inserted object's bounding sphere reaches beyond its box on x or z (only grows
  // until the tree empties): sphere queries widen their search by it.
  double sphereSlack_ = 0.0;
  mutable uint32_t walkStamp_ = 0;
  mutable uint32_t lastVisited_ = 0;
};

}  // namespace qv
