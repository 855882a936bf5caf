// qv-dump on world collision data the writers make: every element whole and every shape-set entry
// as the shape stream holds it, checked against what the writers were given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/tools/ToolProcess.h"
#include "tests/tools/dump/MiniJson.h"
#include "tools/physics/ShapeStreamWriter.h"
#include "tools/worldgeo/WorldPhysicsWriter.h"

namespace qv::test {
namespace {

// Writes a small world of three models to disk, runs the dump tool on the file as a separate
// process and compares the JSON it prints with what went in. Elements are checked against records
// the test builds itself through BuildElement, and shapes against the literal numbers handed to
// the shape stream writer. The models, the records and the dumped entries share one order, so an
// index into one is an index into the others. The same description is then written as an object
// resource, whose dump must contain an equal JSON tree.
std::vector<float> Floats(const JsonValue& array) {
  std::vector<float> out;
  for (const JsonValue& item : array.items) out.push_back(static_cast<float>(item.number));
  return out;
}
std::vector<float> Floats(const Vec3& v) { return {v.x, v.y, v.z}; }
// Goes through double without loss, since a double holds any 32-bit integer exactly. An item that
// is not a number carries 0.0 and so comes out as 0.
std::vector<uint32_t> Numbers(const JsonValue& array) {
  std::vector<uint32_t> out;
  for (const JsonValue& item : array.items) out.push_back(static_cast<uint32_t>(item.number));
  return out;
}

// A list of every primitive and a placed convex; a mesh inside a bounding volume; and a type id
// that has no shape, which the loader keeps as no shape.
std::vector<uint8_t> ListShape() {
  tools::ShapeStreamWriter w;
  // The count goes into the stream before the children and has to match them: box, sphere,
  // capsule, cylinder and transform make five. The convex is the transform's child, not a sixth
  // entry.
  w.ListHeader(5);
  w.Box(2, 3, 4, {5, 6, 7});
  // The argument order differs from Box. Here 8 comes back as the radius, 9 as the mass and 10 as
  // the material, while Box starts with mass and material and has its radius third.
  w.Sphere(8, 9, 10);
  w.Capsule(11, 12, 13, {1, 2, 3}, {4, 5, 6});
  tools::CylinderShapeDesc cylinder{14, 15, 16, 17, 18, 6, RigidTransform(Vec3{19, 20, 21}, Quaternion{})};
  w.Cylinder(cylinder);
  // The header places the shape written next, so Convex must follow it directly. The rotation has
  // unit length: 0.6 squared plus 0.8 squared is 1.
  w.TransformHeader(RigidTransform(Vec3{22, 23, 24}, Quaternion{0, 0.6f, 0, 0.8f}));
  tools::ConvexShapeDesc convex;
  convex.mass = 25;
  convex.material = 26;
  // The inertia stays at its default, which the dump is later expected to show as the identity
  // matrix.
  convex.massProperties.centerOfMass = {0.25f, 0.5f, 0.75f};
  convex.volume = 27;
  convex.radius = 0.5f;
  convex.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Outward normals with their distances for the tetrahedron above. The slanted face has the
  // normal 1/√3 on each axis, about 0.57735, and its corner (1, 0, 0) gives 0.57735 * 1, the
  // distance in the fourth number.
  convex.planes = {{0, 0, -1, 0}, {0, -1, 0, 0}, {-1, 0, 0, 0}, {0.57735f, 0.57735f, 0.57735f, 0.57735f}};
  w.Convex(convex);
  return w.Take();
}

// Called once to write the stream and again for the expected indices, so it must return the same
// values each time.
tools::MeshShapeDesc Mesh() {
  tools::MeshShapeDesc mesh;
  mesh.mass = 0;
  mesh.material = 31;
  mesh.volume = 32;
  mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  // Two triangles, 0-1-2 and 0-2-3, share the diagonal from vertex 0 to vertex 2 and cover a 2 by
  // 2 square at y = 0.
  mesh.indices = {0, 1, 2, 0, 2, 3};
  mesh.treeOffset = {1, 2, 3, 4};
  mesh.treeCode = {0xAB, 0xCD};
  mesh.buildType = 7;
  return mesh;
}

// Order decides the roles: the first shape after the header is dumped as "bounding", the second as
// "child".
std::vector<uint8_t> BoundedMeshShape() {
  tools::ShapeStreamWriter w;
  w.BoundingVolumeHeader();
  w.Box(0, 0, 0, {1, 1, 1});
  w.Mesh(Mesh());
  return w.Take();
}

TEST(DumpWorldPhysicsTest, ShowsEveryElementWholeAndEachShapeAsTheStreamHoldsIt) {
  tools::WorldPhysicsDesc desc;
  // Element names with their values and distances (one not above 0, which the engine ignores but
  // the file holds), and polygon surfaces.
  const auto named = [](const char* name, uint32_t value, float distance) {
    // Captures by copy because the returned function runs after named() has returned. It assigns
    // fixed values instead of changing old ones, so applying it again to an equal record gives the
    // same result.
    return [=](tools::ElementRecord& record) {
      record.name = name;
      record.nameValue = value;
      record.nameDistance = distance;
      // Gives neighbouring polygons different surfaces (10, 11, 12 and so on), so a dump that
      // mixed up their order would show.
      for (size_t p = 0; p < record.polygons.size(); ++p) record.polygons[p].surface = static_cast<uint8_t>(10 + p);
    };
  };
  // The third model is the empty case: no name, no polygons, no edit function, and a shape of four
  // bytes that holds just the type id 9, low byte first.
  desc.models = {
      {"ground", 1, tools::BoxPolygons({-10, -1, -10}, {10, 0, 10}, 3), ListShape(),
       RigidTransform(Vec3{0, -0.5f, 0}, Quaternion{}), {}, named("ground", 42, 12.5f)},
      {"ramp", 0, tools::RampPolygons({0, 0, 0}, {4, 2, 2}, 20), BoundedMeshShape(), {}, {}, named("ramp", 7, -1)},
      {"", 0, {}, {9, 0, 0, 0}, {}, {}, {}},
  };
  // What the writer puts in the file: the elements it builds, over one shared normal table.
  std::vector<Vec3> normals;
  std::vector<tools::ElementRecord> records;
  for (const tools::WorldModelDesc& model : desc.models) {
    // One normals vector is passed to each call and polygons refer to it by index, so the models
    // must be built in the order they have in desc for the indices to agree with the file.
    records.push_back(tools::BuildElement(model.polygons, normals, model.flags, model.split));
    // Runs after BuildElement because it sets surfaces on polygons that must exist by then. The
    // third model has no function to call.
    if (model.editElement) model.editElement(records.back());
  }

  TempTestFolder folder;
  const std::vector<uint8_t> bytes = tools::WriteWorldPhysics(desc);
  // Built from iterators, so zero bytes in the binary data do not end the string early.
  folder.WriteFile("world.physics", std::string(bytes.begin(), bytes.end()));
  // The format is named on the command line here; the object resource further down is dumped
  // without that option.
  const ToolRun run = RunTool(QV_DUMP_TOOL, {"--format", "world-physics", folder.Native("world.physics")}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::optional<JsonValue> parsed = JsonReader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  const JsonValue& json = *parsed;

  ASSERT_EQ(json["normals"].items.size(), normals.size());
  // Floats narrows the parsed doubles back to float, so exact equality holds when the printed
  // decimals read back as the float that was written.
  for (size_t i = 0; i < normals.size(); ++i) EXPECT_EQ(Floats(json["normals"][i]), Floats(normals[i]));

  // The null entry stands for the unnamed model: an empty name must be dumped as JSON null, not as
  // an empty string.
  const char* names[] = {"ground", "ramp", nullptr};
  ASSERT_EQ(json["elements"].items.size(), records.size());
  for (size_t e = 0; e < records.size(); ++e) {
    SCOPED_TRACE(e);
    const JsonValue& element = json["elements"][e];
    const tools::ElementRecord& record = records[e];
    if (names[e] != nullptr) {
      EXPECT_EQ(element["name"].text, names[e]);
    } else {
      EXPECT_EQ(element["name"].kind, JsonValue::Kind::kNull);
    }
    EXPECT_EQ(element["nameValue"].number, record.nameValue);
    EXPECT_EQ(static_cast<float>(element["nameDistance"].number), record.nameDistance);
    EXPECT_EQ(element["flags"].number, record.flags);
    EXPECT_EQ(Floats(element["halfExtents"]), Floats(record.halfExtents));
    EXPECT_EQ(Floats(element["boxCenter"]), Floats(record.boxCenter));
    ASSERT_EQ(element["polygons"].items.size(), record.polygons.size());
    for (size_t p = 0; p < record.polygons.size(); ++p) {
      const JsonValue& polygon = element["polygons"][p];
      EXPECT_EQ(polygon["surface"].number, record.polygons[p].surface);
      EXPECT_EQ(polygon["id"].number, record.polygons[p].id);
      EXPECT_EQ(polygon["normal"].number, record.polygons[p].normal);
      EXPECT_EQ(static_cast<float>(polygon["distance"].number), record.polygons[p].planeDistance);
      EXPECT_EQ(Numbers(polygon["vertices"]), record.polygons[p].vertices);
    }
    ASSERT_EQ(element["nodes"].items.size(), record.nodes.size());
    for (size_t n = 0; n < record.nodes.size(); ++n) {
      const JsonValue& node = element["nodes"][n];
      const uint32_t link = record.nodes[n].link;
      EXPECT_EQ(node["polygon"].number, record.nodes[n].polygon);
      EXPECT_EQ(node["link"].number, link);
      // Bit 29: no front child (else bits 0-24 give its distance); bit 30: no back child.
      if ((link & (1u << 29)) == 0) {
        // The distance is relative to the node itself. For node 3 with 2 in the low 25 bits, the
        // front child is node 5.
        EXPECT_EQ(node["front"].number, n + (link & 0x1FFFFFF));
      }
      if ((link & (1u << 30)) == 0) {
        // A back child has no stored distance, as it is the node right after its parent: for node
        // 3 it is node 4.
        EXPECT_EQ(node["back"].number, n + 1);
      }
    }
    ASSERT_EQ(element["vertices"].items.size(), record.vertices.size());
    for (size_t v = 0; v < record.vertices.size(); ++v) EXPECT_EQ(Floats(element["vertices"][v]), Floats(record.vertices[v]));
  }

  const JsonValue& shapes = json["shapes"];
  // One entry for each model, in model order: the list, the bounded mesh, then the type id without
  // a shape.
  ASSERT_EQ(shapes.items.size(), 3u);
  EXPECT_EQ(Floats(shapes[0]["position"]), (std::vector<float>{0, -0.5f, 0}));
  // The identity rotation, with the scalar part last.
  EXPECT_EQ(Floats(shapes[0]["rotation"]), (std::vector<float>{0, 0, 0, 1}));
  const JsonValue& list = shapes[0]["shape"];
  EXPECT_EQ(list["type"].number, 6);
  ASSERT_EQ(list["children"].items.size(), 5u);
  const JsonValue& box = list["children"][0];
  EXPECT_EQ(box["kind"].text, "box");
  EXPECT_EQ((std::vector<float>{float(box["mass"].number), float(box["material"].number), float(box["radius"].number)}),
            (std::vector<float>{2, 3, 4}));
  EXPECT_EQ(Floats(box["halfExtents"]), (std::vector<float>{5, 6, 7}));
  const JsonValue& sphere = list["children"][1];
  EXPECT_EQ((std::vector<double>{sphere["radius"].number, sphere["mass"].number, sphere["material"].number}),
            (std::vector<double>{8, 9, 10}));
  const JsonValue& capsule = list["children"][2];
  EXPECT_EQ(capsule["radius"].number, 13);
  EXPECT_EQ(Floats(capsule["second"]), (std::vector<float>{4, 5, 6}));
  const JsonValue& cylinder = list["children"][3];
  EXPECT_EQ((std::vector<double>{cylinder["coneLength"].number, cylinder["shaftLength"].number,
                                 cylinder["radius"].number, cylinder["sides"].number}),
            (std::vector<double>{16, 17, 18, 6}));
  EXPECT_EQ(Floats(cylinder["position"]), (std::vector<float>{19, 20, 21}));
  const JsonValue& placed = list["children"][4];
  // The placed convex is nested: the list holds a transform, and the convex is one level further
  // down under "child".
  EXPECT_EQ(placed["kind"].text, "transform");
  EXPECT_EQ(Floats(placed["rotation"]), (std::vector<float>{0, 0.6f, 0, 0.8f}));
  const JsonValue& convex = placed["child"];
  EXPECT_EQ(convex["type"].number, 4);
  EXPECT_EQ(Floats(convex["massProperties"]["centerOfMass"]), (std::vector<float>{0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(Floats(convex["massProperties"]["inertia"]), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(convex["volume"].number, 27);
  ASSERT_EQ(convex["vertices"].items.size(), 4u);
  EXPECT_EQ(Floats(convex["vertices"][3]), (std::vector<float>{0, 0, 1}));
  ASSERT_EQ(convex["planes"].items.size(), 4u);
  EXPECT_EQ(Floats(convex["planes"][3]), (std::vector<float>{0.57735f, 0.57735f, 0.57735f, 0.57735f}));

  const JsonValue& bounded = shapes[1]["shape"];
  EXPECT_EQ(bounded["kind"].text, "bounding volume");
  EXPECT_EQ(bounded["bounding"]["kind"].text, "box");
  const JsonValue& mesh = bounded["child"];
  EXPECT_EQ(mesh["kind"].text, "mesh");
  EXPECT_EQ(mesh["material"].number, 31);
  EXPECT_EQ(Floats(mesh["vertices"][2]), (std::vector<float>{2, 0, 2}));
  EXPECT_EQ(mesh["indexBytes"].number, 2);
  EXPECT_EQ(Numbers(mesh["indices"]), Mesh().indices);
  EXPECT_EQ(Floats(mesh["tree"]["offset"]), (std::vector<float>{1, 2, 3, 4}));
  // The two tree bytes 0xAB and 0xCD as hex digits, in stream order and without separators.
  EXPECT_EQ(mesh["tree"]["code"].text, "abcd");
  EXPECT_EQ(mesh["tree"]["buildType"].number, 7);

  const JsonValue& none = shapes[2]["shape"];
  EXPECT_EQ(none["type"].number, 9);
  // A type id without a shape does not fail the run. The entry gives the reason, and its four
  // bytes stay visible as hex.
  EXPECT_EQ(none["refused"].text, "a shape type id has no shape");
  EXPECT_EQ(none["bytes"].text, "09000000");
  // Uses Has because looking up a missing member with [] would itself fail the test.
  for (const JsonValue& entry : shapes.items) EXPECT_FALSE(entry["shape"].Has("unshownBytes"));

  // Inside an object resource the record shows the same.
  const std::vector<uint8_t> resource = tools::WriteWorldPhysicsObjRes(desc);
  folder.WriteFile("world.objres", std::string(resource.begin(), resource.end()));
  const ToolRun inside = RunTool(QV_DUMP_TOOL, {folder.Native("world.objres")}, folder);
  ASSERT_EQ(inside.exitCode, 0) << inside.err;
  const std::optional<JsonValue> wrapped = JsonReader::Parse(inside.out);
  ASSERT_TRUE(wrapped.has_value());
  // Compares the two trees in full, member order included, so a field that appears in one form and
  // not in the other fails here.
  EXPECT_EQ((*wrapped)["records"][0]["content"], json);
}

}  // namespace
}  // namespace qv::test
