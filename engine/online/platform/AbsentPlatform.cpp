/*
 * Stands in for a service with an object whose calls all return at once, so code holding an
 * OnlinePlatform can call it without a special case and need only handle false and null answers.
 */
#include "engine/online/platform/AbsentPlatform.h"

namespace qv {

bool AbsentPlatform::Init() { return false; }
void AbsentPlatform::Shutdown() {}
void AbsentPlatform::RunCallbacks() {}
bool AbsentPlatform::IsRunning() { return false; }
bool AbsentPlatform::IsClientPresent() { return false; }
// The pointer is not kept, though a TPlatformCallback registered here still reports IsRegistered
// until its Unregister.
void AbsentPlatform::RegisterCallback(PlatformCallback*) {}
void AbsentPlatform::UnregisterCallback(PlatformCallback*) {}
// Nothing will run the result, so a TPlatformCallResult set with a nonzero handle stays pending
// until Clear.
void AbsentPlatform::RegisterCallResult(PlatformCallResult*, PlatformCallHandle) {}
void AbsentPlatform::UnregisterCallResult(PlatformCallResult*, PlatformCallHandle) {}
bool AbsentPlatform::InitGameServer(const GameServerParams&) { return false; }
void AbsentPlatform::ShutdownGameServer() {}
PlatformUser* AbsentPlatform::User() { return nullptr; }
PlatformFriends* AbsentPlatform::Friends() { return nullptr; }
PlatformUtils* AbsentPlatform::Utils() { return nullptr; }
PlatformApps* AbsentPlatform::Apps() { return nullptr; }
PlatformUserStats* AbsentPlatform::UserStats() { return nullptr; }
PlatformMatchmaking* AbsentPlatform::Matchmaking() { return nullptr; }
PlatformServerBrowser* AbsentPlatform::ServerBrowser() { return nullptr; }
PlatformNetworking* AbsentPlatform::Networking() { return nullptr; }
PlatformRemoteStorage* AbsentPlatform::RemoteStorage() { return nullptr; }
PlatformGameServer* AbsentPlatform::GameServer() { return nullptr; }

AbsentPlatform& GetAbsentPlatform() {
  // Constructed on the first call; C++ makes that initialisation happen once even when threads
  // race.
  static AbsentPlatform platform;
  return platform;
}

}  // namespace qv
