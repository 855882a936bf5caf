// The buffers the manager makes, read back from the device: their sizes, pools and usages, the
// quad index pattern, and the unit shapes checked as geometry (closed convex shapes around the
// origin wound one way, the sphere's faces touching the unit sphere) rather than as lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/render/dynamic/DynamicBufferFixture.h"

namespace qv::test {
namespace {

using devicekit::BufferDesc;
using devicekit::Pool;

// Reads the manager's buffers back through GetDesc and a read-only Lock, and judges them by
// computed properties instead of a stored copy of the bytes. The shape tests work on two decoded
// arrays that the UnitShapesTest constructor fills; a shape is then a range of indices plus a byte
// offset into the vertices, with its indices counted from that offset. The geometry is done in
// double through the small P3 helpers. The last test stands apart from the fixture: it makes its
// own device and manager for each creation limit and compares counts of live objects.
struct P3 {
  double x, y, z;
};
P3 Sub(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Operand order sets the sign, and the winding check depends on it: (1,0,0) by (0,1,0) gives
// (0,0,1), swapped it gives (0,0,-1).
P3 Cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(P3 a) { return std::sqrt(Dot(a, a)); }

// Copies out desc.size bytes, so the 0, 0 lock has to span the whole buffer. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value; after a failed lock that
// leaves data null, the result is the right length but all zeros.
template <typename Buffer>
std::vector<uint8_t> ReadAll(Buffer* buffer) {
  BufferDesc desc;
  EXPECT_EQ(buffer->GetDesc(&desc), devicekit::kOk);
  void* data = nullptr;
  EXPECT_EQ(buffer->Lock(0, 0, &data, devicekit::lock::kReadOnly), devicekit::kOk);
  std::vector<uint8_t> bytes(desc.size);
  if (data != nullptr) std::memcpy(bytes.data(), data, desc.size);
  buffer->Unlock();
  return bytes;
}

template <typename Buffer>
BufferDesc DescOf(Buffer* buffer) {
  BufferDesc desc;
  EXPECT_EQ(buffer->GetDesc(&desc), devicekit::kOk);
  return desc;
}

TEST_F(DynamicBufferTest, BuffersHaveTheirSizesPoolsAndUsages) {
  constexpr uint32_t kDynamic = devicekit::usage::kDynamic | devicekit::usage::kWriteOnly;
  for (uint32_t i = 0; i < 2; ++i) {
    const BufferDesc vertex = DescOf(manager_.GetDynamicVertexBuffer(i));
    EXPECT_EQ(vertex.size, 4194304u);
    EXPECT_EQ(vertex.pool, Pool::Default);
    EXPECT_EQ(vertex.usage, kDynamic);
    const BufferDesc index = DescOf(manager_.GetDynamicIndexBuffer(i));
    EXPECT_EQ(index.size, 1048576u);
    EXPECT_EQ(index.pool, Pool::Default);
    EXPECT_EQ(index.usage, kDynamic);
    EXPECT_EQ(index.format, devicekit::Format::Index16);
  }
  // The loop above would pass just as well if both slots returned the same buffer.
  EXPECT_NE(manager_.GetDynamicVertexBuffer(0), manager_.GetDynamicVertexBuffer(1));
  struct Static {
    const char* name;
    BufferDesc desc;
    uint32_t size;
  };
  // The sizes follow from the contents: 4096 quads * 6 indices * 2 bytes = 49152; 60 + 36 + 96 +
  // 60 = 252 shape indices * 2 = 504; 32 bytes of full-screen quad plus (12 + 8 + 18 + 12)
  // vertices * 12 bytes = 632.
  const Static statics[] = {
      {"quads", DescOf(manager_.GetQuadIndexBuffer()), 49152},
      {"shape indices", DescOf(manager_.GetShapeIndexBuffer()), 504},
      {"shape vertices", DescOf(manager_.GetShapeVertexBuffer()), 632},
  };
  for (const Static& s : statics) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.desc.size, s.size);
    EXPECT_EQ(s.desc.pool, Pool::Managed);
    EXPECT_EQ(s.desc.usage, devicekit::usage::kWriteOnly);
  }
}

TEST_F(DynamicBufferTest, QuadIndicesMakeTwoTrianglesPerQuad) {
  const std::vector<uint8_t> bytes = ReadAll(manager_.GetQuadIndexBuffer());
  ASSERT_EQ(bytes.size(), 4096u * 12);
  std::vector<uint16_t> indices(bytes.size() / 2);
  std::memcpy(indices.data(), bytes.data(), bytes.size());
  for (uint32_t k = 0; k < 4096; ++k) {
    const uint32_t v = 4 * k;
    // Both triangles share the diagonal v to v + 2. Quad 1 gives 4, 6, 7, 4, 5, 6; the last quad
    // reaches vertex 16383, which still fits a 16-bit index.
    const uint32_t expected[6] = {v, v + 2, v + 3, v, v + 1, v + 2};
    for (uint32_t j = 0; j < 6; ++j) ASSERT_EQ(indices[6 * k + j], expected[j]) << "quad " << k;
  }
}

class UnitShapesTest : public DynamicBufferTest {
 protected:
  // Runs after the base constructor but before SetUp, so the base must already have made the
  // manager's buffers in its own constructor.
  UnitShapesTest() {
    const std::vector<uint8_t> vertexBytes = ReadAll(manager_.GetShapeVertexBuffer());
    floats_.resize(vertexBytes.size() / 4);
    std::memcpy(floats_.data(), vertexBytes.data(), vertexBytes.size());
    const std::vector<uint8_t> indexBytes = ReadAll(manager_.GetShapeIndexBuffer());
    indices_.resize(indexBytes.size() / 2);
    std::memcpy(indices_.data(), indexBytes.data(), indexBytes.size());
  }

  // Offsets are in bytes and the array in floats: box vertex 2 is at 176 / 4 + 2 * 3 = float 50.
  P3 Vertex(uint32_t byteOffset, uint32_t i) const {
    const float* v = &floats_[byteOffset / 4 + i * 3];
    return {v[0], v[1], v[2]};
  }

  std::vector<float> floats_;
  std::vector<uint16_t> indices_;
};

// Where one shape lies in the shared buffers. The ranges follow each other without gaps: the box
// starts at index 0 + 60 and at byte 32 + 12 * 12 = 176. A change to one shape's counts moves the
// start of those after it.
struct ShapeCase {
  const char* name;
  uint32_t startIndex, indexCount, vertexOffset, vertexCount;
  bool facesTouchUnitSphere;
};

TEST_F(UnitShapesTest, ClosedShapesWoundOutwardConsistently) {
  ASSERT_EQ(floats_.size(), 632u / 4);
  ASSERT_EQ(indices_.size(), 252u);
  const ShapeCase shapes[] = {
      {"sphere", 0, 60, 32, 12, true},
      {"box", 60, 36, 176, 8, false},
      {"cylinder", 96, 96, 272, 18, false},
      {"split box", 192, 60, 488, 12, false},
  };
  for (const ShapeCase& s : shapes) {
    SCOPED_TRACE(s.name);
    std::vector<int> used(s.vertexCount, 0);
    // Each undirected edge of a closed surface wound one way is walked once in each direction.
    std::vector<std::vector<int>> directed(s.vertexCount, std::vector<int>(s.vertexCount, 0));
    for (uint32_t t = 0; t < s.indexCount; t += 3) {
      const uint16_t i0 = indices_[s.startIndex + t];
      const uint16_t i1 = indices_[s.startIndex + t + 1];
      const uint16_t i2 = indices_[s.startIndex + t + 2];
      // Stops the test before an index beyond this shape's vertices is used to address the tables
      // below.
      ASSERT_LT(i0, s.vertexCount);
      ASSERT_LT(i1, s.vertexCount);
      ASSERT_LT(i2, s.vertexCount);
      used[i0] = used[i1] = used[i2] = 1;
      ++directed[i0][i1];
      ++directed[i1][i2];
      ++directed[i2][i0];
      const P3 a = Vertex(s.vertexOffset, i0);
      const P3 b = Vertex(s.vertexOffset, i1);
      const P3 c = Vertex(s.vertexOffset, i2);
      const P3 normal = Cross(Sub(b, a), Sub(c, a));
      // The length is twice the triangle's area. It is also the divisor of the distance below, so
      // a triangle with no area has to stop the test here.
      ASSERT_GT(Length(normal), 1e-3) << "degenerate triangle " << t / 3;
      // Every face plane faces away from the origin: the same winding throughout, outward.
      const double distance = Dot(normal, a) / Length(normal);
      // The distance is signed: a box face at x = 1 gives 1, and the same face wound the other way
      // gives -1 and fails.
      EXPECT_GT(distance, 0.5) << "triangle " << t / 3;
      if (s.facesTouchUnitSphere) {
        EXPECT_NEAR(distance, 1.0, 1e-3) << "triangle " << t / 3;
      }
    }
    // A vertex that no triangle names would slip past the edge check, since its row and column are
    // all zero.
    for (uint32_t v = 0; v < s.vertexCount; ++v) EXPECT_EQ(used[v], 1) << "vertex " << v << " unused";
    for (uint32_t u = 0; u < s.vertexCount; ++u) {
      for (uint32_t v = 0; v < s.vertexCount; ++v) {
        // An edge walked both ways must count exactly 1 each way. A hole leaves 1 against 0, and
        // two neighbours wound differently leave 2 against 0; both fail.
        EXPECT_EQ(directed[u][v], directed[v][u] > 0 ? 1 : 0) << "edge " << u << "-" << v << " not closed";
      }
    }
  }
}

TEST_F(UnitShapesTest, ShapesSpanTheirUnitExtents) {
  struct Extent {
    const char* name;
    uint32_t vertexOffset, vertexCount;
    double radialMax;  // largest distance from the z axis
    double zMin, zMax;
  };
  // The sphere's vertices lie outside the unit sphere, at sqrt(0.6616² + 1.0705²), about 1.258, so
  // that its flat faces can touch it. The constants have four decimals, which suits the 1e-4
  // tolerance below.
  const double a = 0.6616;
  const double b = 1.0705;
  const Extent extents[] = {
      {"box", 176, 8, std::sqrt(2.0), -1, 1},
      {"cylinder", 272, 18, 1.0, -1, 1},
      {"split box", 488, 12, std::sqrt(2.0), -1, 1},
      {"sphere", 32, 12, std::sqrt(a * a + b * b), -b, b},
  };
  for (const Extent& e : extents) {
    SCOPED_TRACE(e.name);
    double radial = 0;
    double zMin = 1e9;
    double zMax = -1e9;
    for (uint32_t i = 0; i < e.vertexCount; ++i) {
      const P3 p = Vertex(e.vertexOffset, i);
      radial = std::max(radial, std::sqrt(p.x * p.x + p.y * p.y));
      zMin = std::min(zMin, p.z);
      zMax = std::max(zMax, p.z);
    }
    EXPECT_NEAR(radial, e.radialMax, 1e-4);
    EXPECT_NEAR(zMin, e.zMin, 1e-4);
    EXPECT_NEAR(zMax, e.zMax, 1e-4);
  }
  // The full-screen quad: the four corners of the clip square, drawn as a strip of two
  // triangles that cover it without overlap (areas 2 + 2 = 4).
  const float* quad = floats_.data();
  double area = 0;
  // Triangle t takes strip vertices t, t + 1 and t + 2, so the second starts at float 2.
  // Neighbouring strip triangles wind opposite ways, hence the absolute value.
  for (int t = 0; t < 2; ++t) {
    const double ax = quad[2 * t], ay = quad[2 * t + 1];
    const double bx = quad[2 * t + 2], by = quad[2 * t + 3];
    const double cx = quad[2 * t + 4], cy = quad[2 * t + 5];
    area += std::fabs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
  }
  EXPECT_DOUBLE_EQ(area, 4.0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::fabs(quad[i]), 1.0f);
}

TEST(DynamicBufferCreateTest, AnyRefusedBufferLeavesNothing) {
  // The manager makes seven buffers; refusing any one of them must leave none alive.
  for (uint32_t allowed = 0; allowed <= 7; ++allowed) {
    SCOPED_TRACE(::testing::Message() << allowed << " creations allowed");
    NullRenderDevice device;
    ASSERT_TRUE(device.Created());
    // Taken before the manager exists, so the device's own objects cancel out of the later
    // comparisons.
    const uint32_t live = device.Control()->CountLiveObjects();
    // The limit also counts what the device made at start, so that is added: with 2 made then and
    // 3 allowed, the limit is 5 and the manager's fourth buffer is refused.
    device.Control()->Script().resourceCreatesAllowed = device.CreationsAtStart() + allowed;
    CDynamicBufferManager manager;
    EXPECT_EQ(manager.Create(), allowed == 7);
    if (allowed == 7) {
      EXPECT_EQ(device.Control()->CountLiveObjects(), live + 7);
      continue;
    }
    EXPECT_EQ(manager.GetVertexBufferSize(), 0u);
    EXPECT_EQ(manager.GetQuadIndexBuffer(), nullptr);
    EXPECT_EQ(device.Control()->CountLiveObjects(), live);
  }
  // The loop's last device was released at the end of its scope, so Create runs here with none.
  CDynamicBufferManager manager;
  EXPECT_FALSE(manager.Create());  // no device at all
}

}  // namespace
}  // namespace qv::test
