// Sample rigid-body updates (bit streams as bytes, last byte padded with zeros) and save records
// (one leading byte: 1 when the record holds the transform, then the record), each written by
// CPhysicsRigidBody::WriteUpdate / Save from bodies in a scratch simulation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

struct BodySeed {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<BodySeed> RigidBodyUpdateSeeds();
std::vector<BodySeed> RigidBodySaveSeeds();

}  // namespace qv::tools
