/*
 * Brings the engine client up in one pass: network, main world, physics and timer first, then the
 * archives, the game module and its shell, then input, configuration, resources and the object
 * class table, and last the shell's own start-up call. Later steps use what earlier ones made, so
 * the order matters: the shell comes from the loaded module, and the class table from the shell. A
 * failing step returns its code at once, and what was already started stays as it is.
 */
#include "engine/client/ClientVars.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/timer/TimerInterface.h"
#include "engine/input/actions/InputFace.h"

namespace qv {

namespace {

constexpr float kQuadTreeHalfSize = 50000.0f;
constexpr uint32_t kQuadTreeLevels = 6;
constexpr uint32_t kMainWorldKind = 2;

}  // namespace

int CZTClient::Init(const ConfigFileList& configFiles) {
  // Set before the first step, so it is true after a failed start as well.
  initRan_ = true;
  ClientServices& s = services_;

  s.online->StartContentLoader();
  s.bundles->Init();

  s.ui->Create();
  s.online->CreateRequestObject();

  s.net->StartSockets();
  s.net->UseClientListener();
  s.net->SetHandshakeHooks(MakeHandshakeHooks());
  lastRateCode_ = 0;

  s.world->ResetWorldLists();
  s.world->BuildQuadTree(kQuadTreeHalfSize, kQuadTreeLevels);
  s.world->CreateMainWorld(kMainWorldKind);

  if (!s.physics->Init()) return 1;

  gameTimerHandle_ = timerList_.CreateTimer();
  // The null test must come first, because the link dereferences the handle.
  if (gameTimerHandle_ == nullptr || !CTimerList::Link(gameTimer_.TopLevel(), *gameTimerHandle_)) return 1;
  if (CClientWorld* world = s.world->AsClientWorld()) world->SetFrameTimer(gameTimerHandle_);
  // "IEngineTimer.Client" works on this client's timers until it terminates.
  GetClientTimerInterface().BindSide(&timerList_, &gameTimer_);
  GetClientTimerInterface().SetMainTimer(gameTimerHandle_);

  s.online->RequestOfferRefresh();
  s.online->StartRequestObject();

  if (!s.archives->MountGameArchives()) return 27;

  const char* shellDll = commandLine_ != nullptr ? commandLine_->GetValue("ShellDLL") : nullptr;
  if (module_->Load(shellDll) != 0) {
    FormatError(kGameModuleMissingFile, {module_->GetFileName()});
    // The reported code carries kStartupErrorBit; the returned one is the plain code.
    ReportError(kGameModuleMissingFile | kStartupErrorBit);
    return kGameModuleMissingFile;
  }

  const char* shellSwitch = commandLine_ != nullptr ? commandLine_->GetValue("shell") : nullptr;
  shell_ = module_->CreateClientShell(shellSwitch);
  if (shell_ == nullptr) {
    // The module's own text about a missing export wins over the general message; the code is the
    // same either way.
    const std::string missing = module_->GetMissingExportText();
    if (!missing.empty()) {
      errorText_ = missing;
    } else {
      FormatError(kGameModuleInvalid, {module_->GetFileName()});
    }
    ReportError(kGameModuleInvalid | kStartupErrorBit);
    return kGameModuleInvalid;
  }

  InstallConsoleOutputHook(console_);

  if (!s.input->Init()) {
    FormatError(28, {});
    ReportError(28 | kStartupErrorBit);
    return 28;
  }

  if (s.claimRenderProducer != nullptr) s.claimRenderProducer();

  // The files run in list order and the console arguments after them, so the arguments act on top
  // of what the files set.
  for (const std::string& file : configFiles.files) ExecuteConfigFile(console_, file.c_str());
  RunConsoleArgs();

  s.resources->RegisterLoaders();
  s.resources->RegisterResourceTypes();

  // Both stay null and zero if the shell supplies no classes, and the table is then built from an
  // empty list.
  const GameObjectClassDescriptor* classes = nullptr;
  uint32_t classCount = 0;
  shell_->GetObjectClasses(&classes, &classCount);
  s.world->BuildClassTable(classes, classCount);

  ReadDeviceSettings();

  s.world->MakeClientCurrentSide();
  appActive_ = true;

  DriverSettings driverSettings;
  // The result is not tested here: the driver settings are applied and animation is started
  // whatever the shell answers, and the caller gets the answer at the end.
  const int result = shell_->OnEngineInitialized(&driverSettings, &deviceSettings_);
  s.net->SetDriverSettings(driverSettings);
  // This copy is what CreateLocalServer later hands to a local server.
  driverSettings_ = driverSettings;

  s.animation->Init();
  return result;
}

}  // namespace qv
