// The world collision data loader over hostile sub-resources, then lookups and ray walks through
// what it accepted. Beyond never crashing, leaking or reading out of bounds: every name of an
// accepted file names an element, each element's arrays lie inside the data's blocks, every
// element and shape lookup past the counts answers null, and ray walks end.
#include <cstdint>
#include <string>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/world/segment/BspRayTest.h"
#include "fuzz/common/FuzzCheck.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  std::string error;
  qv::CWorldPhysicsData* physics = qv::CWorldPhysicsData::Load(*stream, &error);
  if (physics == nullptr) {
    Check(!error.empty());
    return 0;
  }
  const uint32_t elements = physics->GetElementCount();
  for (uint32_t i = 0; i < physics->GetNameCount(); ++i) {
    Check(physics->GetNameElement(i) < elements);
    Check(physics->FindElementIndex(physics->GetNameHash(i)) < elements);
  }
  for (uint32_t i = 0; i < elements; ++i) {
    const qv::CollisionElement* element = physics->GetElement(i);
    Check(element != nullptr);
    if (element->root == nullptr) continue;
    qv::Vec3 point;
    const qv::Vec3& c = element->boxCenter;
    qv::BspRayTest(*element, qv::Vec3{c.x - 100, c.y + 100, c.z - 50}, qv::Vec3{c.x + 100, c.y - 100, c.z + 50},
                   nullptr, &point);
    qv::BspRayTest(*element, qv::Vec3{c.x, c.y + 1000, c.z}, qv::Vec3{c.x, c.y - 1000, c.z}, nullptr, &point);
  }
  Check(physics->GetElement(elements) == nullptr);
  Check(physics->GetShape(elements) == nullptr && physics->GetShapeRecord(elements) == nullptr);
  const uint32_t shapes = physics->GetShapeSet().Count();
  if (shapes < elements) Check(physics->GetShapeRecord(shapes) == nullptr);
  delete physics;
  return 0;
}
