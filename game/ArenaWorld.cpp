/*
 * Ties one arena world to the life of one bundle. Start listens for bundle callbacks, then
 * declares and requests the bundle; when it is ready, OnReady creates the world and keeps it in
 * world_. Stop goes the other way: the world, the request, the declaration, then the listener. The
 * callbacks pass through IsArena first, so other bundles are ignored.
 */
#include "game/ArenaWorld.h"

#include "engine/core/string/Strings.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kArenaColour = 0xffffffffu;

const char* StatusName(int status) {
  switch (status) {
    case qv::kBundleStatusUnloaded:
      return "unloaded";
    case qv::kBundleStatusLoading:
      return "loading";
    case qv::kBundleStatusLoaded:
      return "loaded, members outstanding";
    case qv::kBundleStatusComplete:
      return "complete";
    case qv::kBundleStatusFailed:
      return "failed";
    default:
      return "unknown";
  }
}

}  // namespace

// Listening begins before the declaration and the request, so a callback made during either is
// received. A false result can leave part of this done; Stop undoes whichever parts succeeded.
bool CArenaWorld::Start(qv::IEngineServer* engine) {
  engine_ = engine;
  bundles_ = engine != nullptr ? engine->GetResourceBundleMgr() : nullptr;
  if (bundles_ == nullptr) return false;
  bundles_->AddListener(this);
  // Declaring puts the bundle in the replication, so clients are told to load it; requesting
  // loads it here.
  record_ = bundles_->DeclareBundle(kArenaBundle);
  requested_ = bundles_->RequestBundle(kArenaBundle);
  return record_ != nullptr && requested_;
}

// Clearing world_ makes a repeated call do nothing and lets a later OnReady create the world
// again.
void CArenaWorld::ReleaseWorld() {
  if (world_ != nullptr && engine_ != nullptr) engine_->ReleaseWorld(world_);
  world_ = nullptr;
}

void CArenaWorld::Stop() {
  ReleaseWorld();
  if (bundles_ == nullptr) return;
  // Still listening, so the close of the last reference is reported.
  if (requested_) bundles_->ReleaseByHash(kArenaWorldId);
  // The declaration's record is given back separately from the request, since either can have
  // succeeded alone. engine_ stays set until the end because IsArena needs it to recognise the
  // bundle in callbacks made meanwhile.
  if (record_ != nullptr) bundles_->ReleaseBundle(record_);
  bundles_->RemoveListener(this);
  requested_ = false;
  record_ = nullptr;
  world_ = nullptr;
  bundles_ = nullptr;
  engine_ = nullptr;
}

// By name: a bundle is told of its load request before any record holds it.
bool CArenaWorld::IsArena(qv::IResourceBundle* bundle) const {
  qv::IResourceMgr* resources = engine_ != nullptr ? engine_->GetResourceMgr() : nullptr;
  const char* name = resources != nullptr && bundle != nullptr ? resources->GetBundleName(bundle) : nullptr;
  return name != nullptr && qv::StrICompare(name, kArenaBundle) == 0;
}

void CArenaWorld::Print(const char* what, qv::IResourceBundle* bundle) const {
  qv::IResourceMgr* resources = engine_ != nullptr ? engine_->GetResourceMgr() : nullptr;
  const int status = resources != nullptr ? resources->GetBundleStatus(bundle) : qv::kBundleStatusUnloaded;
  qv::GetConsoleRepository().Print(kArenaColour, 0, "Game: bundle %s %s (status %d, %s)\n", kArenaBundle,
                                   what, status, StatusName(status));
}

void CArenaWorld::OnLoadRequested(qv::IResourceBundle* bundle) {
  if (IsArena(bundle)) Print("load requested", bundle);
}

void CArenaWorld::OnClosed(qv::IResourceBundle* bundle) {
  if (IsArena(bundle)) Print("closed", bundle);
}

void CArenaWorld::OnFileRead(qv::IResourceBundle* bundle) {
  if (IsArena(bundle)) Print("file read", bundle);
}

void CArenaWorld::OnReady(qv::IResourceBundle* bundle) {
  if (!IsArena(bundle)) return;
  Print("ready", bundle);
  // A bundle that becomes ready again while the world exists must not create a second one over
  // world_.
  if (world_ != nullptr || engine_ == nullptr) return;
  // The count is a difference, so pillars spawned earlier are left out: 4 before and 10 after
  // prints 6.
  const uint32_t before = GetSpawnedPillars();
  const qv::RigidTransform placement;
  if (engine_->CreateWorld(kArenaWorldId, 0, placement, &world_) != 0) {
    qv::GetConsoleRepository().Print(kArenaColour, 0, "Game: the arena world could not be created from %s\n",
                                     kArenaObjectResource);
    return;
  }
  qv::GetConsoleRepository().Print(kArenaColour, 0, "Game: %u objects spawned from the object list of %s\n",
                                   GetSpawnedPillars() - before, kArenaObjectResource);
}

}  // namespace game
