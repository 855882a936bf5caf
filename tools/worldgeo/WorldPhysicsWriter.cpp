/*
 * Assembles the world's collision bytes in two passes, because the header carries totals that are
 * known only once every element is built. The first pass builds the records, which share one
 * normal table, and collects name hashes; the second writes header, names, normals, elements and
 * shapes, noting the offsets. Elements and shapes both follow the order of desc.models; only the
 * name arrays are sorted.
 */
#include "tools/worldgeo/WorldPhysicsWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/string/NameHash.h"
#include "tools/objres/ObjResWriter.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::tools {
namespace {

template <typename T>
void Put(std::vector<uint8_t>& out, const T& value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

}  // namespace

std::vector<uint8_t> WriteWorldPhysics(const WorldPhysicsDesc& desc, WorldPhysicsLayout* layout) {
  std::vector<Vec3> normals;
  std::vector<ElementRecord> records;
  uint32_t nodes = 0;
  uint32_t polygons = 0;
  uint32_t indices = 0;
  uint32_t vertices = 0;
  std::vector<std::pair<uint32_t, uint16_t>> names;
  for (size_t i = 0; i < desc.models.size(); ++i) {
    const WorldModelDesc& model = desc.models[i];
    records.push_back(BuildElement(model.polygons, normals, model.flags, model.split));
    ElementRecord& record = records.back();
    // Runs before the totals are taken, so they follow an edit that resizes an array. It is also
    // the only step here that can set the record's own name: model.name goes into the name hashes
    // alone.
    if (model.editElement) model.editElement(record);
    nodes += static_cast<uint32_t>(record.nodes.size());
    polygons += static_cast<uint32_t>(record.polygons.size());
    for (const auto& polygon : record.polygons) indices += static_cast<uint32_t>(polygon.vertices.size());
    vertices += static_cast<uint32_t>(record.vertices.size());
    if (!model.name.empty()) names.emplace_back(ComputeNameHash(model.name.c_str(), 0), static_cast<uint16_t>(i));
  }
  // Pairs sort by hash and then by model index, which keeps each index matched to its hash when
  // the two columns are written apart.
  std::sort(names.begin(), names.end());

  WorldPhysicsLayout at;
  std::vector<uint8_t> out;
  for (uint32_t word : {static_cast<uint32_t>(names.size()), desc.unusedValue, static_cast<uint32_t>(normals.size()),
                        static_cast<uint32_t>(records.size()), nodes, polygons, indices, vertices}) {
    Put(out, word);
  }
  // The eight header words put this at 32; with two names the indices start at 40 and the normals
  // at 44.
  at.names = out.size();
  for (const auto& name : names) Put(out, name.first);
  at.elementIndices = out.size();
  for (const auto& name : names) Put(out, name.second);
  at.normals = out.size();
  for (const Vec3& n : normals) {
    Put(out, n.x);
    Put(out, n.y);
    Put(out, n.z);
  }
  for (const ElementRecord& record : records) {
    at.elements.push_back(out.size());
    const std::vector<uint8_t> bytes = WriteElementStream(record);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  at.shapeSet = out.size();
  ShapeStreamWriter shapes;
  shapes.U32(static_cast<uint32_t>(desc.models.size()));
  for (const WorldModelDesc& model : desc.models) {
    shapes.ShapeSetEntry(model.shapeTransform);
    shapes.Bytes(model.shape);
  }
  const std::vector<uint8_t>& shapeBytes = shapes.Data();
  out.insert(out.end(), shapeBytes.begin(), shapeBytes.end());
  at.end = out.size();
  if (layout != nullptr) *layout = std::move(at);
  return out;
}

std::vector<uint8_t> WriteWorldPhysicsObjRes(const WorldPhysicsDesc& desc) {
  ObjResWriter writer;
  writer.AddRecord(kWorldPhysicsTypeName, WriteWorldPhysics(desc));
  return writer.Build();
}

std::vector<uint8_t> BoxShape(const Vec3& halfExtents, float mass) {
  ShapeStreamWriter writer;
  writer.Box(mass, 0.0f, 0.0f, halfExtents);
  return writer.Take();
}

std::vector<ElementPolygonDesc> RampPolygons(const Vec3& lo, const Vec3& hi, uint16_t firstId) {
  // a to d are the floor corners, e and f the top edge at hi.x. Nothing stands at lo.x, so the
  // slope starts from the floor edge a-b.
  const Vec3 a{lo.x, lo.y, lo.z};
  const Vec3 b{lo.x, lo.y, hi.z};
  const Vec3 c{hi.x, lo.y, lo.z};
  const Vec3 d{hi.x, lo.y, hi.z};
  const Vec3 e{hi.x, hi.y, lo.z};
  const Vec3 f{hi.x, hi.y, hi.z};
  // Counter-clockwise seen from outside.
  std::vector<std::vector<Vec3>> faces = {{a, b, f, e}, {a, c, d, b}, {c, e, f, d}, {a, e, c}, {b, d, f}};
  std::vector<ElementPolygonDesc> out;
  for (size_t k = 0; k < faces.size(); ++k) {
    out.push_back(ElementPolygonDesc{std::move(faces[k]), static_cast<uint16_t>(firstId + k), 0});
  }
  return out;
}

// From (0, 0, 0) to (4, 0, 0) with height 3 the first three vertices give a normal along +z;
// swapping the ends turns the wall to face -z.
ElementPolygonDesc WallPolygon(const Vec3& from, const Vec3& to, float height, uint16_t id) {
  return ElementPolygonDesc{
      {from, to, Vec3{to.x, to.y + height, to.z}, Vec3{from.x, from.y + height, from.z}}, id, 0};
}

}  // namespace qv::tools
