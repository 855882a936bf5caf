// qv-element-seeds FOLDER: writes sample element streams to FOLDER/<name>.bin, each as the element
// fuzz target takes it: a u8 normal count (the normals themselves are the target's), then the
// element stream.
// qv-element-seeds --plane-query FOLDER: writes the plane-query fuzz target's seeds: the normal
// table, a query (point, radius, planes, the model's placement), then the element stream.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/worldgeo/ElementWriter.h"

namespace {

using qv::Vec3;
using qv::tools::ElementPolygonDesc;

bool Save(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
  const std::string path = folder + "/" + name + ".bin";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that failed to open keeps its stream failed through write, so this one test covers
  // both. The folder is not created here.
  if (!out) std::fprintf(stderr, "qv-element-seeds: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

bool Write(const std::string& folder, const char* name, const std::vector<ElementPolygonDesc>& polygons,
           const char* elementName) {
  std::vector<Vec3> normals;
  qv::tools::ElementRecord record = qv::tools::BuildElement(polygons, normals, 1);
  // BuildElement leaves the name unset, so it is filled in here; the value and distance reach the
  // stream only if the name is not empty.
  record.name = elementName;
  record.nameValue = 3;
  record.nameDistance = 50;
  // Braces make a vector of one byte holding the count; parentheses would make that many zero
  // bytes.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(normals.size())};
  const std::vector<uint8_t> element = qv::tools::WriteElementStream(record);
  bytes.insert(bytes.end(), element.begin(), element.end());
  return Save(folder, name, bytes);
}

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

// Filled by position in PlaneQuerySeeds, so the field order must match those initialisers. planes
// holds whole groups of four, since the count byte written is its size divided by 4.
struct QuerySeed {
  Vec3 point;
  float radius;
  std::vector<float> planes;  // four floats each: normal, distance
  Vec3 position;
  float rotation[4];
};

bool WritePlaneQuery(const std::string& folder, const char* name, const std::vector<ElementPolygonDesc>& polygons,
                     const QuerySeed& query) {
  std::vector<Vec3> normals;
  const qv::tools::ElementRecord record = qv::tools::BuildElement(polygons, normals, 1);
  std::vector<uint8_t> bytes{static_cast<uint8_t>(normals.size())};
  for (const Vec3& n : normals) PutVec3(bytes, n);
  PutVec3(bytes, query.point);
  Put(bytes, query.radius);
  Put(bytes, static_cast<uint8_t>(query.planes.size() / 4));
  for (float f : query.planes) Put(bytes, f);
  PutVec3(bytes, query.position);
  for (float f : query.rotation) Put(bytes, f);
  const std::vector<uint8_t> element = qv::tools::WriteElementStream(record);
  bytes.insert(bytes.end(), element.begin(), element.end());
  return Save(folder, name, bytes);
}

std::vector<ElementPolygonDesc> TwoBoxes() {
  std::vector<ElementPolygonDesc> two = qv::tools::BoxPolygons({0, 0, 0}, {4, 4, 4});
  // The second box passes through the first one's face at x = 4: its four long faces run from x =
  // 2 to 8, so that plane files them on both sides. Its ids start at 6 to follow the first box's 0
  // to 5.
  const auto more = qv::tools::BoxPolygons({2, 1, 1}, {8, 3, 3}, 6);
  two.insert(two.end(), more.begin(), more.end());
  return two;
}

bool PlaneQuerySeeds(const std::string& folder) {
  const ElementPolygonDesc ramp{{{0, 0, 0}, {0, 0, 10}, {10, 5, 10}, {10, 5, 0}}, 1, 2};
  std::vector<ElementPolygonDesc> stopping = qv::tools::BoxPolygons({0, 0, 0}, {4, 4, 4});
  stopping[1].surface = 0xFF;  // the sink stops at this face
  ElementPolygonDesc disc;
  // Forty points nine degrees apart; k stops at 39, so the first point is not repeated. They run
  // counter-clockwise about +z, so the disc faces along that axis.
  for (int k = 0; k < 40; ++k) {
    const float angle = 6.2831853f * static_cast<float>(k) / 40.0f;
    disc.vertices.push_back({4 * std::cos(angle), 4 * std::sin(angle), 0});
  }
  // The point lies 0.2 beyond the corner (4, 4, 4) on each axis, about 0.35 away and within the
  // radius of 0.5.
  bool ok = WritePlaneQuery(folder, "corner", TwoBoxes(), {{4.2f, 4.2f, 4.2f}, 0.5f, {}, {}, {0, 0, 0, 1}});
  // &= does not short-circuit, so the remaining seeds are still written after one fails. Here
  // eight floats give a plane count of 2.
  ok &= WritePlaneQuery(folder, "clipped", qv::tools::BoxPolygons({0, 0, 0}, {4, 4, 4}),
                        {{2, 4.1f, 2}, 1.0f, {1, 0, 0, 1.5f, 0, 0, 1, 1.5f}, {}, {0, 0, 0, 1}});
  ok &= WritePlaneQuery(folder, "turned_ramp", {ramp},
                        {{15, 2.5f, 5}, 2.0f, {0, 1, 0, 0}, {10, 0, 0}, {0, 0, 0.70710677f, 0.70710677f}});
  ok &= WritePlaneQuery(folder, "stop", stopping, {{4.1f, 4.1f, 2}, 0.5f, {}, {}, {0, 0, 0, 1}});
  ok &= WritePlaneQuery(folder, "disc", {disc}, {{0, 0, 0.1f}, 1.0f, {-1, 0, 0, -3.9f}, {}, {0, 0, 0, 1}});
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--plane-query") == 0) return PlaneQuerySeeds(argv[2]) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv-element-seeds [--plane-query] FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  // A single open quad: its first three vertices give (-50, 100, 0), which normalises to about
  // (-0.447, 0.894, 0), with plane distance 0.
  const ElementPolygonDesc ramp{{{0, 0, 0}, {0, 0, 10}, {10, 5, 10}, {10, 5, 0}}, 1, 2};
  bool ok = Write(folder, "box", qv::tools::BoxPolygons({-1, -1, -1}, {1, 1, 1}), "");
  ok &= Write(folder, "two_boxes", TwoBoxes(), "crate");
  ok &= Write(folder, "ramp", {ramp}, "ramp");
  return ok ? 0 : 1;
}
