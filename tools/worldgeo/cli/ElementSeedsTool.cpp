// qv-element-seeds FOLDER: writes sample element streams to FOLDER/<name>.bin, each as the element
// fuzz target takes it: a u8 normal count (the normals themselves are the target's), then the
// element stream.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/worldgeo/ElementWriter.h"

namespace {

using qv::Vec3;
using qv::tools::ElementPolygonDesc;

bool Write(const std::string& folder, const char* name, const std::vector<ElementPolygonDesc>& polygons,
           const char* elementName) {
  std::vector<Vec3> normals;
  qv::tools::ElementRecord record = qv::tools::BuildElement(polygons, normals, 1);
  record.name = elementName;
  record.nameValue = 3;
  record.nameDistance = 50;
  std::vector<uint8_t> bytes{static_cast<uint8_t>(normals.size())};
  const std::vector<uint8_t> element = qv::tools::WriteElementStream(record);
  bytes.insert(bytes.end(), element.begin(), element.end());
  const std::string path = folder + "/" + name + ".bin";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "qv-element-seeds: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv-element-seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<ElementPolygonDesc> two = qv::tools::BoxPolygons({0, 0, 0}, {4, 4, 4});
  const auto more = qv::tools::BoxPolygons({2, 1, 1}, {8, 3, 3}, 6);
  two.insert(two.end(), more.begin(), more.end());
  const ElementPolygonDesc ramp{{{0, 0, 0}, {0, 0, 10}, {10, 5, 10}, {10, 5, 0}}, 1, 2};
  bool ok = Write(folder, "box", qv::tools::BoxPolygons({-1, -1, -1}, {1, 1, 1}), "");
  ok &= Write(folder, "two_boxes", two, "crate");
  ok &= Write(folder, "ramp", {ramp}, "ramp");
  return ok ? 0 : 1;
}
