// Shape streams are outside input: cut, nested, oversized and poisoned streams are refused
// without crashing, reading out of bounds or allocating what the stream cannot back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/physics/shapes/ShapeTestSupport.h"

namespace qv {
namespace {

using test::ShapeFrom;
using test::StreamOver;
using tools::ShapeStreamWriter;

// A named writer of one well-formed stream; the tests derive bad streams from its bytes.
struct Sample {
  const char* name;
  std::function<void(ShapeStreamWriter&)> write;
};

// Three vertices and one triangle, so 0 to 2 are the valid indices and 3 is the first out of
// range, which the field cases rely on. The two tree bytes give the tree block a body for the cut
// test to go through.
tools::MeshShapeDesc Triangle() {
  tools::MeshShapeDesc mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  mesh.indices = {0, 1, 2};
  mesh.treeCode = {9, 9};
  return mesh;
}

tools::ConvexShapeDesc Tetrahedron() {
  tools::ConvexShapeDesc convex;
  convex.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  convex.planes = {{0, -1, 0, 0}};
  return convex;
}

// Built on the first call and shared after that, so callers copy a sample's bytes before changing
// them. Tests compare the name "mesh" to exempt that sample, so renaming it changes what they
// check.
const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"mesh", [](ShapeStreamWriter& w) { w.Mesh(Triangle()); }},
      {"box", [](ShapeStreamWriter& w) { w.Box(1, 2, 3, {4, 5, 6}); }},
      {"sphere", [](ShapeStreamWriter& w) { w.Sphere(10, 1, 0); }},
      {"convex", [](ShapeStreamWriter& w) { w.Convex(Tetrahedron()); }},
      {"transform",
       [](ShapeStreamWriter& w) {
         w.TransformHeader({{1, 2, 3}, {}});
         w.Sphere(10, 1, 0);
       }},
      {"list",
       [](ShapeStreamWriter& w) {
         w.ListHeader(2);
         w.Sphere(10, 1, 0);
         w.Box(1, 2, 3, {4, 5, 6});
       }},
      {"capsule", [](ShapeStreamWriter& w) { w.Capsule(1, 2, 3, {0, 0, 0}, {0, 10, 0}); }},
      {"bounding volume",
       [](ShapeStreamWriter& w) {
         w.BoundingVolumeHeader();
         w.Sphere(10, 1, 0);
         w.Box(1, 2, 3, {4, 5, 6});
       }},
      {"cylinder",
       [](ShapeStreamWriter& w) {
         tools::CylinderShapeDesc c;
         c.coneLength = 10;
         c.shaftLength = 20;
         c.radius = 5;
         w.Cylinder(c);
       }},
  };
  return samples;
}

std::vector<uint8_t> Bytes(const Sample& sample) {
  ShapeStreamWriter w;
  sample.write(w);
  return w.Take();
}

TEST(HostileStreamTest, EveryCutStreamIsRefused) {
  for (const Sample& sample : Samples()) {
    const std::vector<uint8_t> whole = Bytes(sample);
    // The whole stream must load first; if it did not, the refusals below would prove nothing
    // about the cuts.
    ASSERT_TRUE(ShapeFrom(whole)) << sample.name;
    // A mesh's last byte (the tree block's build type) may be missing.
    const size_t optional = std::string(sample.name) == "mesh" ? 1 : 0;
    // Lengths run from 0, the empty stream, to one byte short of the whole; for the mesh the loop
    // stops one earlier, since that cut is allowed to load.
    for (size_t length = 0; length + optional < whole.size(); ++length) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(ShapeFrom(cut)) << sample.name << " cut to " << length;
    }
  }
}

// Every 32-bit word after the type id, poisoned with a NaN (or, for a count, the same bits as a
// huge count), is refused. The mesh's tree block is dropped unread, so the mesh has its own test.
TEST(HostileStreamTest, EveryPoisonedWordIsRefused) {
  for (const float poison : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()}) {
    for (const Sample& sample : Samples()) {
      if (std::string(sample.name) == "mesh") continue;
      const std::vector<uint8_t> whole = Bytes(sample);
      // Offset 4 skips the type id. The NaN's bits are typically 0x7fc00000, so the list's child
      // count becomes 2143289344 when overwritten.
      for (size_t offset = 4; offset + 4 <= whole.size(); offset += 4) {
        std::vector<uint8_t> poisoned = whole;
        // Type ids of children are not fields; poisoning one makes an unknown id, refused too.
        std::memcpy(poisoned.data() + offset, &poison, 4);
        EXPECT_FALSE(ShapeFrom(poisoned)) << sample.name << " poisoned at " << offset;
      }
    }
  }
}

TEST(HostileStreamTest, MeshFieldsAreChecked) {
  struct Case {
    const char* name;
    std::function<void(tools::MeshShapeDesc&)> change;
    bool loads;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Indices are checked even when they form no triangle: a fourth index of 7 is refused, while the
  // extras 1 and 2 load, as five in-range indices with two left over. The tree block's offset is
  // not checked, so NaN there loads.
  const Case cases[] = {
      {"as written", [](tools::MeshShapeDesc&) {}, true},
      {"NaN mass", [nan](tools::MeshShapeDesc& m) { m.mass = nan; }, false},
      {"NaN radius", [nan](tools::MeshShapeDesc& m) { m.radius = nan; }, false},
      {"NaN in mass properties", [nan](tools::MeshShapeDesc& m) { m.massProperties.inertia[4] = nan; }, false},
      {"NaN vertex", [nan](tools::MeshShapeDesc& m) { m.vertices[1].y = nan; }, false},
      {"huge vertex", [](tools::MeshShapeDesc& m) { m.vertices[1].y = 1e30f; }, false},
      {"index equal to the vertex count", [](tools::MeshShapeDesc& m) { m.indices[2] = 3; }, false},
      {"index far out", [](tools::MeshShapeDesc& m) { m.indices[0] = 60000; }, false},
      {"spare index out of range", [](tools::MeshShapeDesc& m) { m.indices.push_back(7); }, false},
      {"two spare indices", [](tools::MeshShapeDesc& m) { m.indices.insert(m.indices.end(), {1, 2}); }, true},
      {"NaN in the dropped tree block", [nan](tools::MeshShapeDesc& m) { m.treeOffset[1] = nan; }, true},
  };
  for (const Case& c : cases) {
    tools::MeshShapeDesc mesh = Triangle();
    c.change(mesh);
    ShapeStreamWriter w;
    w.Mesh(mesh);
    EXPECT_EQ(static_cast<bool>(ShapeFrom(w.Data())), c.loads) << c.name;
  }
  // Wide indices are checked the same way.
  tools::MeshShapeDesc wide;
  wide.vertices.resize(70000);
  // The valid range ends at 69999. Cut to 16 bits, 70000 would become 4464 and look valid, so the
  // check has to use the full width.
  wide.indices = {0, 1, 70000};
  ShapeStreamWriter w;
  w.Mesh(wide);
  EXPECT_FALSE(ShapeFrom(w.Data()));
}

// Mesh and convex shapes carry their mass properties and radius as stored: the centre of mass and
// the radius keep within the bound of every other coordinate (1e6 kit units; the radius is in
// engine units, 1e8), and no inertia on the diagonal is negative.
TEST(HostileStreamTest, StoredMassPropertiesAndRadiusAreChecked) {
  struct Case {
    const char* name;
    // Takes the mass properties and the radius apart from the shape's type, so one row can change
    // a mesh and a convex alike.
    std::function<void(tools::MassPropsBytes&, float& radius)> change;
    bool loads;
  };
  // The inertia is a flat 3 by 3 array: 0, 4 and 8 are the diagonal, 1 and 3 a mirrored pair,
  // which may be negative. The bounds are inclusive, so 1e6 and 1e8 load while 1.01e6 and 1.01e8
  // do not.
  const Case cases[] = {
      {"negative inertia", [](tools::MassPropsBytes& m, float&) { m.inertia[4] = -1; }, false},
      {"slightly negative inertia", [](tools::MassPropsBytes& m, float&) { m.inertia[8] = -1e-30f; }, false},
      {"zero inertia", [](tools::MassPropsBytes& m, float&) { m.inertia = {}; }, true},
      {"negative off-diagonal inertia", [](tools::MassPropsBytes& m, float&) { m.inertia[1] = m.inertia[3] = -0.5f; },
       true},
      {"centre of mass beyond the bound", [](tools::MassPropsBytes& m, float&) { m.centerOfMass.y = 1.01e6f; }, false},
      {"centre of mass far beyond", [](tools::MassPropsBytes& m, float&) { m.centerOfMass.z = -3e38f; }, false},
      {"centre of mass at the bound", [](tools::MassPropsBytes& m, float&) { m.centerOfMass.x = -1e6f; }, true},
      {"radius beyond the bound", [](tools::MassPropsBytes&, float& r) { r = 1.01e8f; }, false},
      {"radius far beyond", [](tools::MassPropsBytes&, float& r) { r = 1e30f; }, false},
      {"negative radius far beyond", [](tools::MassPropsBytes&, float& r) { r = -1e30f; }, false},
      {"radius at the bound", [](tools::MassPropsBytes&, float& r) { r = 1e8f; }, true},
  };
  for (const Case& c : cases) {
    tools::MeshShapeDesc mesh = Triangle();
    c.change(mesh.massProperties, mesh.radius);
    tools::ConvexShapeDesc convex = Tetrahedron();
    c.change(convex.massProperties, convex.radius);
    ShapeStreamWriter meshWriter, convexWriter;
    meshWriter.Mesh(mesh);
    convexWriter.Convex(convex);
    EXPECT_EQ(static_cast<bool>(ShapeFrom(meshWriter.Data())), c.loads) << "mesh, " << c.name;
    EXPECT_EQ(static_cast<bool>(ShapeFrom(convexWriter.Data())), c.loads) << "convex, " << c.name;
    if (!c.loads) {
      EXPECT_STRNE(LastShapeError(), "") << c.name;
    }
  }
}

TEST(HostileStreamTest, CountsBeyondTheStreamAreRefusedBeforeAllocating) {
  struct Case {
    const char* name;
    std::function<void(ShapeStreamWriter&)> write;
  };
  const Case cases[] = {
      {"list", [](ShapeStreamWriter& w) { w.ListHeader(0xffffffffu); }},
      {"list one short",
       [](ShapeStreamWriter& w) {
         // Two spheres follow a count of three, so the third child is what the stream lacks.
         w.ListHeader(3);
         w.Sphere(10, 1, 0);
         w.Sphere(10, 1, 0);
       }},
      {"mesh vertices",
       [](ShapeStreamWriter& w) {
         ShapeStreamWriter mesh;
         mesh.Mesh(Triangle());
         std::vector<uint8_t> bytes = mesh.Take();
         const uint32_t huge = 0xfffffff0u;
         // Overwrites the vertex count, at byte 68 from the start; the index count follows at 72,
         // where the next case writes.
         std::memcpy(bytes.data() + 4 + 8 + 48 + 8, &huge, 4);
         w.Bytes(bytes);
       }},
      {"mesh indices",
       [](ShapeStreamWriter& w) {
         ShapeStreamWriter mesh;
         mesh.Mesh(Triangle());
         std::vector<uint8_t> bytes = mesh.Take();
         const uint32_t huge = 0x7ffffff0u;
         std::memcpy(bytes.data() + 4 + 8 + 48 + 12, &huge, 4);
         w.Bytes(bytes);
       }},
      {"convex planes",
       [](ShapeStreamWriter& w) {
         ShapeStreamWriter convex;
         convex.Convex(Tetrahedron());
         std::vector<uint8_t> bytes = convex.Take();
         const uint32_t huge = 0xffffffffu;
         // Byte 72 holds the plane count in a convex stream.
         std::memcpy(bytes.data() + 4 + 8 + 48 + 12, &huge, 4);
         w.Bytes(bytes);
       }},
      {"tree block longer than the rest",
       [](ShapeStreamWriter& w) {
         tools::MeshShapeDesc mesh = Triangle();
         // With no tree bytes and no build type, the stream ends in the tree block's 32-bit byte
         // count, so it can be patched at size - 4.
         mesh.treeCode.clear();
         mesh.writeBuildType = false;
         ShapeStreamWriter m;
         m.Mesh(mesh);
         std::vector<uint8_t> bytes = m.Take();
         const uint32_t count = 5;
         std::memcpy(bytes.data() + bytes.size() - 4, &count, 4);
         w.Bytes(bytes);
         w.U32(0);  // 4 bytes follow, 5 are asked for
       }},
      {"negative tree block",
       [](ShapeStreamWriter& w) {
         tools::MeshShapeDesc mesh = Triangle();
         mesh.treeCode.clear();
         ShapeStreamWriter m;
         m.Mesh(mesh);
         std::vector<uint8_t> bytes = m.Take();
         const int32_t count = -4;
         // The build type byte is still written here, so the count starts 5 bytes from the end: 4
         // for itself and 1 for the build type. Its value is signed, and -4 must not pass as a
         // length that fits.
         std::memcpy(bytes.data() + bytes.size() - 5, &count, 4);
         w.Bytes(bytes);
         w.U32(0);
       }},
      {"cylinder sides", [](ShapeStreamWriter& w) {
         tools::CylinderShapeDesc c;
         // One past the largest allowed side count; the limit comes from the class, so the case
         // follows if it changes.
         c.sides = CPhysicsCylinderShape::kMaxSides + 1;
         w.Cylinder(c);
       }},
  };
  for (const Case& c : cases) {
    ShapeStreamWriter w;
    c.write(w);
    EXPECT_FALSE(ShapeFrom(w.Data())) << c.name;
    // A refusal must also leave a message; LastShapeError() is read before the next load can
    // replace it.
    EXPECT_STRNE(LastShapeError(), "") << c.name;
  }
}

TEST(HostileStreamTest, OtherRefusedValues) {
  struct Case {
    const char* name;
    std::function<void(ShapeStreamWriter&)> write;
  };
  const Case cases[] = {
      {"rotation without length",
       [](ShapeStreamWriter& w) {
         // An all-zero quaternion cannot be normalised to a rotation. The empty braces used for
         // the rotation elsewhere give a placement that loads.
         w.TransformHeader({{0, 0, 0}, {0, 0, 0, 0}});
         w.Sphere(10, 1, 0);
       }},
      {"convex without vertices", [](ShapeStreamWriter& w) { w.Convex({}); }},
      {"huge box", [](ShapeStreamWriter& w) { w.Box(1, 0, 0, {1e30f, 1, 1}); }},
      {"huge capsule point", [](ShapeStreamWriter& w) { w.Capsule(1, 0, 1, {0, 0, 0}, {0, -3e38f, 0}); }},
      {"list with an unknown child",
       [](ShapeStreamWriter& w) {
         w.ListHeader(2);
         w.Sphere(10, 1, 0);
         // A bare type id with nothing after it. The first child is sound, so the refusal has to
         // come from the second.
         w.U32(9);
       }},
      {"bounding volume whose child has no physics shape",
       [](ShapeStreamWriter& w) {
         w.BoundingVolumeHeader();
         w.Sphere(10, 1, 0);
         // The mesh is empty and stands in the child's place, after a valid bound, so the refusal
         // has to come from the child.
         w.Mesh({});
       }},
  };
  for (const Case& c : cases) {
    ShapeStreamWriter w;
    c.write(w);
    EXPECT_FALSE(ShapeFrom(w.Data())) << c.name;
  }
}

// Each composite kind nested `levels` deep around a sphere.
std::vector<uint8_t> Nested(int kind, int levels) {
  ShapeStreamWriter w;
  // Headers are written outermost first and the sphere last, since a composite's children follow
  // its header. A bounding volume needs its bound before the child, so each level adds a small
  // sphere and the next level becomes the child.
  for (int i = 0; i < levels; ++i) {
    if (kind == 0) w.TransformHeader({{1, 0, 0}, {}});
    if (kind == 1) w.ListHeader(1);
    if (kind == 2) {
      w.BoundingVolumeHeader();
      w.Sphere(50, 1, 0);
    }
  }
  w.Sphere(10, 1, 0);
  return w.Take();
}

TEST(HostileStreamTest, NestingIsCapped) {
  // The limit counts composites above the innermost sphere: kMaxShapeDepth of them load and one
  // more is refused.
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_TRUE(ShapeFrom(Nested(kind, kMaxShapeDepth))) << kind;
    EXPECT_FALSE(ShapeFrom(Nested(kind, kMaxShapeDepth + 1))) << kind;
    EXPECT_STREQ(LastShapeError(), "shapes nest too deep");
    // At 100000 levels a reader that recursed without a cap could exhaust the stack, so the
    // refusal has to come on the way down.
    EXPECT_FALSE(ShapeFrom(Nested(kind, 100000))) << kind;
  }
}

}  // namespace
}  // namespace qv
