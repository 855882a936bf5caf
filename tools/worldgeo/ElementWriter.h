// Collision-element writer: turns convex polygons into the element stream the engine's
// CollisionElement::Read takes (flags, counts, optional name, box, vertex counts, polygon
// records, BSP nodes, vertices; little-endian), with a simple BSP builder.
//
// Polygons are given with their vertices counter-clockwise seen from the front; the normal is
// normalise((v1 - v0) x (v2 - v0)). The writer stores the vertices in the engine's order (each
// edge crossed with the normal points into the polygon) and appends the normals to the caller's
// normal table, which the element indexes.
//
// The builder takes the first polygon's plane as the split (or, balanced, the plane of a sampled
// polygon that cuts fewest others and splits the rest most evenly), puts every other polygon in
// front, behind, or (straddling) on both sides; coplanar polygons go in front when they face the
// same way, else behind. Nodes are laid out node, back subtree, front subtree.
//
// Threads: one writer belongs to one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math/Vec.h"

namespace qv::tools {

struct ElementPolygonDesc {
  std::vector<Vec3> vertices;  // convex, counter-clockwise seen from the front
  uint16_t id = 0;
  uint8_t surface = 0;
};

// The element as the stream holds it (indices into the arrays, the normal table outside).
struct ElementRecord {
  struct Polygon {
    uint8_t surface = 0;
    uint16_t id = 0;
    uint32_t normal = 0;
    float planeDistance = 0;
    std::vector<uint32_t> vertices;
  };
  struct Node {
    uint32_t polygon = 0;
    uint32_t link = 0;
  };
  uint32_t flags = 0;
  std::string name;
  uint32_t nameValue = 0;
  float nameDistance = 0;
  Vec3 halfExtents;
  Vec3 boxCenter;
  std::vector<Polygon> polygons;
  std::vector<Node> nodes;
  std::vector<Vec3> vertices;
};

enum class BspSplitChoice {
  kFirst,     // the first polygon of each set: tests can predict the tree
  kBalanced,  // shallower trees with fewer cut polygons, as content wants
};

// Builds the record and its BSP; the normals are appended to `normals`. The box is the vertices'
// bounding box.
ElementRecord BuildElement(const std::vector<ElementPolygonDesc>& polygons, std::vector<Vec3>& normals,
                           uint32_t flags = 0, BspSplitChoice choice = BspSplitChoice::kFirst);

// The stream bytes of a record (written as given: tests may break any field first).
std::vector<uint8_t> WriteElementStream(const ElementRecord& element);

// A closed axis-aligned box of six quads facing outwards.
std::vector<ElementPolygonDesc> BoxPolygons(const Vec3& min, const Vec3& max, uint16_t firstId = 0);

}  // namespace qv::tools
