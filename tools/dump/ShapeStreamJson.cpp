/*
 * Writes a set of placed shapes as JSON by going through the bytes twice. WriteShapeSetJson lets
 * the engine's factory read each shape, which settles whether it is accepted and where it ends.
 * WriteShape then takes just those bytes and, for an accepted shape, has StoredFields read them
 * again field by field, descending into nested shapes. Every read advances one shared stream, so
 * the order of the calls in StoredFields is the stored layout and cannot be changed freely.
 */
#include "tools/dump/ShapeStreamJson.h"

#include <algorithm>

#include "engine/core/stream/Stream.h"
#include "engine/physics/shapes/MeshShape.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/shapes/ShapeFactory.h"
#include "engine/physics/shapes/ShapeFields.h"

namespace qv::tools {
namespace {

// Null for an unlisted type makes Shape leave out "kind"; the type number is still written.
const char* KindName(uint32_t type) {
  switch (type) {
    case kShapeMesh:
      return "mesh";
    case kShapeBox:
      return "box";
    case kShapeSphere:
      return "sphere";
    case kShapeConvex:
      return "convex";
    case kShapeTransform:
      return "transform";
    case kShapeList:
      return "list";
    case kShapeCapsule:
      return "capsule";
    case kShapeBoundingVolume:
      return "bounding volume";
    case kShapeCylinder:
      return "cylinder";
    default:
      return nullptr;
  }
}

// The fields of one shape the factory made, in stream order, as members of the open object. Every
// read answers false when the bytes end early (which the factory's success rules out).
class StoredFields {
 public:
  // The stream must run over these same bytes from their start, because Mesh uses stream positions
  // as indexes into the span. All three are only referred to and must outlive this object.
  StoredFields(IStreamIn& stream, std::span<const uint8_t> bytes, JsonWriter& out)
      : stream_(stream), bytes_(bytes), out_(out) {}

  // Each && chain reads from left to right and stops at the first failed read, so the output holds
  // the fields up to that point. Nested shapes come back here through Child and List.
  bool Shape() {
    uint32_t type = 0;
    if (!ReadU32(stream_, type)) return false;
    out_.Field("type", type);
    if (const char* kind = KindName(type)) out_.StringField("kind", kind);
    switch (type) {
      case kShapeMesh:
        return Mesh();
      case kShapeBox:
        return Float("mass") && Float("material") && Float("radius") && Vector("halfExtents");
      // The sphere stores its radius before mass and material, unlike the box and the capsule.
      case kShapeSphere:
        return Float("radius") && Float("mass") && Float("material");
      case kShapeConvex:
        return Convex();
      case kShapeTransform:
        return Placement() && Child("child");
      case kShapeList:
        return List();
      case kShapeCapsule:
        return Float("mass") && Float("material") && Float("radius") && Vector("first") && Vector("second");
      case kShapeBoundingVolume:
        return Child("bounding") && Child("child");
      case kShapeCylinder:
        return Float("mass") && Float("material") && Float("coneLength") && Float("shaftLength") &&
               Float("radius") && Count("sides") && Placement();
      default:
        // Only the type number is shown for such a shape; WriteShape then adds any bytes left
        // over.
        return true;
    }
  }

 private:
  bool Float(const char* name) {
    float value = 0.0f;
    // The read comes before the key, so a failure never leaves a key without a value.
    if (!ReadFinite(stream_, value)) return false;
    out_.Key(name).Float(value);
    return true;
  }
  // The optional pointer hands the count on to the Rows call that needs it.
  bool Count(const char* name, uint32_t* count = nullptr) {
    uint32_t value = 0;
    if (!ReadU32(stream_, value)) return false;
    out_.Field(name, value);
    if (count != nullptr) *count = value;
    return true;
  }
  bool Floats(const char* name, int n) {
    // Twelve is the most n may be; the callers here ask for 3, 4 or 9.
    float values[12];
    // All values are read before the array is opened, so a failed read leaves no half-written row.
    for (int i = 0; i < n; ++i) {
      if (!ReadFinite(stream_, values[i])) return false;
    }
    if (name != nullptr) out_.Key(name);
    out_.BeginInlineArray();
    for (int i = 0; i < n; ++i) out_.Float(values[i]);
    out_.EndArray();
    return true;
  }
  bool Vector(const char* name) { return Floats(name, 3); }
  bool Placement() { return Vector("position") && Floats("rotation", 4); }
  bool MassProperties() {
    out_.Key("massProperties").BeginObject();
    // The result is kept until the object is closed, so Begin and End stay paired even after a
    // failed read. Rows, Child and List do the same.
    const bool ok = Vector("centerOfMass") && Floats("inertia", 9);
    out_.EndObject();
    return ok;
  }
  // `count` rows of `width` floats.
  bool Rows(const char* name, uint32_t count, int width) {
    out_.Key(name).BeginArray();
    bool ok = true;
    // The first failed row ends the loop, whatever the count says.
    for (uint32_t i = 0; ok && i < count; ++i) ok = Floats(nullptr, width);
    out_.EndArray();
    return ok;
  }
  bool Child(const char* name) {
    out_.Key(name).BeginObject();
    const bool ok = Shape();
    out_.EndObject();
    return ok;
  }

  bool Convex() {
    uint32_t vertices = 0, planes = 0;
    // The counts are filled before Rows takes them as arguments, because && evaluates its operands
    // in order.
    return Float("mass") && Float("material") && MassProperties() && Float("volume") && Float("radius") &&
           Count("vertexCount", &vertices) && Count("planeCount", &planes) && Rows("vertices", vertices, 3) &&
           Rows("planes", planes, 4);
  }

  bool Mesh() {
    uint32_t vertices = 0, indices = 0;
    if (!(Float("mass") && Float("material") && MassProperties() && Float("volume") && Float("radius") &&
          Count("vertexCount", &vertices) && Count("indexCount", &indices) && Rows("vertices", vertices, 3))) {
      return false;
    }
    // The stream does not state the index width; it follows from the vertex count: 65535 vertices
    // use two bytes per index, 65536 use four.
    const bool wide = vertices >= 65536;
    out_.Field("indexBytes", wide ? 4u : 2u).Key("indices").BeginArray();
    bool ok = true;
    for (uint32_t i = 0; ok && i < indices; ++i) {
      uint32_t index = 0;
      uint8_t low[2] = {};
      ok = wide ? ReadU32(stream_, index) : stream_.Read(low, 2) == 0;
      // Two-byte indices are stored low byte first: 34 12 gives 0x1234, or 4660.
      out_.Number(wide ? index : uint32_t{low[0]} | uint32_t{low[1]} << 8);
    }
    out_.EndArray();
    if (!ok) return false;
    // The position is taken before the read because the code is located from the start of the
    // block, which the reader then passes.
    const uint64_t treeAt = stream_.Tell();
    MeshTreeBlock tree;
    if (!ReadMeshTreeBlock(stream_, tree)) return false;
    out_.Key("tree").BeginObject().Key("offset").BeginInlineArray();
    for (float value : tree.offset) out_.Float(value);
    out_.EndArray().Field("byteCount", tree.byteCount);
    // The reader passes over the code; its bytes follow the 20-byte head.
    const uint64_t codeAt = treeAt + 20;
    // Stream positions start at zero with the span, so codeAt is also an index into it.
    out_.Key("code").Hex(bytes_.data() + codeAt, static_cast<size_t>(tree.byteCount));
    // The build type is optional: the reader takes 1 when the stream ends before it.
    if (stream_.Tell() > codeAt + static_cast<uint64_t>(tree.byteCount)) out_.Field("buildType", uint32_t{tree.buildType});
    out_.EndObject();
    return true;
  }

  // The children are whole shapes one after another, each with its own type, so a list may hold
  // further lists.
  bool List() {
    uint32_t count = 0;
    if (!Count("childCount", &count)) return false;
    out_.Key("children").BeginArray();
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; ++i) {
      out_.BeginObject();
      ok = Shape();
      out_.EndObject();
    }
    out_.EndArray();
    return ok;
  }

  IStreamIn& stream_;
  std::span<const uint8_t> bytes_;
  JsonWriter& out_;
};

// Positions in the new stream count from the start of the span, which the offsets taken from Tell
// in this code rely on.
StreamInPtr StreamOver(std::span<const uint8_t> bytes) {
  return StreamInPtr(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// One shape the factory read from `bytes` (all it read of it), made or refused.
void WriteShape(std::span<const uint8_t> bytes, bool made, const char* reason, JsonWriter& out) {
  StreamInPtr stream = StreamOver(bytes);
  out.BeginObject();
  if (!made) {
    // A refused shape shows its type if four bytes are there, then the reason and all the bytes
    // the factory read, type included.
    uint32_t type = 0;
    if (ReadU32(*stream, type)) out.Field("type", type);
    out.StringField("refused", reason).Key("bytes").Hex(bytes.data(), bytes.size());
    out.EndObject();
    return;
  }
  // A new stream starts again at the type word, so the two passes do not disturb each other's
  // position.
  const bool whole = StoredFields(*stream, bytes, out).Shape();
  const uint64_t shown = stream->Tell();
  // Never the case for a shape the factory made; shown rather than hidden if it were.
  if (!whole || shown != bytes.size()) {
    out.Key("unshownBytes").Hex(bytes.data() + shown, shown < bytes.size() ? bytes.size() - shown : 0);
  }
  out.EndObject();
}

}  // namespace

void WriteShapeSetJson(std::span<const uint8_t> bytes, uint64_t offset, JsonWriter& out) {
  out.BeginArray();
  // An offset past the end gives an empty span instead of an invalid subspan; the count then
  // cannot be read and the array stays empty.
  const std::span<const uint8_t> set = offset <= bytes.size() ? bytes.subspan(offset) : std::span<const uint8_t>{};
  StreamInPtr stream = StreamOver(set);
  uint32_t count = 0;
  if (!ReadU32(*stream, count)) count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Vec3 position;
    float rotation[4] = {};
    bool placed = ReadFiniteVec3(*stream, position);
    // Once one component has failed, && skips the remaining reads.
    for (float& value : rotation) placed = placed && ReadFinite(*stream, value);
    // A set that ends inside a placement stops the loop before an object is opened, and the array
    // is still closed below.
    if (!placed) break;
    // The positions before and after the factory call mark off the bytes of this one shape. The
    // end is held to the set's size so that the subspan stays inside it.
    const uint64_t shapeAt = stream->Tell();
    CPhysicsShape* shape = CreateShapeFromStream(*stream);
    const uint64_t shapeEnd = std::min<uint64_t>(stream->Tell(), set.size());
    out.BeginObject();
    out.Key("position").BeginInlineArray().Float(position.x).Float(position.y).Float(position.z).EndArray();
    out.Key("rotation").BeginInlineArray();
    for (float value : rotation) out.Float(value);
    out.EndArray().Key("shape");
    // The error is asked for before another shape is created; WriteShape uses it only when the
    // shape was refused.
    WriteShape(set.subspan(shapeAt, shapeEnd - shapeAt), shape != nullptr, LastShapeError(), out);
    out.EndObject();
    // The shape served only to show that the factory accepts the bytes, so its reference is given
    // back here.
    if (shape != nullptr) shape->Release();
  }
  out.EndArray();
}

}  // namespace qv::tools
