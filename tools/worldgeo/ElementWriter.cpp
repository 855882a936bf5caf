/*
 * Turns convex polygons into one element record and then into stream bytes. BuildElement gives
 * each polygon its own run of vertices, appends one normal per polygon to the caller's table,
 * takes the bounding box and runs Builder over the polygon indices. Builder files indices, not
 * pieces, so a straddling polygon can be named by several nodes but is stored once.
 * WriteElementStream reads only the record, so a caller may change it between the two calls; the
 * normals themselves are not in its output and must be written separately.
 */
#include "tools/worldgeo/ElementWriter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qv::tools {
namespace {

constexpr float kCoplanarEpsilon = 1e-3f;
// A node's link holds these two flags and, below them, the distance in nodes to its front child,
// so that distance must stay under 2^29.
constexpr uint32_t kNoFront = 1u << 29;
constexpr uint32_t kNoBack = 1u << 30;

Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalise(const Vec3& v) {
  const float length = std::sqrt(Dot(v, v));
  return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{};
}

struct Builder {
  ElementRecord& record;
  std::vector<Vec3>& normals;
  BspSplitChoice choice;

  // Which side of `splitter`'s plane a polygon lies on: bit 0 in front, bit 1 behind.
  int Sides(const ElementRecord::Polygon& splitter, const ElementRecord::Polygon& polygon) const {
    const Vec3 n = normals[splitter.normal];
    int sides = 0;
    for (uint32_t v : polygon.vertices) {
      const float distance = Dot(n, record.vertices[v]) - splitter.planeDistance;
      if (distance > kCoplanarEpsilon) sides |= 1;
      if (distance < -kCoplanarEpsilon) sides |= 2;
    }
    return sides;
  }

  // Of up to kBalancedCandidates polygons spread over the set, the one whose plane cuts fewest
  // others and divides the rest most evenly.
  size_t PickSplitter(const std::vector<uint32_t>& set) const {
    constexpr size_t kBalancedCandidates = 12;
    const size_t step = std::max<size_t>(1, set.size() / kBalancedCandidates);
    size_t best = 0;
    long bestScore = -1;
    for (size_t c = 0; c < set.size(); c += step) {
      const ElementRecord::Polygon& candidate = record.polygons[set[c]];
      long front = 0, back = 0, cut = 0;
      for (size_t k = 0; k < set.size(); ++k) {
        if (k == c) continue;
        const int sides = Sides(candidate, record.polygons[set[k]]);
        front += sides == 1;
        back += sides == 2;
        cut += sides == 3;
      }
      // A cut weighs as much as an imbalance of four, because a cut polygon goes into both
      // subtrees: 2 cut, 5 in front and 3 behind score 4 * 2 + 2 = 10. Coplanar polygons count
      // nowhere, and a tie keeps the earlier candidate.
      const long score = 4 * cut + std::labs(front - back);
      if (bestScore < 0 || score < bestScore) {
        bestScore = score;
        best = c;
      }
    }
    return best;
  }

  // Appends the subtree of `set` in pre-order (node, back, front).
  void Build(std::vector<uint32_t> set) {
    // Ends the recursion: each child set lacks set[0], so it is smaller than its parent even when
    // all the other polygons go to one side.
    if (set.empty()) return;
    if (choice == BspSplitChoice::kBalanced) std::swap(set[0], set[PickSplitter(set)]);
    const ElementRecord::Polygon& splitter = record.polygons[set[0]];
    const Vec3 n = normals[splitter.normal];
    std::vector<uint32_t> front;
    std::vector<uint32_t> back;
    for (size_t k = 1; k < set.size(); ++k) {
      const ElementRecord::Polygon& polygon = record.polygons[set[k]];
      bool anyFront = false;
      bool anyBack = false;
      for (uint32_t v : polygon.vertices) {
        const float distance = Dot(n, record.vertices[v]) - splitter.planeDistance;
        anyFront |= distance > kCoplanarEpsilon;
        anyBack |= distance < -kCoplanarEpsilon;
      }
      if (!anyFront && !anyBack) {
        (Dot(normals[polygon.normal], n) > 0 ? front : back).push_back(set[k]);
      } else {
        if (anyFront) front.push_back(set[k]);
        if (anyBack) back.push_back(set[k]);
      }
    }
    const size_t self = record.nodes.size();
    record.nodes.push_back(ElementRecord::Node{set[0], 0});
    Build(back);
    // Read after the back subtree is complete: with self 0 and three back nodes at 1 to 3, the
    // front child starts at 4 and the link is 4. A back child needs no offset, as it sits at self
    // + 1.
    const size_t frontAt = record.nodes.size();
    Build(front);
    uint32_t link = 0;
    if (back.empty()) link |= kNoBack;
    if (front.empty()) {
      link |= kNoFront;
    } else {
      link |= static_cast<uint32_t>(frontAt - self);
    }
    // Indexed again rather than kept as a reference, because the recursive calls grow the vector
    // and can move its storage.
    record.nodes[self].link = link;
  }
};

// Copies the value's bytes as the host holds them, so T must be trivially copyable and its width
// is the field's width in the stream; hence the casts at the calls.
template <typename T>
void Put(std::vector<uint8_t>& out, const T& value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

void PutVec3(std::vector<uint8_t>& out, const Vec3& v) {
  Put(out, v.x);
  Put(out, v.y);
  Put(out, v.z);
}

}  // namespace

ElementRecord BuildElement(const std::vector<ElementPolygonDesc>& polygons, std::vector<Vec3>& normals,
                           uint32_t flags, BspSplitChoice choice) {
  ElementRecord record;
  record.flags = flags;
  Vec3 lo{FLT_MAX, FLT_MAX, FLT_MAX};
  Vec3 hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const ElementPolygonDesc& desc : polygons) {
    ElementRecord::Polygon polygon;
    polygon.id = desc.id;
    polygon.surface = desc.surface;
    // at() throws std::out_of_range for a polygon with fewer than three vertices. The plane comes
    // from the first three alone, read in the caller's order before the reversal below.
    const Vec3& v0 = desc.vertices.at(0);
    const Vec3 normal = Normalise(Cross(Sub(desc.vertices.at(1), v0), Sub(desc.vertices.at(2), v0)));
    polygon.normal = static_cast<uint32_t>(normals.size());
    normals.push_back(normal);
    polygon.planeDistance = Dot(normal, v0);
    // Stored clockwise seen from the front, so that each edge crossed with the normal points in.
    for (auto it = desc.vertices.rbegin(); it != desc.vertices.rend(); ++it) {
      polygon.vertices.push_back(static_cast<uint32_t>(record.vertices.size()));
      record.vertices.push_back(*it);
      lo = Vec3{std::min(lo.x, it->x), std::min(lo.y, it->y), std::min(lo.z, it->z)};
      hi = Vec3{std::max(hi.x, it->x), std::max(hi.y, it->y), std::max(hi.z, it->z)};
    }
    record.polygons.push_back(std::move(polygon));
  }
  // Without polygons lo and hi still hold their starting extremes, so the box keeps its default.
  if (!polygons.empty()) {
    record.halfExtents = Vec3{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
    record.boxCenter = Vec3{(hi.x + lo.x) * 0.5f, (hi.y + lo.y) * 0.5f, (hi.z + lo.z) * 0.5f};
  }
  std::vector<uint32_t> all(record.polygons.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  Builder{record, normals, choice}.Build(all);
  return record;
}

std::vector<uint8_t> WriteElementStream(const ElementRecord& element) {
  std::vector<uint8_t> out;
  uint32_t indexCount = 0;
  for (const auto& polygon : element.polygons) indexCount += static_cast<uint32_t>(polygon.vertices.size());
  Put(out, element.flags);
  Put(out, static_cast<uint32_t>(element.vertices.size()));
  Put(out, static_cast<uint32_t>(element.polygons.size()));
  Put(out, indexCount);
  Put(out, static_cast<uint32_t>(element.nodes.size()));
  Put(out, static_cast<uint16_t>(element.name.size()));
  out.insert(out.end(), element.name.begin(), element.name.end());
  if (!element.name.empty()) {
    Put(out, element.nameValue);
    Put(out, element.nameDistance);
  }
  PutVec3(out, element.halfExtents);
  PutVec3(out, element.boxCenter);
  // The vertex counts come before all the records and take one byte each, so a polygon can have at
  // most 255 vertices.
  for (const auto& polygon : element.polygons) Put(out, static_cast<uint8_t>(polygon.vertices.size()));
  for (const auto& polygon : element.polygons) {
    // The fixed part takes twelve bytes: surface, a zero byte, id, normal index and plane
    // distance. A quad adds four indices and takes 28.
    Put(out, polygon.surface);
    Put(out, uint8_t{0});
    Put(out, polygon.id);
    Put(out, polygon.normal);
    Put(out, polygon.planeDistance);
    for (uint32_t v : polygon.vertices) Put(out, v);
  }
  for (const auto& node : element.nodes) {
    Put(out, node.polygon);
    Put(out, node.link);
  }
  for (const Vec3& v : element.vertices) PutVec3(out, v);
  return out;
}

std::vector<ElementPolygonDesc> BoxPolygons(const Vec3& lo, const Vec3& hi, uint16_t firstId) {
  // The bits of i choose hi over lo on x, y and z: corner 5 (bits 1 and 4) is hi.x, lo.y, hi.z.
  // The faces run -x, +x, -y, +y, -z, +z, so callers can pick one by index.
  const auto corner = [&](int i) {
    return Vec3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
  };
  // Counter-clockwise seen from outside.
  const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  std::vector<ElementPolygonDesc> out;
  for (int f = 0; f < 6; ++f) {
    ElementPolygonDesc polygon;
    for (int k = 0; k < 4; ++k) polygon.vertices.push_back(corner(faces[f][k]));
    polygon.id = static_cast<uint16_t>(firstId + f);
    out.push_back(std::move(polygon));
  }
  return out;
}

}  // namespace qv::tools
