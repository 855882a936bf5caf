// A test game module. The GAME_TEST_NO_* definitions leave one export out.
#include <string>

#include "engine/app/gamemodule/GameModuleExports.h"
#include "engine/input/actions/InputFace.h"
#include "modules/console/ConsoleRepository.h"
#include "tests/app/gamemodule/modules/GameTestModuleApi.h"

namespace {

// Belongs to the loaded copy of the module: it is shared by the loads of that copy and starts at 0
// again in a fresh one.
uint32_t g_setMasterCount = 0;
std::string g_lastShellSwitch;

// Implements the client interface with inert answers, so a test sees only what the loader does. It
// reports no input handler and no object classes, and it agrees to quit.
class CTestClientShell final : public qv::IClientShell {
 public:
  ~CTestClientShell() override = default;
  void Update() override {}
  int32_t OnEngineInitialized(qv::DriverSettings*, const qv::DeviceSettings*) override { return 0; }
  void OnEngineTerm() override {}
  void OnActivated() override {}
  void Reserved() override {}
  qv::IClientInputHandler* GetInputHandler() override { return nullptr; }
  void OnDisconnected(uint32_t, const char16_t*) override {}
  void OnEnterWorld(const char*) override {}
  void OnExitWorld() override {}
  void OnMessage(qv::CNetMessageRead*) override {}
  void OnObjectRemoved(qv::CEngineObject*) override {}
  void OnObjectMessage(qv::CEngineObject*, qv::CNetMessageRead*) override {}
  uint32_t QueryNetState() override { return 0; }
  // Both outputs are written without a check, so neither pointer may be null.
  void GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) override {
    *classes = nullptr;
    *count = 0;
  }
  void OnWorldInfo(const char*, double) override {}
  void OnServerSignal() override {}
  void OnPreTerm() override {}
  void SetServerTime(double) override {}
  bool CanQuit() override { return true; }
  void OnVideoReleased() override {}
};

// The server counterpart: OnInit returns 0, which lets the start succeed, and the remaining calls
// have no effect.
class CTestServerShell final : public qv::IServerShell {
 public:
  ~CTestServerShell() override = default;
  uint32_t OnInit() override { return 0; }
  void OnTerm() override {}
  void OnActivated() override {}
  void OnClientAdded(qv::CClientLink*) override {}
  void OnClientRemoved(qv::CClientLink*) override {}
  void OnLoadWorld() override {}
  void OnUnloadWorld() override {}
  void OnWorldRunning() override {}
  void OnClientEnterWorld(qv::PlayerEntry*) override {}
  void OnClientExitWorld(qv::PlayerEntry*) override {}
  void UpdatePaused() override {}
  void Update() override {}
  void OnClientMessage(qv::CClientLink*, qv::PlayerEntry*, qv::CNetMessageRead*) override {}
  void OnEngineMessage(qv::CClientLink*, qv::CNetMessageRead*) override {}
  void GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) override {
    *classes = nullptr;
    *count = 0;
  }
  void OnSaveWorld(qv::CNetMessageWrite*) override {}
  void OnRestoreWorld(qv::CNetMessageRead*) override {}
};

}  // namespace

#ifndef GAME_TEST_NO_MASTER
QV_MODULE_EXPORT void SetMasterDatabase(qv::CInterfaceDatabase* database) {
  // Counted before forwarding. The qv:: in the next line selects the engine's function instead of
  // this export, which has the same name.
  ++g_setMasterCount;
  qv::SetMasterDatabase(database);
}
#endif

QV_MODULE_EXPORT uint32_t GameTest_SetMasterCount() { return g_setMasterCount; }
// The pointer stays valid only until the next CreateClientShell call changes the string or the
// module is unloaded.
QV_MODULE_EXPORT const char* GameTest_LastShellSwitch() { return g_lastShellSwitch.c_str(); }
// Made on first use, after the engine handed over its database, as a game's input code would.
QV_MODULE_EXPORT void* GameTest_InputService() {
  // The static holder is built by the first call and reused by later ones. At namespace scope it
  // would be constructed while the module loads, before SetMasterDatabase can run.
  static qv::TInterfaceHolder<qv::IEngineInput> input(qv::kEngineInputInterfaceName);
  return input.GetInterface();
}

#ifndef GAME_TEST_NO_CREATE_CLIENT
QV_GAME_MODULE_EXPORT qv::IClientShell* CreateClientShell(const char* shellSwitch) {
  // Copies the text, so the caller's buffer need not outlive the call. Null needs its own spelling
  // because a std::string cannot be assigned from a null pointer.
  g_lastShellSwitch = shellSwitch != nullptr ? shellSwitch : "(null)";
  return new CTestClientShell();
}
QV_CHECK_GAME_MODULE_EXPORT(CreateClientShell);
#endif

#ifndef GAME_TEST_NO_DESTROY_CLIENT
// Takes the address of the caller's pointer so that it can clear it after the delete.
QV_GAME_MODULE_EXPORT void DestroyClientShell(qv::IClientShell** shell) {
  // The cast is right only for a shell made by this module's CreateClientShell. A null shell is
  // harmless here, since deleting null does nothing.
  delete static_cast<CTestClientShell*>(*shell);
  *shell = nullptr;
  // Printed at each call, whether or not there was a shell, which lets the tests count calls.
  qv::GetConsoleRepository().Print(0xffffffffu, 0, "%s", qv::test::kGameTestClientDestroyedLine);
}
QV_CHECK_GAME_MODULE_EXPORT(DestroyClientShell);
#endif

#ifndef GAME_TEST_NO_CREATE_SERVER
// Returning null is a refusal by the module itself, which the loader must keep apart from a
// missing export.
QV_GAME_MODULE_EXPORT qv::IServerShell* CreateServerShell(void* createData) {
  // A null create data stands for a game that cannot start a server.
  return createData != nullptr ? new CTestServerShell() : nullptr;
}
QV_CHECK_GAME_MODULE_EXPORT(CreateServerShell);
#endif

// Has no GAME_TEST_NO_ switch, so this export is present in each variant.
QV_GAME_MODULE_EXPORT void DestroyServerShell(qv::IServerShell** shell) {
  delete static_cast<CTestServerShell*>(*shell);
  *shell = nullptr;
  // Differs from the client's line, so a test can read the order of destruction from the captured
  // output.
  qv::GetConsoleRepository().Print(0xffffffffu, 0, "%s", qv::test::kGameTestServerDestroyedLine);
}
QV_CHECK_GAME_MODULE_EXPORT(DestroyServerShell);
