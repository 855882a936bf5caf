// World collision data for tests: written from a description with the tools' writer and loaded
// through the engine's real loader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "tools/worldgeo/WorldPhysicsWriter.h"

namespace qv::test {

using WorldPhysicsPtr = std::unique_ptr<CWorldPhysicsData>;

// Loads sub-resource bytes; null (with the reason in `error`) when refused.
inline WorldPhysicsPtr LoadWorldPhysicsBytes(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return WorldPhysicsPtr(CWorldPhysicsData::Load(*stream, error));
}

// Writes and loads a description; the data is entered in the world-physics list under `key` (a
// world whose id is `key` finds it) until it is destroyed.
inline WorldPhysicsPtr LoadWorldPhysics(const tools::WorldPhysicsDesc& desc, uint32_t key) {
  std::string error;
  WorldPhysicsPtr data = LoadWorldPhysicsBytes(tools::WriteWorldPhysics(desc), &error);
  EXPECT_NE(data, nullptr) << error;
  if (data != nullptr) {
    data->SetKey(key);
    AddWorldPhysicsData(data.get());
  }
  return data;
}

// A world model of the description (its rigid-body shape a box of the given half extents and mass).
inline tools::WorldModelDesc WorldModel(std::vector<tools::ElementPolygonDesc> polygons, uint32_t flags,
                                        const Vec3& shapeHalfExtents, float mass = 0.0f,
                                        const RigidTransform& shapeTransform = {}, std::string name = {}) {
  tools::WorldModelDesc model;
  model.name = std::move(name);
  model.flags = flags;
  model.polygons = std::move(polygons);
  model.shape = tools::BoxShape(shapeHalfExtents, mass);
  model.shapeTransform = shapeTransform;
  return model;
}

}  // namespace qv::test
