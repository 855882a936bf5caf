/*
 * Covers the client's construction and teardown, error reporting, key dispatch, start-up settings,
 * and entering and leaving a world. The constructor settles which module and command line to use
 * and makes the first client the current one; the destructor undoes that registration. Work goes
 * out through the service pointers, while shell_ is checked before each use because it may not
 * exist. A reported error either marks a reset for later or ends in a quit that carries
 * errorText_.
 */
#include "engine/client/EngineClient.h"

#include <cstring>

#include "engine/app/window/KeyEventQueue.h"
#include "engine/client/ClientVars.h"
#include "engine/client/ConsoleArgs.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/string/TextConvert.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

CZTClient* g_currentClient = nullptr;

const ICommandLineArgs* RegisteredCommandLine() {
  static TInterfaceHolder<ICommandLineArgs> holder("ICommandLineArgs.Default");
  return holder.GetInterface();
}

// Cuts text to what fits in kClientErrorTextSize UTF-16 units with the terminator, between
// characters.
void BoundErrorText(std::string& text) {
  // Counts UTF-16 units while walking UTF-8 bytes: a four-byte character needs a surrogate pair,
  // so two units, and the others need one. The limit is 300 units; at 299, a four-byte character
  // would make 301 and is left out whole.
  size_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const size_t need = length == 4 ? 2 : 1;
    if (units + need > kClientErrorTextSize - 1) break;
    units += need;
    i += length;
  }
  if (i < text.size()) text.resize(i);
}

}  // namespace

CZTClient* GetCurrentEngineClient() { return g_currentClient; }

CZTClient::CZTClient(const ClientServices& services, const ClientClock& clock, IClientGameModule* gameModule,
                     const ICommandLineArgs* commandLine)
    : services_(services), clock_(clock), module_(gameModule), commandLine_(commandLine) {
  if (module_ == nullptr) {
    ownModule_ = std::make_unique<CClientGameModule>();
    module_ = ownModule_.get();
  }
  if (commandLine_ == nullptr) commandLine_ = RegisteredCommandLine();
  gameTimer_.SetClock(clock_.milliseconds);
  gameTimer_.Init();  // the construction time is the first frame stamp
  if (services_.video != nullptr) services_.video->SetVideoStateListener(this);
  // Only the first live client becomes current. A second one leaves the global and the attacher
  // alone, which is why the destructor compares before clearing them.
  if (g_currentClient == nullptr) {
    g_currentClient = this;
    SetObjectLinkAttacher(kSideClient, &CZTClient::AddObjectListener);
  }
}

int32_t CZTClient::AddObjectListener(CEngineObject* object, CObjectLink* link) {
  if (object == nullptr || link == nullptr) return 1;
  object->AddLink(link);
  return 0;
}

CZTClient::~CZTClient() {
  // Terminate runs first, while this object is still the current client and the video listener, so
  // callbacks during shutdown still find it.
  if (initRan_ && !terminated_) Terminate();
  if (services_.video != nullptr) services_.video->SetVideoStateListener(nullptr);
  if (g_currentClient == this) {
    g_currentClient = nullptr;
    SetObjectLinkAttacher(kSideClient, nullptr);
  }
}

int CZTClient::FormatError(int code, std::initializer_list<ErrorInsert> inserts) {
  return FormatEngineError(code, inserts, errorText_, kClientErrorTextSize);
}

int CZTClient::ReportError(uint32_t code) {
  // Tested first, so a code with both bits counts as a frame error. Only a mark is set, so the
  // connection is not dropped under the caller.
  if ((code & kFrameErrorBit) != 0) {
    pendingReset_ = true;
    return 0;
  }
  if ((code & kStartupErrorBit) != 0) {
    BoundErrorText(errorText_);
    if (shell_ != nullptr) {
      char16_t wide[kClientErrorTextSize] = {};
      Utf8ToUtf16(errorText_.c_str(), wide, kClientErrorTextSize);
      // The mask removes both category bits: 0x400001C reaches the shell as 28.
      shell_->OnDisconnected(code & kErrorCategoryMask, wide);
    }
    if (services_.video != nullptr) services_.video->ReleaseVideo();
    PostQuitWithError(errorText_.c_str());
    return 1;
  }
  return 0;
}

// The connection is dropped while its drivers still exist, and the client listener is put back
// last, once the link is deleted.
void CZTClient::Reset() {
  services_.serverLink->DropConnection();
  services_.net->DestroyDrivers();
  services_.serverLink->Delete();
  services_.net->UseClientListener();
}

HandshakeHooks CZTClient::MakeHandshakeHooks() {
  HandshakeHooks hooks;
  // Both hooks capture this and read shell_ when called, so they follow a shell that appears
  // later, but they must not be called once the client is gone.
  hooks.pumpAndDispatch = [this] {
    if (services_.pumpMessages != nullptr) services_.pumpMessages();
    DispatchKeyEvents();
  };
  hooks.quitRequested = [this] {
    return shell_ != nullptr && shell_->QueryNetState() == kClientNetStateCancelJoin;
  };
  return hooks;
}

void CZTClient::DispatchKeyEvents() {
  // The handler is fetched once per batch. Without one the queue is still dispatched, and those
  // key events go to nobody.
  IClientInputHandler* handler = shell_ != nullptr ? shell_->GetInputHandler() : nullptr;
  GetKeyEventQueue().Dispatch(
      [handler](uint32_t key, uint32_t modifiers) {
        if (handler != nullptr) handler->OnKeyDown(key, modifiers);
      },
      [handler](uint32_t key, uint32_t modifiers) {
        if (handler != nullptr) handler->OnKeyUp(key, modifiers);
      });
}

void CZTClient::RunConsoleArgs() {
  if (commandLine_ == nullptr) return;
  const int count = commandLine_->GetCount();
  std::vector<const char*> args;
  for (int i = 0; i < count; ++i) args.push_back(commandLine_->GetArg(i));
  for (const std::string& line : BuildConsoleArgLines(args.size(), args.data())) {
    ExecuteConsoleLine(console_, line.c_str());
  }
}

void CZTClient::ReadDeviceSettings() {
  deviceSettings_ = DeviceSettings{};
  auto dimension = [this](const char* name) -> uint32_t {
    const CConsoleValue* value = console_.FindValue(name);
    if (value == nullptr) return 0;
    const float number = value->GetFloat();
    // The negated test makes NaN give 0 too. The range is settled before the cast, since
    // converting a float that does not fit is undefined: 70000 gives 65535, and 1024.7 gives 1024.
    if (!(number > 0.0f)) return 0;
    return number >= 65535.0f ? 65535u : static_cast<uint32_t>(number);
  };
  deviceSettings_.width = dimension("ScreenWidth");
  deviceSettings_.height = dimension("ScreenHeight");
  const CConsoleValue* name = console_.FindValue("DeviceName");
  const char* text = name != nullptr ? name->GetText() : ClientDeviceNameVar().Get();
  if (text == nullptr) text = "";
  std::strncpy(deviceSettings_.deviceName, text, DeviceSettings::kNameSize - 1);
  // strncpy writes no terminator when the text fills the space.
  deviceSettings_.deviceName[DeviceSettings::kNameSize - 1] = '\0';
  if (const CConsoleValue* vsync = console_.FindValue("Vsync")) {
    deviceSettings_.vsync = vsync->GetFloat() != 0.0f ? 1 : 0;
  }
}

void CZTClient::MirrorSoundEnable() {
  const bool wanted = ClientSoundEnableVar().Get();
  if (wanted == services_.sound->IsEnabled()) return;
  services_.sound->SetEnabled(wanted);
  if (!wanted) services_.sound->StopAll(true);
}

bool CZTClient::EnterWorld(const char* worldName, double serverTime) {
  if (worldName == nullptr) worldName = "";
  if (shell_ != nullptr) shell_->SetServerTime(serverTime);
  // Entering again without leaving keeps one simulation, not two.
  if (simulation_ == nullptr) simulation_ = services_.physics->CreateSimulation();
  // Called after the simulation is made but before the name and inWorld_ change, so on a first
  // entry IsInWorld still answers false inside this call.
  if (shell_ != nullptr) shell_->OnEnterWorld(worldName);
  worldName_ = worldName;
  if (worldName_.size() > kWorldNameMax) worldName_.resize(kWorldNameMax);
  inWorld_ = true;
  return true;
}

// The shell hears of the exit while the name and inWorld_ are still set. The mirror is emptied
// before the purges, so that what its objects used can count as unused. The simulation goes last,
// and clearing its pointer lets the next EnterWorld make a new one.
void CZTClient::ExitWorld() {
  if (inWorld_) {
    if (shell_ != nullptr) shell_->OnExitWorld();
    worldName_.clear();
    inWorld_ = false;
  }
  // Even when no world was entered: the server has forgotten what this client holds and sends
  // it all again, so the mirror must keep nothing (what it kept would never be removed).
  services_.replication->Clear();
  services_.world->UpdateObjectManager();
  services_.sound->StopAll(false);
  services_.resources->PurgeUnusedModels();
  services_.resources->PurgeUnused();
  if (simulation_ != nullptr) {
    services_.physics->DestroySimulation(simulation_);
    simulation_ = nullptr;
  }
}

void CZTClient::OnVideoReleased() {
  if (shell_ != nullptr) shell_->OnVideoReleased();
}

void CZTClient::OnRenderingSuspended() {
  if (shell_ == nullptr) return;
  if (IClientInputHandler* handler = shell_->GetInputHandler()) handler->OnRenderingSuspended();
}

void CZTClient::OnRenderingResumed() {
  if (shell_ == nullptr) return;
  if (IClientInputHandler* handler = shell_->GetInputHandler()) handler->OnRenderingResumed();
}

}  // namespace qv
