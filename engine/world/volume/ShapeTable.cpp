/*
 * Builds box shapes at run time and resolves shape ids, both for these and for shapes in published
 * databases. Run-time shapes sit in a list ascending by id, which Remove and Find search by
 * bisection; ids from kFirstDatabaseId up go through the database slots instead. AddBox, Remove
 * and Clear change the list under the mutex.
 */
#include <algorithm>
#include <array>

#include "engine/world/volume/RunTimeIds.h"
#include "engine/world/volume/VolumeTables.h"

namespace qv {

// The base's pointers refer to these arrays inside the same allocation, so a shape must stay at
// its address: the table moves the unique_ptr, not the shape.
struct ShapeTable::OwnedShape : ConvexShape {
  std::array<Plane, 6> planeStore;
  std::array<uint32_t, 6> countStore;
  std::array<Vec3, 36> vertexStore;
};

ShapeTable& ShapeTable::Get() {
  static ShapeTable table;
  return table;
}

uint32_t ShapeTable::AddBox(const Vec3& a, const Vec3& b) {
  auto shape = std::make_unique<OwnedShape>();
  // The two corners may be any opposite pair, since each axis is ordered by itself: (2, 0, 5) and
  // (0, 3, 1) give lo (0, 0, 1) and hi (2, 3, 5).
  const Vec3 lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  const Vec3 hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  shape->boundsMin = lo;
  shape->boundsMax = hi;
  shape->centre = 0.5f * (lo + hi);
  // Normals point into the box, so a point is inside where its dot product with each normal is at
  // least the plane's distance. With lo.x 1 and hi.x 4, x = 2 passes as 2 >= 1 and -2 >= -4.
  shape->planeStore = {Plane{{1, 0, 0}, lo.x},  Plane{{0, 1, 0}, lo.y},  Plane{{0, 0, 1}, lo.z},
                       Plane{{-1, 0, 0}, -hi.x}, Plane{{0, -1, 0}, -hi.y}, Plane{{0, 0, -1}, -hi.z}};
  // Each face's four corners in order around it, then its two triangles.
  const std::array<std::array<Vec3, 4>, 6> corners = {{
      {{{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}}},
      {{{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}}},
      {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}},
      {{{hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}},
      {{{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}},
      {{{lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}},
  }};
  for (size_t face = 0; face < 6; ++face) {
    const auto& c = corners[face];
    const std::array<Vec3, 6> triangles = {c[0], c[1], c[2], c[0], c[2], c[3]};
    // Faces lie one after another, six vertices each: face 2 fills vertices 12 to 17.
    std::copy(triangles.begin(), triangles.end(), shape->vertexStore.begin() + face * 6);
    shape->countStore[face] = 6;
  }
  shape->planeCount = 6;
  shape->planes = shape->planeStore.data();
  shape->faceVertexCounts = shape->countStore.data();
  shape->vertices = shape->vertexStore.data();
  shape->owned = 1;

  std::lock_guard<std::mutex> guard(lock_);
  // Taking the id and inserting the entry share one lock, because the search for a free id relies
  // on the list being complete, ascending and without duplicates.
  shape->id = TakeRunTimeId(nextId_, shapes_);
  if (shape->id == 0) return 0;
  const uint32_t id = shape->id;
  InsertRunTimeEntry(shapes_, std::move(shape));
  return id;
}

bool ShapeTable::Remove(uint32_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto at = FindRunTimeEntry(shapes_, id);
  if (at == shapes_.end() || (*at)->id != id) return false;
  shapes_.erase(at);
  return true;
}

const ConvexShape* ShapeTable::Find(uint32_t id) const {
  if (id == 0) return nullptr;
  if (id < kFirstDatabaseId) {
    auto at = FindRunTimeEntry(shapes_, id);
    return at != shapes_.end() && (*at)->id == id ? at->get() : nullptr;
  }
  const VolumeDatabaseContents* database = slots_.FindDatabase(id);
  // The upper half of the id chose the database; the low 16 bits are the shape's index in it.
  const uint32_t index = id & 0xFFFF;
  if (database == nullptr || database->shapes == nullptr || index >= database->shapeCount) return nullptr;
  return &database->shapes[index];
}

void ShapeTable::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  shapes_.clear();
  // nextId_ is not reset, but ids can still repeat once the counter runs out, so holders compare
  // this count to learn whether their id predates a Clear.
  ++clears_;
}

}  // namespace qv
