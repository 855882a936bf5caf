/*
 * Counts, each frame, how many objects stand inside volumes of the counted types and inside one
 * brush set that the game moves. Start makes the queries and the set, Frame moves the set and
 * reruns the same queries per object, and Stop releases them. The counts outlive Stop, so the
 * report line can still be written afterwards.
 */
#include "game/GameVolumes.h"

#include <cstdio>

#include "engine/core/string/NameHash.h"
#include "engine/world/volume/VolumeBrushMgr.h"

namespace game {

namespace {

// Only whether an object is inside counts, so one result is enough.
constexpr uint32_t kOneResult = 1;

qv::VolumeQueryShape PointAt(const qv::Vec3& position) { return qv::VolumeQueryShape::MakePoint(position); }

}  // namespace

void CGameVolumes::Start(qv::IVolumeBrushMgr* manager, uint32_t worldKey) {
  // Gives back what an earlier start made, as the pointers are overwritten below.
  Stop();
  manager_ = manager;
  if (manager_ == nullptr) return;
  for (uint32_t i = 0; i < kCountedTypes; ++i) {
    // The origin is only a placeholder: Frame sets the shape before each run.
    manager_->CreateQuery(&queries_[i], qv::ComputeNameHash(kTypeNames[i]), PointAt(qv::Vec3{}), kOneResult);
  }
  manager_->CreateBrushSet(&follower_, kFollowerSet, worldKey);
}

void CGameVolumes::Frame(const GameObjectSpots& objects, const qv::Placement* follow, uint64_t frame) {
  frame_ = frame;
  if (manager_ == nullptr) return;
  // Moved before the counting, so objects are tested against this frame's placement.
  if (follower_ != nullptr && follow != nullptr) manager_->SetBrushSetTransform(follower_, *follow);
  for (uint32_t i = 0; i < kCountedTypes; ++i) {
    inside_[i] = 0;
    qv::VolumeQuery* query = queries_[i];
    if (query == nullptr) continue;
    for (const GameObjectSpot& spot : objects) {
      query->SetShape(PointAt(spot.position));
      // Overlapping volumes of one type still count the object once.
      if (manager_->RunQuery(query) > 0) ++inside_[i];
    }
  }
  // The set's test needs a query only for its shape: the first query serves, whatever its type.
  insideFollower_ = 0;
  qv::VolumeQuery* probe = queries_[0];
  if (follower_ == nullptr || probe == nullptr) return;
  for (const GameObjectSpot& spot : objects) {
    probe->SetShape(PointAt(spot.position));
    if (manager_->AnyBrushTouches(follower_, probe)) ++insideFollower_;
  }
}

void CGameVolumes::Stop() {
  for (qv::VolumeQuery*& query : queries_) {
    if (query != nullptr) query->Release();
    query = nullptr;
  }
  if (follower_ != nullptr) follower_->Release();
  follower_ = nullptr;
  manager_ = nullptr;
}

std::string CGameVolumes::ReportLine() const {
  char line[160];
  std::snprintf(line, sizeof(line), "Game: volumes: %s %u inside, %s %u inside, follower %u inside (frame %llu)",
                kTypeNames[0], inside_[0], kTypeNames[1], inside_[1], insideFollower_,
                static_cast<unsigned long long>(frame_));
  return line;
}

}  // namespace game
