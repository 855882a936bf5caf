// The server's rules for its objects that need no server to be checked: how a change reported
// for an object becomes the change flags replication sees, and the thresholds of the velocity
// step. CZTServer applies them; tests pin them as tables.
//
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>

namespace qv {

// Replication flags an object carries beside its replication node.
inline constexpr uint32_t kReplFlagAnimation = 0x1;
inline constexpr uint32_t kReplFlagNoPosition = 0x8;   // position/no-interpolation changes are not sent
inline constexpr uint32_t kReplFlagNoRotation = 0x10;  // rotation changes are not sent
inline constexpr uint32_t kReplFlagNoTrackers = 0x20;  // animation tracker changes are not sent
inline constexpr uint32_t kReplFlagNotDirtied = 0x40;  // never marked dirty for clients

// Change flags the server adds for replication.
inline constexpr uint32_t kChangeReplPosition = 0x8000;
inline constexpr uint32_t kChangeReplRotation = 0x10000;
inline constexpr uint32_t kChangeReplAppearance = 0x20000;
inline constexpr uint32_t kChangeMovedObject = 0x100000;

// The reported change flags masked by the object's replication flags (8 removes 0x202, 0x10
// removes 0x404, 0x20 removes 0x20), then 0x202 adds 0x8000, 0x404 adds 0x10000 and 0x1820 adds
// 0x20000.
constexpr uint32_t MaskServerChangeFlags(uint32_t changeFlags, uint32_t replicationFlags) {
  uint32_t flags = changeFlags;
  if ((replicationFlags & kReplFlagNoPosition) != 0) flags &= ~0x202u;
  if ((replicationFlags & kReplFlagNoRotation) != 0) flags &= ~0x404u;
  if ((replicationFlags & kReplFlagNoTrackers) != 0) flags &= ~0x20u;
  if ((flags & 0x202u) != 0) flags |= kChangeReplPosition;
  if ((flags & 0x404u) != 0) flags |= kChangeReplRotation;
  if ((flags & 0x1820u) != 0) flags |= kChangeReplAppearance;
  return flags;
}

// The velocity step: a velocity whose squared length is below this is zeroed (moving cleared).
inline constexpr float kVelocityStopSquared = 0.1f;
// A step whose squared length is at most this is skipped.
inline constexpr float kVelocityMinStepSquared = 0.0001f;
// An owner-notified object (engine flag 1) is told of a move longer than this (squared).
inline constexpr float kVelocityNotifySquared = 0.001f;

enum class VelocityAction { kStop, kSkip, kMove };

// What the velocity step does for a velocity (squared length) and its step over the frame
// (squared length).
constexpr VelocityAction ClassifyVelocity(float velocitySquared, float stepSquared) {
  if (velocitySquared < kVelocityStopSquared) return VelocityAction::kStop;
  if (stepSquared <= kVelocityMinStepSquared) return VelocityAction::kSkip;
  return VelocityAction::kMove;
}

}  // namespace qv
