// World collision data ("ObjRes.WorldPhysics"), as the engine's loader reads it: the header's
// figures, the name table, the normal table, each element whole (name, name value and distance,
// flags, box, polygons, BSP nodes, vertices) and the shape set as the shape stream holds it.

#include <algorithm>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "tools/dump/ContentDumps.h"
#include "tools/dump/ShapeStreamJson.h"

namespace qv::tools {

namespace {

// With a name this adds a member to an object; with null it adds a bare element, as the vertex and
// normal arrays need.
void Vector(JsonWriter& out, const char* name, const Vec3& v) {
  if (name != nullptr) out.Key(name);
  out.BeginInlineArray().Float(v.x).Float(v.y).Float(v.z).EndArray();
}

void Element(JsonWriter& out, const CollisionElement& element) {
  out.BeginObject().Field("flags", element.flags).Key("name");
  // An element without a resource gets a null name, and "named" below is false in the same case.
  if (element.resource) {
    out.String(element.resource->GetName());
  } else {
    out.Null();
  }
  out.Field("nameValue", element.nameValue).Key("nameDistance").Float(element.nameDistance);
  Vector(out, "halfExtents", element.halfExtents);
  Vector(out, "boxCenter", element.boxCenter);
  out.Field("nodeCount", element.nodeCount)
      .Field("polygonCount", element.polygonCount)
      .Field("vertexCount", element.vertexCount);
  out.Key("named").Bool(static_cast<bool>(element.resource));

  // Polygon records lie one after another in words; nodes name them by word offset.
  std::vector<uint32_t> polygonAt;
  out.Key("polygons").BeginArray();
  // The offset counts four-byte words. Each record takes the fixed words of CollisionPolygon plus
  // one word per vertex index, so with a fixed part of F words, a triangle followed by a quad puts
  // the third polygon at 2F + 7.
  for (uint32_t p = 0, offset = 0; p < element.polygonCount; ++p) {
    const CollisionPolygon& polygon = element.PolygonAt(offset);
    // Stored before the offset moves on, so the list holds where each polygon starts, in ascending
    // order. The binary search below depends on that order.
    polygonAt.push_back(offset);
    offset += sizeof(CollisionPolygon) / 4 + polygon.vertexCount;
    out.BeginObject().Field("surface", uint32_t{polygon.surface}).Field("id", polygon.id);
    out.Field("normal", polygon.normal).Key("distance").Float(polygon.planeDistance);
    out.Key("vertices").BeginInlineArray();
    for (uint32_t k = 0; k < polygon.vertexCount; ++k) out.Number(polygon.VertexIndices()[k]);
    out.EndArray().EndObject();
  }
  out.EndArray();

  out.Key("nodes").BeginArray();
  for (uint32_t i = 0; i < element.nodeCount; ++i) {
    const CollisionNode& node = element.root[i];
    // Turns the node's word offset into the polygon's index in the "polygons" array, so the output
    // can be followed without knowing record sizes. With starts 0, F + 3 and 2F + 7, an offset of
    // F + 3 gives index 1.
    const auto at = std::lower_bound(polygonAt.begin(), polygonAt.end(), node.polygon);
    out.BeginObject().Field("polygon", static_cast<uint32_t>(at - polygonAt.begin())).Field("link", node.link);
    out.Key("front");
    if ((node.link & kCollisionLinkNoFront) != 0) {
      out.Null();
    } else {
      // The link's distance counts nodes forward from this one: node 5 with distance 3 has its
      // front child at 8.
      out.Number(i + (node.link & kCollisionLinkDistanceMask));
    }
    out.Key("back");
    if ((node.link & kCollisionLinkNoBack) != 0) {
      out.Null();
    } else {
      // The back child needs no stored distance because it is the next node in the array: for node
      // 5 it is 6.
      out.Number(i + 1);
    }
    out.EndObject();
  }
  out.EndArray();

  out.Key("vertices").BeginArray();
  for (uint32_t v = 0; v < element.vertexCount; ++v) Vector(out, nullptr, element.vertices[v]);
  out.EndArray().EndObject();
}

}  // namespace

// Reads from the stream's current position to its end and keeps the raw bytes beside the parsed
// data, because WriteWorldPhysicsJson goes through the shape set a second time from them.
bool LoadWorldPhysics(IStreamIn& stream, LoadedWorldPhysics& out, std::string& error) {
  const uint64_t position = stream.Tell();
  const uint64_t size = stream.Size();
  // The comparison keeps the unsigned subtraction from wrapping when the position is past the end;
  // the buffer is then empty.
  out.bytes.assign(static_cast<size_t>(size > position ? size - position : 0), 0);
  if (!out.bytes.empty() && stream.Read(out.bytes.data(), out.bytes.size()) != 0) {
    error = "world collision data: the stream cannot be read";
    return false;
  }
  // Parsing runs on a stream over the kept bytes, so the shape set offset counts from the start of
  // that buffer and not from the original stream's start.
  StreamInPtr copy(CreateMemoryStreamIn(out.bytes.data(), static_cast<uint32_t>(out.bytes.size())));
  out.data.reset(CWorldPhysicsData::Load(*copy, &error));
  return out.data != nullptr;
}

// Needs loaded.data to be set, which holds after LoadWorldPhysics has returned true.
void WriteWorldPhysicsJson(const LoadedWorldPhysics& loaded, JsonWriter& out) {
  const CWorldPhysicsData& data = *loaded.data;
  const WorldPhysicsHeader& h = data.GetHeader();
  out.BeginObject().StringField("format", "world collision data");
  out.Field("nameCount", h.nameCount).Field("unused", h.unused).Field("normalCount", h.normalCount);
  out.Field("elementCount", h.elementCount).Field("nodeCount", h.nodeCount).Field("polygonCount", h.polygonCount);
  out.Field("indexCount", h.indexCount).Field("vertexCount", h.vertexCount);
  out.Key("names").BeginArray();
  for (uint32_t i = 0; i < data.GetNameCount(); ++i) {
    out.BeginObject().Field("hash", data.GetNameHash(i)).Field("element", data.GetNameElement(i)).EndObject();
  }
  out.EndArray();
  out.Key("normals").BeginArray();
  for (uint32_t i = 0; i < h.normalCount; ++i) Vector(out, nullptr, data.GetNormals()[i]);
  out.EndArray();
  out.Key("elements").BeginArray();
  for (uint32_t i = 0; i < data.GetElementCount(); ++i) Element(out, *data.GetElement(i));
  out.EndArray();
  out.Key("shapes");
  // The shapes are written from the raw bytes, since the stored fields are shown in stream order.
  WriteShapeSetJson(loaded.bytes, data.GetShapeSetOffset(), out);
  out.EndObject();
}

bool DumpWorldPhysics(IStreamIn& stream, JsonWriter& out, std::string& error) {
  LoadedWorldPhysics loaded;
  if (!LoadWorldPhysics(stream, loaded, error)) return false;
  WriteWorldPhysicsJson(loaded, out);
  return true;
}

}  // namespace qv::tools
