#include "game/Walker.h"

#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kColour = 0xffffffffu;
// Layer 0 meets the arena's world models (layer 1).
constexpr uint32_t kLayer = 0;

// A capsule 1.6 m tall (0.3 m radius), standing on the track's near lane, its feet 2 cm above the
// ground so it starts by settling onto it.
constexpr float kRadius = 30.0f;
constexpr float kHalfShaft = 50.0f;
const qv::Vec3 kStart{0.0f, kHalfShaft + kRadius + 2.0f, 1360.0f};
constexpr float kMaximumSlope = 0.7853982f;  // 45 degrees
constexpr float kStepHeight = 20.0f;         // well above the track's 6 cm bump

// The script, by where the walker stands (so a slow frame does not carry it further): along the
// lane (+x) at 1.5 m/s to 6 m, over the bump at 3 to 5 m, then half a metre aside (+z) at 1 m/s,
// then stand.
constexpr float kWalkSpeed = 150.0f;
constexpr float kSideSpeed = 100.0f;
constexpr float kWalkTo = 600.0f;
constexpr float kSideTo = 1410.0f;

qv::TInterfaceHolder<qv::IEnginePhysics> g_physics(qv::kEnginePhysicsServerName);

void Say(const char* text) { qv::GetConsoleRepository().Print(kColour, 0, "Game: %s\n", text); }

}  // namespace

bool CWalker::Start() {
  Stop();
  started_ = true;
  qv::IEnginePhysics* physics = g_physics ? g_physics.GetInterface() : nullptr;
  if (physics == nullptr || physics->GetSimulation() == nullptr) {
    Say("the walker has no physics simulation");
    return false;
  }
  physics->CreateCapsuleShape(&shape_, qv::Vec3{0.0f, -kHalfShaft, 0.0f}, qv::Vec3{0.0f, kHalfShaft, 0.0f}, kRadius,
                              70.0f, 0.0f);
  if (shape_ == nullptr) {
    Say("the walker's shape could not be made");
    return false;
  }
  qv::Vec3 gravity;
  physics->GetGravity(&gravity);
  physics->CreateCharacter(&character_, shape_, qv::RigidTransform(kStart, qv::Quaternion{}), false, kLayer, 0,
                           gravity.y, kMaximumSlope, kStepHeight, 0);
  if (character_ == nullptr) {
    Say("the engine made no character; the run goes on without the walker");
    return false;
  }
  return true;
}

void CWalker::Frame() {
  if (character_ == nullptr) return;
  qv::Vec3 position;
  character_->GetPosition(position);
  qv::Vec3 want{};
  if (position.x < kWalkTo) {
    want.x = kWalkSpeed;
  } else if (position.z < kSideTo) {
    want.z = kSideSpeed;
  }
  // The script steers only across the ground; falling and landing stay the character's own.
  qv::Vec3 velocity;
  character_->GetLinearVelocity(velocity);
  character_->SetLinearVelocity(qv::Vec3{want.x, velocity.y, want.z});
}

void CWalker::Stop() {
  if (character_ != nullptr) character_->Release();
  character_ = nullptr;
  if (shape_ != nullptr) shape_->Release();
  shape_ = nullptr;
  started_ = false;
}

WalkerStats CWalker::Stats() const {
  WalkerStats stats;
  stats.started = started_;
  stats.start = kStart;
  if (character_ == nullptr) return stats;
  stats.made = true;
  character_->GetPosition(stats.end);
  stats.supported = character_->IsSupported();
  return stats;
}

}  // namespace game
