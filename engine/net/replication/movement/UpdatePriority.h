// The order in which the server offers object updates to a client: faster, bigger, longer-unsent
// objects near a player first. See ObjectUpdates.h for the folder's contract.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/math/Vec.h"

namespace qv {

class CEngineObject;

// The distance from `position` to the nearest player; the largest float without players.
float NearestPlayerDistance(const Vec3& position, std::span<const Vec3> players);

// (|velocity| / 128 + 1) × |halfExtents|² × (msSinceLastSent + 1) / max(1, distance / 128).
float UpdateCandidatePriority(const Vec3& velocity, const Vec3& halfExtents, uint32_t msSinceLastSent,
                              float nearestPlayerDistance);

struct UpdateCandidate {
  float priority = 0.0f;
  uint16_t index = 0;  // the server object index
  CEngineObject* object = nullptr;
};

// The rank order: highest priority first; equal priorities by ascending index; a NaN priority
// counts as the lowest, so a bad velocity never breaks a sort or a heap. True when a comes first.
bool RanksBefore(const UpdateCandidate& a, const UpdateCandidate& b);

// Sorts into rank order.
void SortUpdateCandidates(std::span<UpdateCandidate> candidates);

}  // namespace qv
