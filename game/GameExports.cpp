// The game module's five exports.
#include "engine/app/gamemodule/GameModuleExports.h"
#include "game/SampleGame.h"

QV_EXPORT_SET_MASTER_DATABASE();

// The "shell" switch selects nothing in the sample game.
QV_GAME_MODULE_EXPORT qv::IClientShell* CreateClientShell(const char*) {
  return new game::CGameClientShell();
}
QV_CHECK_GAME_MODULE_EXPORT(CreateClientShell);

QV_GAME_MODULE_EXPORT void DestroyClientShell(qv::IClientShell** shell) {
  if (shell == nullptr) return;
  // The shell must come from CreateClientShell, since the cast is unchecked. A null shell is fine,
  // as deleting null does nothing; the caller's pointer is then cleared so a repeated call is
  // harmless.
  delete static_cast<game::CGameClientShell*>(*shell);
  *shell = nullptr;
}
QV_CHECK_GAME_MODULE_EXPORT(DestroyClientShell);

QV_GAME_MODULE_EXPORT qv::IServerShell* CreateServerShell(void*) { return new game::CGameServerShell(); }
QV_CHECK_GAME_MODULE_EXPORT(CreateServerShell);

QV_GAME_MODULE_EXPORT void DestroyServerShell(qv::IServerShell** shell) {
  if (shell == nullptr) return;
  // Same rule as for the client: the cast holds for objects from CreateServerShell.
  delete static_cast<game::CGameServerShell*>(*shell);
  *shell = nullptr;
}
QV_CHECK_GAME_MODULE_EXPORT(DestroyServerShell);
