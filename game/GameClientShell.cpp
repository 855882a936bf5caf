#include <SDL2/SDL_video.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/window/VirtualKeyCodes.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/string/TextConvert.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/render/movie/RenderMovieMgr.h"
#include "engine/render/renderer/DeviceSettings.h"
#include "engine/render/renderer/RenderServices.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/sound/manager/SoundMgrInterface.h"
#include "game/ArenaWorld.h"
#include "game/GameCamera.h"
#include "game/GameReach.h"
#include "game/HudLayout.h"
#include "game/SampleContent.h"
#include "game/SampleGame.h"
#include "game/SectionPoints.h"
#include "game/TrackerStates.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

// The user file a report run saves its last frame to.
constexpr char kReportScreenshot[] = "screenshots\\run.png";
// Headless runs have no window to close: this ends them after a fixed number of frames.
qv::CConsoleVarUInt g_quitAfterFrames("Game.Headless.QuitAfterFrames", 0,
                                      "Number of client frames after which the game asks the engine to quit "
                                      "(0 = never); meant for headless runs");
// A joining process that mirrors a server of another process cannot know in its own frames when
// that server is done: these end its run on what the server tells it.
qv::CConsoleVarUInt g_quitAfterServerFrozen(
    "Game.Headless.QuitAfterServerFrozen", 0,
    "Number of client frames after the server told this client that its world stopped changing "
    "(Game.Server.FreezeAfterFrames) at which the game asks the engine to quit (0 = never)");
qv::CConsoleVarUInt g_quitAfterServerMessages(
    "Game.Headless.QuitAfterServerMessages", 0,
    "Number of the server shell's messages after whose arrival the game asks the engine to quit "
    "(0 = never)");
qv::CConsoleVarUInt g_hostPort(
    "Game.HostPort", 0,
    "UDP port (1 to 65535) on which the game hosts its server for other players (0 = a server "
    "for this player only)");
qv::CConsoleVarString g_connectTo("Game.ConnectTo", "",
                                  "Address (host:port) of a server to join instead of running one");
qv::CConsoleVarBool g_localServer(
    "Game.LocalServer", true,
    "When set (and neither Game.HostPort nor Game.ConnectTo asks otherwise), the "
    "game runs a server for this player in its own process and joins it");
qv::CConsoleVarString g_uiClick("Game.UI.Click", "",
                              "A menu button (\"start\" or \"options\") the game clicks once the menu is up; "
                              "meant for headless runs");
constexpr uint32_t kHostedConnections = 8;
constexpr uint32_t kHighestPort = 0xFFFF;
// ConnectToServer's answer when the join was cancelled (QueryNetState).
constexpr int32_t kJoinCancelled = 1;

constexpr uint32_t kGameColour = 0xffffffffu;
// The sample's frame colour (A8R8G8B8): a dusk blue.
constexpr uint32_t kSampleClearColour = 0xff204060u;
constexpr uint64_t kConsoleFrames = 60;  // every this many frames the console values are checked
constexpr uint32_t kConsoleValuesChecked = 2;
constexpr uint64_t kScoreFrames = 10;  // the menu's score counts one for every this many frames
// A headless click comes once the menu has been up (and drawn) for half a second.
constexpr uint32_t kMenuClickAfterFrames = 30;
// The server's first orbiter carries the riders (GameServerWorld.h); the client keeps its copy's
// attachments in step.
constexpr char kRiderParent[] = "orbiter_0";

// The engine client and the renderer; filled once the engine hands the module its registry.
qv::TInterfaceHolder<qv::IEngineClient> g_engineClient(qv::kEngineClientInterfaceName);
qv::TInterfaceHolder<qv::IRenderer> g_renderer(qv::kRendererInterfaceName);
qv::TInterfaceHolder<qv::IRenderMovieMgr> g_movies(qv::kRenderMovieMgrName);

constexpr char16_t kServerLostText[] = u"The connection to the server was lost.";

// SDL's drivers without a display: the engine runs headless (the game shares its SDL).
bool RunsWithoutWindow() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// Where a sample object is now, for the sound emitters that follow objects.
bool SampleObjectPosition(qv::CEngineObject* object, qv::Vec3* position) {
  qv::IEngineClient* engine = EngineClient();
  return engine != nullptr && engine->GetObjectPosition(object, position) == 0;
}

void PrintWorldReport(const SampleWorldStats& stats) {
  qv::GetConsoleRepository().Print(
      kGameColour, 0, "Game: %u objects in the world (%u created, %u removed, %u countdowns run)\n",
      stats.found, stats.created, stats.removed, stats.countdowns);
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %u of them mirrored from the server\n",
                                   stats.mirrored);
  if (stats.havePosition) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: first orbiter at (%.2f, %.2f, %.2f)\n",
                                     static_cast<double>(stats.firstOrbiter.x),
                                     static_cast<double>(stats.firstOrbiter.y),
                                     static_cast<double>(stats.firstOrbiter.z));
  }
}

}  // namespace

qv::IEngineClient* EngineClient() { return g_engineClient ? g_engineClient.GetInterface() : nullptr; }

int32_t CGameClientShell::OnEngineInitialized(qv::DriverSettings*, const qv::DeviceSettings*) {
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: client shell initialised\n");
  // The video mode first, as the client's settings ask for it: the renderer starts here, with its
  // resource kinds and its render thread, before anything is loaded or drawn.
  if (qv::IEngineClient* engine = EngineClient()) Answered("ApplyVideoSettings", engine->ApplyVideoSettings());
  // The renderer asks for what its draws find missing (a material's effect) as it draws; the
  // resource manager takes such requests only once the game lets it.
  if (qv::IEngineClient* engine = EngineClient()) {
    if (qv::IResourceMgr* resources = engine->GetResourceMgr()) resources->SetAcceptRequests(true);
  }
  // A run with a frame limit is a report run: its report reads the back buffer at the HUD's probe
  // points. A player's run reads nothing (each reading copies the whole back buffer).
  if (g_quitAfterFrames.Get() > 0) {
    const std::string probes = HudProbeText();
    const char* probeArguments[] = {probes.c_str()};
    qv::GetConsoleRepository().Execute("Render.Report.Probes", 1, probeArguments);
  }
  ReportSampleContent();
  // Packages dropped into the content location since start-up are mounted by this scan's frames.
  if (qv::IEngineClient* engine = EngineClient()) Answered("StartContentScan", engine->StartContentScan(1, false));
  started_ = std::chrono::steady_clock::now();
  // The sound starts first, so that it hears of the objects the world starts with.
  qv::IEngineClient* engine = EngineClient();
  // A bank the kit refused finalises to no bank id: it stays "not loaded".
  soundBank_ = std::make_unique<CGameResourceFile>(
      engine != nullptr ? engine->GetResourceMgr() : nullptr, CGameSound::kBankName,
      [](const void* data) { return static_cast<const qv::SoundBankResource*>(data)->bankId != 0; });
  sound_.Start(engine != nullptr ? engine->GetSoundMgr() : nullptr, soundBank_.get(), &SampleObjectPosition);
  world_.SetObserver(&sound_);
  StartMenu();
  textures_.Start(engine != nullptr ? engine->GetResourceMgr() : nullptr);
  animations_.Start(engine != nullptr ? engine->GetResourceMgr() : nullptr, "client");
  characterAnimation_.Start(engine != nullptr ? engine->GetResourceMgr() : nullptr,
                            engine != nullptr ? engine->GetAnimation() : nullptr);
  // The arena's volume database lists its sets under the arena's object resource.
  volumes_.Start(engine != nullptr ? engine->GetVolumeBrushMgr() : nullptr, kArenaWorldId);
  bubble_.Start(engine != nullptr ? engine->GetBubbleMgr() : nullptr);
  profile_.Start(engine != nullptr ? engine->GetFileStorageRequestMgr() : nullptr);
  // The port the game hosts on, when it hosts.
  const uint32_t hostPort = g_hostPort.Get();
  online_.Start(OnlineService(), hostPort <= kHighestPort ? static_cast<uint16_t>(hostPort) : 0,
                engine != nullptr ? engine->GetRequestObject() : nullptr);
  dynamicTexture_.Start(engine != nullptr ? engine->GetRenderTextureMgr() : nullptr);
  hud_.Start(g_renderer ? g_renderer.GetInterface() : nullptr,
             engine != nullptr ? engine->GetRenderTextureMgr() : nullptr,
             engine != nullptr ? engine->GetResourceMgr() : nullptr);
  scene_.Start(g_renderer ? g_renderer.GetInterface() : nullptr, dynamicTexture_.GetTextureSource());
  frame_.SetSceneParams(scene_.GetParams());
  // The intro plays once as the game starts, with its sound once the sound output runs.
  intro_.Start(g_movies ? g_movies.GetInterface() : nullptr, QV_INTRO_FRAMES, QV_INTRO_RATE);
  if (!world_.Start())
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the sample objects could not be created\n");
  return 0;
}

void CGameClientShell::StartMenu() {
  qv::IEngineClient* engine = EngineClient();
  // The screen the client asked for; without one (no "ScreenWidth"/"ScreenHeight"), the default mode's.
  qv::DeviceSettings device;
  if (engine == nullptr || engine->GetDeviceSettings(&device) != 0) device = qv::DeviceSettings{};
  if (device.width == 0 || device.height == 0) device = qv::DeviceSettings{};
  menuFile_ = std::make_unique<CGameResourceFile>(engine != nullptr ? engine->GetResourceMgr() : nullptr,
                                                  CGameMenu::kMovieName);
  const char* click = g_uiClick.Get();
  menu_.Start(engine != nullptr ? engine->GetUIMgr() : nullptr, menuFile_.get(), device.width, device.height,
              click != nullptr ? click : "", kMenuClickAfterFrames);
}

void CGameClientShell::AreasFrame() {
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr) return;
  GatherObjectSpots(*engine, &spots_);
  // The follower set rides on the first orbiter the server sends, which the riders sit on.
  qv::Placement follow;
  qv::CEngineObject* followed = engine->FindObject(kRiderParent, 0);
  const bool following = followed != nullptr && engine->GetObjectPosition(followed, &follow.position) == 0 &&
                         engine->GetObjectRotation(followed, &follow.rotation) == 0;
  volumes_.Frame(spots_, following ? &follow : nullptr, frames_);
  bubble_.Frame(spots_, controls_.GetStats().position);
}

void CGameClientShell::ReachFrame() {
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr) return;
  bool down = false;
  if (Answered("IsKeyDown", engine->IsKeyDown(qv::vk::kSpace, &down))) {
    ++reach_.keysPolled;
    if (down) ++reach_.keysDown;
  }
  if (frames_ % kConsoleFrames == 0) {
    reach_.consoleGood +=
        CheckConsoleValues(*engine, "Game.Client.Frames", static_cast<float>(frames_), "Game.Client.Running");
    reach_.consoleAsked += kConsoleValuesChecked;
  }
  if (!engine->IsInWorld()) return;
  if (!readySent_ && engine->IsConnected()) {
    if (qv::CNetMessageWrite* ready = MakeGameMessage(*engine, "client", kReadyMark, 0)) {
      readySent_ = Answered("SendToServer", engine->SendToServer(ready, 0));
      ready->Release();
    }
  }
  if (frames_ % kPlayerFrames == 0 && engine->IsConnected()) {
    if (qv::CNetMessageWrite* where = MakeGameMessage(*engine, "client", kPlayerMark, playerMessages_)) {
      where->WriteVector(controls_.GetStats().position);
      if (Answered("SendToServer", engine->SendToServer(where, 0))) ++playerMessages_;
      where->Release();
    }
  }
  if (qv::CEngineObject* parent = engine->FindObject(kRiderParent, 0)) {
    if (Answered("UpdateAttachments", engine->UpdateAttachments(parent))) ++reach_.attachmentUpdates;
  }
  if (frames_ % kMessageFrames != 0 || reach_.messagesSent >= kMessagesEachWay || !engine->IsConnected())
    return;
  qv::CNetMessageWrite* message = MakeGameMessage(*engine, "client", kToServerMark, reach_.messagesSent);
  if (message == nullptr) return;
  if (Answered("SendToServer", engine->SendToServer(message, 0))) ++reach_.messagesSent;
  message->Release();
}

void CGameClientShell::OnMessage(qv::CNetMessageRead* message) {
  switch (ReadGameMark(message)) {
    case kToClientMark:
      ++reach_.messagesReceived;
      break;
    case kFrozenMark:
      if (serverFrozenAt_ == 0) {
        serverFrozenAt_ = std::max<uint64_t>(frames_, 1);
        qv::GetConsoleRepository().Print(kGameColour, 0,
                                         "Game: the server says its world stands still (server frame %u)\n",
                                         static_cast<uint32_t>(message->ReadBits(32)));
      }
      break;
    default:
      break;
  }
}

namespace {

struct MirroredCharacters {
  qv::IEngineClient* engine = nullptr;
  std::vector<std::string> states;
};

// A mirrored object has no class on the client (only the arena's object list gives one), so the
// server's characters are known by their names.
void CollectCharacter(qv::CEngineObject* object, void* user) {
  auto* found = static_cast<MirroredCharacters*>(user);
  const char* name = found->engine->GetObjectName(object);
  if (!found->engine->IsObjectFlag0x800(object) || name == nullptr ||
      std::strncmp(name, kCharacterNamePrefix, sizeof(kCharacterNamePrefix) - 1) != 0) {
    return;
  }
  found->states.push_back(DescribeCharacterTracker(found->engine->GetModelInterface(), object, name));
}

struct MirroredPositions {
  qv::IEngineClient* engine = nullptr;
  std::vector<NamedPoint> points;
};

void CollectCharacterPosition(qv::CEngineObject* object, void* user) {
  auto* found = static_cast<MirroredPositions*>(user);
  const char* name = found->engine->GetObjectName(object);
  qv::Vec3 position;
  if (name == nullptr || std::strncmp(name, kCharacterNamePrefix, sizeof(kCharacterNamePrefix) - 1) != 0 ||
      found->engine->GetObjectPosition(object, &position) != 0) {
    return;
  }
  found->points.push_back(NamedPoint{name, position});
}

}  // namespace

void CGameClientShell::NameSectionPoints() {
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr) return;
  MirroredPositions found;
  found.engine = engine;
  const qv::Vec3 centre{0.0f, 0.0f, 0.0f};
  const qv::Vec3 halfSize{10000.0f, 10000.0f, 10000.0f};
  engine->FindObjectsInBox(centre, halfSize, &CollectCharacterPosition, &found);
  std::sort(found.points.begin(), found.points.end(),
            [](const NamedPoint& a, const NamedPoint& b) { return a.name < b.name; });
  found.points.insert(found.points.begin(), NamedPoint{"player", controls_.GetStats().position});
  const std::string text = SectionPointText(found.points);
  const char* arguments[] = {text.c_str()};
  qv::GetConsoleRepository().Execute("Render.Report.Points", 1, arguments);
}

void CGameClientShell::ReportTrackers() {
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr) return;
  MirroredCharacters mirrored;
  mirrored.engine = engine;
  const qv::Vec3 centre{0.0f, 0.0f, 0.0f};
  const qv::Vec3 halfSize{10000.0f, 10000.0f, 10000.0f};
  engine->FindObjectsInBox(centre, halfSize, &CollectCharacter, &mirrored);
  std::sort(mirrored.states.begin(), mirrored.states.end());
  const CGameServerShell* server = GetServerShell();
  if (server != nullptr) {
    std::vector<std::string> own = server->GetCharacterTrackers();
    std::sort(own.begin(), own.end());
    qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", TrackerStatesLine("server", own).c_str());
    qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", TrackerStatesLine("client", mirrored.states).c_str());
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: tracker states on server and client: %s (%zu characters)\n",
                                     own == mirrored.states ? "equal" : "different", own.size());
    return;
  }
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", TrackerStatesLine("client", mirrored.states).c_str());
}

void CGameClientShell::PrintReport() {
  PrintWorldReport(world_.Stats());
  ReportContentPackages();
  world_.ReportMirror();
  ReportTrackers();
  const bool connected = g_engineClient && g_engineClient->IsConnected();
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: connected to a server: %s\n",
                                   connected ? "yes" : "no");
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", online_.ReportLine().c_str());
  if (const CGameServerShell* server = GetServerShell()) {
    const ServerWorldStats stats = server->GetWorldStats();
    qv::GetConsoleRepository().Print(kGameColour, 0,
                                     "Game: server world holds %u objects (%u created, %u removed)\n",
                                     stats.live, stats.created, stats.removed);
    // The whole reach in one line: this process runs both shells.
    const CGameServerShell::ReachStats s = server->GetReachStats();
    qv::GetConsoleRepository().Print(
        kGameColour, 0,
        "Game: attachments %u, messages %u/%u to the client and %u/%u to the server, players placed %u, keys "
        "polled %u, console values %u/%u\n",
        s.attachments, reach_.messagesReceived, s.messagesSent, s.messagesReceived, reach_.messagesSent,
        s.playersPlaced, reach_.keysPolled, reach_.consoleGood + s.consoleGood,
        reach_.consoleAsked + s.consoleAsked);
  }
}

void CGameClientShell::Update() {
  ++frames_;
  if (!networkStarted_) {
    StartNetworkGame();
    if (qv::IEngineClient* engine = EngineClient()) {
      mesh_.Start(*engine);
      controls_.Start(*engine);
    }
    replay_.Start();
  }
  mesh_.Frame();
  replay_.Frame(frames_);
  controls_.Frame();
  world_.Frame(frames_);
  animations_.Frame();
  characterAnimation_.Frame();
  AreasFrame();
  const CPlayerControls::Stats& player = controls_.GetStats();
  sound_.Frame(GameSoundPlayer{player.position, controls_.GetHeading(), player.dashes});
  menu_.Frame(frames_ / kScoreFrames);
  intro_.Frame();
  textures_.Frame();
  profile_.Frame();
  online_.Frame();
  dynamicTexture_.Frame(frames_);
  ReachFrame();
  const uint32_t quitAfter = g_quitAfterFrames.Get();
  // The last frame of a report run: its present records where the players are.
  if (quitAfter != 0 && frames_ == quitAfter) NameSectionPoints();
  DrawFrame();
  // A report run keeps a picture of its last frame: the renderer saves the image it just presented
  // as a PNG in the user folder and its report reads the picture at the HUD's probe points.
  if (quitAfter != 0 && frames_ == quitAfter && g_renderer) g_renderer->SaveScreenshot(kReportScreenshot, nullptr);
  if (qv::IEngineClient* engine = EngineClient(); engine != nullptr && g_renderer) {
    lightVolumeBake_.Frame(*engine, *g_renderer.GetInterface(), scene_.GetParams());
  }
  const uint32_t afterFrozen = g_quitAfterServerFrozen.Get();
  const uint32_t afterMessages = g_quitAfterServerMessages.Get();
  const bool framesRun = quitAfter != 0 && frames_ >= quitAfter;
  const bool frozenLongEnough = afterFrozen != 0 && serverFrozenAt_ != 0 && frames_ >= serverFrozenAt_ + afterFrozen;
  const bool messagesIn = afterMessages != 0 && reach_.messagesReceived >= afterMessages;
  if (askedToQuit_ || !(framesRun || frozenLongEnough || messagesIn)) return;
  askedToQuit_ = true;
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %llu frames run, asking the engine to quit\n",
                                   static_cast<unsigned long long>(frames_));
  PrintReport();
  if (g_engineClient) g_engineClient->RequestQuit();
}

void CGameClientShell::DrawFrame() {
  if (!g_renderer) return;
  qv::IEngineClient* engine = EngineClient();
  if (engine != nullptr) {
    GatherObjectBoxes(*engine, &boxes_);
  } else {
    boxes_.clear();
  }
  const CPlayerControls::Stats& player = controls_.GetStats();
  GameScreenLayers layers;
  layers.underHud = [this] { menu_.Draw(); };
  layers.overHud = [this](qv::IRenderDrawPrim& drawPrim) { intro_.Draw(drawPrim); };
  frame_.Draw(*g_renderer.GetInterface(), engine != nullptr ? engine->GetRenderDrawPrim() : nullptr,
              FollowCamera(player.position, controls_.GetHeading()), boxes_, hud_, textures_.LoadedShare(),
              kSampleClearColour, layers);
  // With vsync the present is what keeps the main loop from running faster than the display.
  g_renderer->Present(0);
}

uint32_t CGameClientShell::QueryNetState() {
  qv::IEngineClient* engine = EngineClient();
  return engine != nullptr && engine->IsQuitPending() ? qv::kClientNetStateCancelJoin : 0;
}

void CGameClientShell::StartNetworkGame() {
  networkStarted_ = true;
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr) return;
  const char* address = g_connectTo.Get();
  if (address != nullptr && address[0] != '\0') {
    const int32_t result = engine->ConnectToServer(address, nullptr, nullptr);
    joinedServer_ = result == 0;
    const char* outcome = result == 0 ? "connected" : result == kJoinCancelled ? "cancelled" : "failed";
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: joining %s: %s (%d)\n", address, outcome, result);
    return;
  }
  const uint32_t port = g_hostPort.Get();
  if (port > kHighestPort) {
    // Out of range values never fall back to some other kind of server.
    qv::GetConsoleRepository().Print(
        kGameColour, 0, "Game: Game.HostPort %u is not a UDP port (1 to %u); no server started\n", port,
        kHighestPort);
    return;
  }
  if (port == 0 && !g_localServer.Get()) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: playing without a server\n");
    return;
  }
  const bool started =
      port != 0 ? engine->StartHostedServer(nullptr, static_cast<uint16_t>(port), nullptr, kHostedConnections)
                : engine->StartLocalServer(nullptr);
  if (!started) {
    // A server that was made but did not start stays until it is destroyed.
    engine->DestroyLocalServer();
    if (port != 0) {
      qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the server could not host on UDP port %u\n",
                                       port);
    } else {
      qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the server could not be started\n");
    }
    return;
  }
  if (port != 0) qv::GetConsoleRepository().Print(kGameColour, 0, "Game: hosting on UDP port %u\n", port);
  const bool connected = engine->ConnectToLocalServer();
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: local server started, %s\n",
                                   connected ? "connected through the loopback driver" : "not connected");
}

void CGameClientShell::OnPreTerm() {
  // The engine removes the objects with the main world right after this, and terminates the sound
  // manager soon after: the sound lets go of both first.
  sound_.Stop();
  // The engine destroys the user-interface manager after the module is gone.
  menu_.Stop();
  world_.SetObserver(nullptr);
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", volumes_.ReportLine().c_str());
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", bubble_.ReportLine().c_str());
  // The scene lets go of its handles first: its overlay holds the dynamic texture.
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", scene_.ReportLine().c_str());
  scene_.Stop();
  // The renderer still runs: the texture's device side goes with it.
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", dynamicTexture_.ReportLine().c_str());
  dynamicTexture_.Stop();
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", frame_.ReportLine().c_str());
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", intro_.ReportLine().c_str());
  intro_.Stop();
  hud_.Stop();
  volumes_.Stop();
  bubble_.Stop();
  controls_.Report();
  controls_.Stop();
  replay_.Stop();
  world_.Stop();
}

void CGameClientShell::OnEngineTerm() {
  textures_.Stop();
  animations_.End();
  characterAnimation_.End();
  mesh_.Stop();
  profile_.Stop();
  online_.Stop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const double meanMs = frames_ > 0 ? seconds * 1000.0 / static_cast<double>(frames_) : 0.0;
  qv::GetConsoleRepository().Print(
      kGameColour, 0, "Game: client shell ends after %llu frames (%.1f s, mean frame time %.3f ms)\n",
      static_cast<unsigned long long>(frames_), seconds, meanMs);
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %u game objects left\n", GetLiveSampleObjects());
  qv::GetConsoleRepository().Print(
      kGameColour, 0,
      "Game: client reach: keys polled %u (%u down), messages %u received from the server, %u sent to the "
      "server, attachments updated %u times, console values %u/%u\n",
      reach_.keysPolled, reach_.keysDown, reach_.messagesReceived, reach_.messagesSent,
      reach_.attachmentUpdates, reach_.consoleGood, reach_.consoleAsked);
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", sound_.ReportLine().c_str());
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", menu_.ReportLine().c_str());
  qv::GetConsoleRepository().Print(kGameColour, 0, "%s\n", textures_.ReportLine().c_str());
}

void CGameClientShell::OnDisconnected(uint32_t code, const char16_t* errorText) {
  char text[1024] = {};
  qv::Utf16ToUtf8(errorText, text, sizeof(text));
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: disconnected (code %u): %s\n", code,
                                   text[0] != '\0' ? text : "no error text");
  // A server that failed stays failed (and a local one keeps failing every frame, so this shell
  // is not updated again): the sample game has no menu to go back to, so it ends.
  if (askedToQuit_ || quitting_) return;
  if (text[0] != '\0') {
    askedToQuit_ = true;
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the server failed; asking the engine to quit\n");
    if (qv::IEngineClient* engine = EngineClient()) engine->RequestQuit();
    return;
  }
  // Without a window nobody could end a run that has nothing left to play.
  if (!joinedServer_ || !RunsWithoutWindow()) return;
  askedToQuit_ = true;
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the server is gone; the run ends after %llu frames\n",
                                   static_cast<unsigned long long>(frames_));
  PrintReport();
  if (qv::IEngineClient* engine = EngineClient()) engine->ShutdownWithError(kServerLostText);
}

// The server tells this client when it enters the server's world (the world information) and when
// it is sent out of it (the signal). Leaving empties the engine's copy of the server's objects:
// the server forgets what the client holds and sends everything again when the client comes
// back, so a copy kept across the absence would hold objects the server removed meanwhile.
void CGameClientShell::OnWorldInfo(const char* worldName, double gameTime) {
  if (qv::IEngineClient* engine = EngineClient()) engine->EnterWorld(worldName, gameTime);
}

void CGameClientShell::OnServerSignal() {
  if (qv::IEngineClient* engine = EngineClient()) engine->ExitWorld();
  readySent_ = false;  // entering again is told again
}

void CGameClientShell::GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) {
  uint32_t n = 0;
  const qv::GameObjectClassDescriptor* descriptors = GetSampleClasses(&n);
  if (classes != nullptr) *classes = descriptors;
  if (count != nullptr) *count = n;
}

}  // namespace game
