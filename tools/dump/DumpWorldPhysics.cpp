// World collision data ("ObjRes.WorldPhysics"), as the engine's loader reads it.

#include <memory>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "tools/dump/ContentDumps.h"

namespace qv::tools {

namespace {

void Vector(JsonWriter& out, const char* name, const Vec3& v) {
  out.Key(name).BeginInlineArray().Float(v.x).Float(v.y).Float(v.z).EndArray();
}

}  // namespace

void WriteWorldPhysicsJson(const CWorldPhysicsData& data, JsonWriter& out) {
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
  out.Key("elements").BeginArray();
  for (uint32_t i = 0; i < data.GetElementCount(); ++i) {
    const CollisionElement& element = *data.GetElement(i);
    out.BeginObject().Field("flags", element.flags);
    Vector(out, "halfExtents", element.halfExtents);
    Vector(out, "boxCenter", element.boxCenter);
    out.Field("nodeCount", element.nodeCount)
        .Field("polygonCount", element.polygonCount)
        .Field("vertexCount", element.vertexCount);
    out.Key("named").Bool(static_cast<bool>(element.resource));
    out.EndObject();
  }
  out.EndArray();
  out.Key("shapes").BeginArray();
  const CShapeSet& shapes = data.GetShapeSet();
  for (uint32_t i = 0; i < shapes.Count(); ++i) {
    CPhysicsShape* shape = nullptr;
    const ShapeSetEntry* entry = nullptr;
    shapes.Get(i, shape, entry);
    out.BeginObject();
    out.Key("shapeType");
    if (shape != nullptr) {
      out.Number(shape->GetType());
      shape->Release();
    } else {
      out.Null();
    }
    Vector(out, "position", entry->transform.position);
    const Quaternion& q = entry->transform.rotation;
    out.Key("rotation").BeginInlineArray().Float(q.x).Float(q.y).Float(q.z).Float(q.w).EndArray();
    out.EndObject();
  }
  out.EndArray().EndObject();
}

bool DumpWorldPhysics(IStreamIn& stream, JsonWriter& out, std::string& error) {
  std::unique_ptr<CWorldPhysicsData> data(CWorldPhysicsData::Load(stream, &error));
  if (data == nullptr) return false;
  WriteWorldPhysicsJson(*data, out);
  return true;
}

}  // namespace qv::tools
