// Rays through world geometry: the engine's BSP walk against Bullet on the same triangles.
//
// The world: 500 collision elements of 400 convex polygons each (200,000 polygons; closed boxes
// with loose triangles, from tools/worldgeo's random geometry), each placed with a random turn
// and position. The engine reads each element from the writer's stream through
// CollisionElement::Read, as the collision data loader does; Bullet gets one
// btBvhTriangleMeshShape per element with the same polygons fan-triangulated, one collision object
// per element at the same placement, in a btCollisionWorld with its Dbvt broadphase. The element
// BSPs are the writer's balanced ones.
//
//   Rays/EngineDouble  nearest hit over the elements whose bounding sphere the ray passes, nearest
//                      sphere first, each walked with BspRayTest in its model space
//   Rays/EngineSingle  the same, each walked with the single-precision job walk (RayTestWorldGeometry)
//   Rays/Bullet        btCollisionWorld::rayTest with a closest-hit callback that drops back faces
//                      (the engine hits front faces only)
//
// The engine side finds its candidates by testing every element's sphere (no tree): what is
// measured is mostly the walks. Before timing, both answer a sample of the rays and the program
// aborts unless their nearest hit distances agree.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/CollisionElement.h"
#include "engine/world/segment/BspRayTest.h"
#include "tools/worldgeo/ElementWriter.h"
#include "tools/worldgeo/RandomGeometry.h"

namespace qv {
namespace {

constexpr uint32_t kElements = 500;
constexpr uint32_t kPolygonsPerElement = 400;
constexpr float kElementHalfSize = 40.0f;
constexpr float kRegion[3] = {900.0f, 200.0f, 900.0f};
constexpr uint32_t kRays = 8192;
constexpr uint32_t kCheckedRays = 4096;
constexpr float kDistanceTolerance = 0.05f;
// Rays grazing an edge may fall either side: the engine counts a point within 0.01 of an edge
// as inside, Bullet does not.
constexpr uint32_t kGrazingAllowance = kCheckedRays / 500;

Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Ray {
  Vec3 start;
  Vec3 end;
};

struct PlacedElement {
  std::vector<Vec3> normals;
  std::vector<uint32_t> polygonWords;
  std::vector<uint32_t> nodeWords;
  std::vector<uint32_t> vertexWords;
  CollisionElement element;
  Quaternion rotation;
  Vec3 position;
  Vec3 sphereCentre;  // world space
  float sphereRadius = 0;

  Vec3 ToModel(const Vec3& p) const { return rotation.Conjugate().RotateVector(Sub(p, position)); }
};

struct World {
  std::vector<std::unique_ptr<PlacedElement>> elements;
  std::vector<Ray> rays;

  // Bullet's side.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld bullet{&dispatcher, &broadphase, &configuration};
  std::vector<std::unique_ptr<btTriangleMesh>> meshes;
  std::vector<std::unique_ptr<btBvhTriangleMeshShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  World() {
    tools::GeometryRandom random(17);
    const auto scatter = [&random] {
      return Vec3{random.Uniform(-kRegion[0], kRegion[0]), random.Uniform(-kRegion[1], kRegion[1]),
                  random.Uniform(-kRegion[2], kRegion[2])};
    };
    for (uint32_t e = 0; e < kElements; ++e) {
      const std::vector<tools::ElementPolygonDesc> polygons =
          tools::RandomElementPolygons(random, kPolygonsPerElement, kElementHalfSize);
      auto placed = std::make_unique<PlacedElement>();
      const tools::ElementRecord record =
          tools::BuildElement(polygons, placed->normals, 0, tools::BspSplitChoice::kBalanced);
      size_t indices = 0;
      for (const auto& polygon : record.polygons) indices += polygon.vertices.size();
      const size_t polygonBytes = CollisionPolygonBytes(record.polygons.size(), indices);
      placed->polygonWords.resize(polygonBytes / 4 + 1);
      placed->nodeWords.resize(2 * record.nodes.size() + 1);
      placed->vertexWords.resize(3 * record.vertices.size() + 1);
      CollisionBlock polygonBlock{reinterpret_cast<uint8_t*>(placed->polygonWords.data()), polygonBytes, 0};
      CollisionBlock nodeBlock{reinterpret_cast<uint8_t*>(placed->nodeWords.data()), 8 * record.nodes.size(), 0};
      CollisionBlock vertexBlock{reinterpret_cast<uint8_t*>(placed->vertexWords.data()), 12 * record.vertices.size(), 0};
      const std::vector<uint8_t> bytes = tools::WriteElementStream(record);
      StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
      if (!CollisionElement::Read(placed->element, *stream, placed->normals.data(),
                                  static_cast<uint32_t>(placed->normals.size()), polygonBlock, nodeBlock, vertexBlock)) {
        std::fprintf(stderr, "world_rays: element %u refused by the reader\n", e);
        std::abort();
      }

      float q[4] = {random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
      const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      placed->rotation = Quaternion{q[0] / length, q[1] / length, q[2] / length, q[3] / length};
      placed->position = scatter();
      const CollisionElement& element = placed->element;
      placed->sphereCentre = Add(placed->position, placed->rotation.RotateVector(element.boxCenter));
      placed->sphereRadius = std::sqrt(Dot(element.halfExtents, element.halfExtents)) + 0.1f;

      auto mesh = std::make_unique<btTriangleMesh>();
      for (const tools::ElementPolygonDesc& polygon : polygons) {
        const auto bt = [](const Vec3& v) { return btVector3(v.x, v.y, v.z); };
        for (size_t k = 2; k < polygon.vertices.size(); ++k) {
          mesh->addTriangle(bt(polygon.vertices[0]), bt(polygon.vertices[k - 1]), bt(polygon.vertices[k]));
        }
      }
      auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(shape.get());
      const Quaternion& r = placed->rotation;
      object->setWorldTransform(btTransform(btQuaternion(r.x, r.y, r.z, r.w),
                                            btVector3(placed->position.x, placed->position.y, placed->position.z)));
      bullet.addCollisionObject(object.get());
      meshes.push_back(std::move(mesh));
      shapes.push_back(std::move(shape));
      objects.push_back(std::move(object));
      elements.push_back(std::move(placed));
    }
    bullet.updateAabbs();

    for (uint32_t r = 0; r < kRays; ++r) {
      const Vec3 start = scatter();
      const Vec3 direction{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
      const float scale = random.Uniform(50, 800) / std::sqrt(std::max(Dot(direction, direction), 1e-6f));
      rays.push_back(Ray{start, Add(start, Vec3{direction.x * scale, direction.y * scale, direction.z * scale})});
    }
  }
};

World& TheWorld() {
  static World world;
  return world;
}

enum class Walk { kDouble, kSingle };

// The nearest hit distance along the ray, or a negative value for none.
float EngineRay(const World& world, const Ray& ray, Walk walk) {
  const Vec3 segment = Sub(ray.end, ray.start);
  const float length = std::sqrt(Dot(segment, segment));
  const Vec3 direction{segment.x / length, segment.y / length, segment.z / length};
  struct Candidate {
    float entry;
    const PlacedElement* element;
  };
  Candidate candidates[kElements];
  uint32_t count = 0;
  for (const auto& placed : world.elements) {
    const Vec3 toCentre = Sub(placed->sphereCentre, ray.start);
    const float t = Dot(toCentre, direction);
    const float r = placed->sphereRadius;
    if (t < -r || t > length + r) continue;
    const float missSquared = Dot(toCentre, toCentre) - t * t;
    if (missSquared > r * r) continue;
    candidates[count++] = Candidate{t - std::sqrt(r * r - missSquared), placed.get()};
  }
  std::sort(candidates, candidates + count, [](const Candidate& a, const Candidate& b) { return a.entry < b.entry; });
  float best = -1.0f;
  for (uint32_t i = 0; i < count; ++i) {
    if (best >= 0 && candidates[i].entry > best) break;
    const PlacedElement& placed = *candidates[i].element;
    const Vec3 start = placed.ToModel(ray.start);
    const Vec3 end = placed.ToModel(ray.end);
    Vec3 point;
    bool hit = false;
    if (walk == Walk::kDouble) {
      hit = BspRayTest(placed.element, start, end, nullptr, &point) != nullptr;
    } else {
      WorldRayRecord record;
      record.element = &placed.element;
      record.start = start;
      record.end = end;
      hit = RayTestWorldGeometry(&record) != nullptr;
      point = record.hitPoint;
    }
    if (!hit) continue;
    const Vec3 offset = Sub(point, start);
    const float distance = std::sqrt(Dot(offset, offset));
    if (best < 0 || distance < best) best = distance;
  }
  return best;
}

float BulletRay(World& world, const Ray& ray) {
  const btVector3 from(ray.start.x, ray.start.y, ray.start.z);
  const btVector3 to(ray.end.x, ray.end.y, ray.end.z);
  btCollisionWorld::ClosestRayResultCallback callback(from, to);
  callback.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
  world.bullet.rayTest(from, to, callback);
  if (!callback.hasHit()) return -1.0f;
  return callback.m_closestHitFraction * (to - from).length();
}

// Both sides must agree on the sample before anything is timed.
void CheckAgreement(World& world) {
  static bool checked = false;
  if (checked) return;
  checked = true;
  for (Walk walk : {Walk::kDouble, Walk::kSingle}) {
    uint32_t hits = 0;
    uint32_t disagreements = 0;
    for (uint32_t r = 0; r < kCheckedRays; ++r) {
      const Ray& ray = world.rays[r];
      const float engine = EngineRay(world, ray, walk);
      const float bullet = BulletRay(world, ray);
      if (engine >= 0) ++hits;
      const bool agree = (engine < 0 && bullet < 0) || (engine >= 0 && bullet >= 0 && std::fabs(engine - bullet) <= kDistanceTolerance);
      if (!agree) ++disagreements;
    }
    std::fprintf(stderr, "world_rays: %s walk: %u of %u sampled rays hit, %u disagree with Bullet\n",
                 walk == Walk::kDouble ? "double" : "single", hits, kCheckedRays, disagreements);
    if (disagreements > kGrazingAllowance) {
      std::fprintf(stderr, "world_rays: the engine and Bullet disagree beyond the tolerance\n");
      std::abort();
    }
  }
}

void EngineRays(benchmark::State& state, Walk walk) {
  World& world = TheWorld();
  CheckAgreement(world);
  uint32_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EngineRay(world, world.rays[next], walk));
    next = (next + 1) % kRays;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Rays_EngineDouble(benchmark::State& state) { EngineRays(state, Walk::kDouble); }
void BM_Rays_EngineSingle(benchmark::State& state) { EngineRays(state, Walk::kSingle); }
void BM_Rays_Bullet(benchmark::State& state) {
  World& world = TheWorld();
  CheckAgreement(world);
  uint32_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BulletRay(world, world.rays[next]));
    next = (next + 1) % kRays;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Rays_EngineDouble);
BENCHMARK(BM_Rays_EngineSingle);
BENCHMARK(BM_Rays_Bullet);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
