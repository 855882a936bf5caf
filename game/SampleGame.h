// The sample game: the client shell, its input handler and the server shell that the game
// module's exports create. It reaches the engine only through registered interfaces and the
// console; its few world objects (GameObjects.h) are created, moved and removed through
// IEngineClient, the player's object moves by the actions bound to keys, mouse and pad
// (PlayerControls.h; "Game.Input.Replay" plays them from a script, InputReplay.h), and with
// "Game.Mesh.*" values the client shell joins processes into a session mesh (GameMesh.h); its
// sounds play through the engine's sound manager (GameSound.h). The server's characters are model
// instances that walk or idle by speed (Characters.h), posed by the job engine the client shell
// picks (CharacterAnimation.h). Later it grows into the arena game.
//
// Threads: the engine calls every shell and handler operation on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/app/gamemodule/ServerShell.h"
#include "game/ArenaWorld.h"
#include "game/CharacterAnimation.h"
#include "game/Characters.h"
#include "game/Contraptions.h"
#include "game/GameAnimation.h"
#include "game/GameBubble.h"
#include "game/GameDynamicTexture.h"
#include "game/GameFrame.h"
#include "game/GameHud.h"
#include "game/GameInputHandler.h"
#include "game/GameIntro.h"
#include "game/GameMenu.h"
#include "game/GameMesh.h"
#include "game/GameObjects.h"
#include "game/GameOnline.h"
#include "game/GameProfile.h"
#include "game/GameResourceFile.h"
#include "game/GameServerWorld.h"
#include "game/GameSound.h"
#include "game/GameTextures.h"
#include "game/GameVolumes.h"
#include "game/InputReplay.h"
#include "game/LightVolumeBake.h"
#include "game/PhysicsScene.h"
#include "game/PlayerControls.h"
#include "game/Rovers.h"
#include "game/SampleScene.h"
#include "game/TrackVehicle.h"
#include "game/Walker.h"

namespace game {

class CGameClientShell final : public qv::IClientShell {
 public:
  CGameClientShell() = default;
  ~CGameClientShell() override = default;

  void Update() override;
  int32_t OnEngineInitialized(qv::DriverSettings* driverSettings,
                              const qv::DeviceSettings* deviceSettings) override;
  void OnEngineTerm() override;
  void OnActivated() override {}
  void Reserved() override {}
  qv::IClientInputHandler* GetInputHandler() override { return &input_; }
  // A server that failed (an error text) ends the game. So does a joined server that went away
  // while the game runs without a window (nobody could close it): the report comes first, and the
  // run ends with an error, so with a non-zero exit code.
  void OnDisconnected(uint32_t code, const char16_t* errorText) override;
  void OnEnterWorld(const char*) override {}
  void OnExitWorld() override {}
  // Counts the server shell's messages to this client.
  void OnMessage(qv::CNetMessageRead* message) override;
  void OnObjectRemoved(qv::CEngineObject*) override {}
  void OnObjectMessage(qv::CEngineObject*, qv::CNetMessageRead*) override {}
  // A quit request (the window closed, say) cancels a join that waits for the server's reply: the
  // engine's main loop, which would act on it, does not run until the join ends.
  uint32_t QueryNetState() override;
  void GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) override;
  // The client follows the server's world: it enters on the world information and leaves on the
  // server's signal (GameClientShell.cpp tells why).
  void OnWorldInfo(const char* worldName, double gameTime) override;
  void OnServerSignal() override;
  void OnPreTerm() override;
  // Starts or joins the server the console variables ask for (first frame).
  void StartNetworkGame();
  void SetServerTime(double) override {}
  // The sample game has nothing to save or confirm: it always agrees. The links that go while
  // the engine ends are no lost server.
  bool CanQuit() override {
    quitting_ = true;
    return true;
  }
  void OnVideoReleased() override {}

  uint64_t GetFrameCount() const { return frames_; }
  bool HasAskedToQuit() const { return askedToQuit_; }
  SampleWorldStats GetWorldStats() const { return world_.Stats(); }

  // What the client asked of the engine beyond its objects (GameReach.h).
  struct ReachStats {
    uint32_t keysPolled = 0;
    uint32_t keysDown = 0;
    uint32_t messagesReceived = 0;  // from the server shell
    uint32_t messagesSent = 0;      // to the server shell
    uint32_t attachmentUpdates = 0;
    uint32_t consoleGood = 0;
    uint32_t consoleAsked = 0;
  };
  ReachStats GetReachStats() const { return reach_; }

 private:
  // This frame's key poll, message to the server, attachment update and console values.
  void ReachFrame();
  void PrintReport();
  // The characters' tracker states as this client mirrors them and, when the server runs in this
  // process, as the server has them, with whether they agree.
  void ReportTrackers();
  // Names the player's and the mirrored characters' positions to the renderer, whose run report
  // tells the render section holding each (SectionPoints.h).
  void NameSectionPoints();
  void StartMenu();
  // This frame's volume counts and bubble, over the objects the client's world holds.
  void AreasFrame();
  // This frame's drawing (GameFrame.h) and its present.
  void DrawFrame();

  ReachStats reach_;
  bool readySent_ = false;  // the server shell was told this client entered its world
  // Hands the window's input to the menu below (declared later, but only bound here).
  CGameInputHandler input_{menu_};
  CSampleWorld world_;
  // The session mesh the "Game.Mesh.*" values ask for (GameMesh.h); idle without them.
  CGameMesh mesh_;
  // The player's bindings and object (PlayerControls.h), and the scripted input that
  // "Game.Input.Replay" asks for (InputReplay.h).
  CPlayerControls controls_;
  CInputReplay replay_;
  // The sound bank outlives the sound, which gives it back when it stops.
  std::unique_ptr<CGameResourceFile> soundBank_;
  CGameSound sound_;
  // The menu movie over the game (GameMenu.h); the file outlives the menu, which gives it back.
  CGameTextures textures_;
  std::unique_ptr<CGameResourceFile> menuFile_;
  CGameMenu menu_;
  // The sample animation set, loaded at start-up and reported once it is there (GameAnimation.h).
  CGameAnimationSet animations_;
  // The characters' job engine and property tracks (CharacterAnimation.h).
  CCharacterAnimation characterAnimation_;
  // The player's position goes to the server every kPlayerFrames frames (its character follows it).
  uint32_t playerMessages_ = 0;
  // The client's objects this frame, counted in the arena's volumes and kept in a bubble around
  // the player (GameVolumes.h, GameBubble.h).
  GameObjectSpots spots_;
  CGameVolumes volumes_;
  CGameBubble bubble_;
  // The run counter kept through storage requests (GameProfile.h).
  CGameProfile profile_;
  // The online service, started with the game and stopped at its end (GameOnline.h).
  CGameOnline online_;
  // A small picture rewritten every frame through the renderer's texture service
  // (GameDynamicTexture.h).
  CGameDynamicTexture dynamicTexture_;
  // The frame the client draws: its objects' bounds and its HUD (GameFrame.h, GameHud.h).
  CGameHud hud_;
  CGameIntro intro_;
  // The lights, glass pane, overlay and scene parameters of the frame's scene render
  // (SampleScene.h); the overlay shows the dynamic texture.
  CSampleScene scene_;
  CLightVolumeBake lightVolumeBake_;  // "+BakeLightVolume"
  CGameFrame frame_;
  std::vector<ObjectBox> boxes_;
  uint64_t frames_ = 0;
  uint64_t serverFrozenAt_ = 0;  // the client frame the server's freeze notice came in (0: none yet)
  bool askedToQuit_ = false;
  bool quitting_ = false;       // the engine ends the program
  bool networkStarted_ = false;
  bool joinedServer_ = false;   // joined a server of another process ("Game.ConnectTo")
  std::chrono::steady_clock::time_point started_{};  // when the engine finished initialising
};

class CGameServerShell final : public qv::IServerShell {
 public:
  CGameServerShell() = default;
  ~CGameServerShell() override = default;

  // Loads and runs the sample world.
  uint32_t OnInit() override;
  void OnTerm() override;
  void OnActivated() override {}
  // Every joining client gets a player and is let into the world at once.
  void OnClientAdded(qv::CClientLink* client) override;
  // The client's player leaves the shell's list with it: the engine frees it.
  void OnClientRemoved(qv::CClientLink* client) override;
  // A fixed server frame time (Game.Server.FrameMs) holds from the world's first frame.
  void OnLoadWorld() override;
  // The arena world and the physics scene go with the loaded world.
  void OnUnloadWorld() override;
  void OnWorldRunning() override {}
  // A player in the world is placed (SetPlayerPosition) and gets the shell's messages.
  void OnClientEnterWorld(qv::PlayerEntry* player) override;
  void OnClientExitWorld(qv::PlayerEntry* player) override;
  void UpdatePaused() override {}
  // Spawns the server world on the first running frame, drops the physics scene's tumblers once
  // the arena world exists, and moves the world. A server started from a save restores it once
  // the arena world exists and takes the restored objects instead of spawning its own.
  void Update() override;
  // Counts the client shells' messages; a client that tells it entered the world is made ready,
  // and its players enter the server's world.
  void OnClientMessage(qv::CClientLink*, qv::PlayerEntry*, qv::CNetMessageRead* message) override;
  void OnEngineMessage(qv::CClientLink*, qv::CNetMessageRead*) override {}
  void GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) override;
  void OnSaveWorld(qv::CNetMessageWrite*) override {}
  void OnRestoreWorld(qv::CNetMessageRead*) override {}

  ServerWorldStats GetWorldStats() const { return world_.Stats(); }
  PhysicsSceneStats GetPhysicsStats() const { return scene_.Stats(); }
  // Each character's tracker state (Characters.h, TrackerStates.h).
  std::vector<std::string> GetCharacterTrackers() const { return characters_.TrackerStates(); }

  // What the server asked of the engine beyond its objects (GameReach.h).
  struct ReachStats {
    uint32_t playersPlaced = 0;  // SetPlayerPosition calls that took
    uint32_t attachments = 0;
    uint32_t messagesSent = 0;  // to client shells, all players together
    uint32_t messagesReceived = 0;
    uint32_t consoleGood = 0;
    uint32_t consoleAsked = 0;
  };
  ReachStats GetReachStats() const;

 private:
  struct Player {
    qv::PlayerEntry* entry = nullptr;
    uint32_t messagesSent = 0;
  };
  // This frame's player placement, messages and console values, and the "Game.FailServer" switch.
  void ReachFrame(qv::IEngineServer& engine);
  void PlacePlayer(qv::IEngineServer& engine, qv::PlayerEntry* player);

  // The players in the world, and the player each client was given (AddPlayerOp), by client.
  std::vector<Player> players_;
  std::vector<std::pair<qv::CClientLink*, qv::PlayerEntry*>> clientPlayers_;
  ReachStats reach_;
  bool failedOnPurpose_ = false;
  // Prints "Game: <n> bodies, <m> asleep" for the scene's tumblers and what became of the
  // contraptions' joints and where the walker and the vehicle went, then ends them all.
  void EndPhysicsScene();
  // The server world's objects and the rovers, made by the game (not restored).
  void StartServerWorld();
  void StartRovers();
  void StartServerObjects();

  CServerWorld world_;
  CRovers rovers_;
  // The players' characters and the server's walking ones (Characters.h).
  CCharacters characters_;
  CPhysicsScene scene_;
  CContraptions contraptions_;
  CWalker walker_;
  CTrackVehicle vehicle_;
  CArenaWorld arena_;
  // The same animation file as the client's, through the same resource handle (GameAnimation.h).
  CGameAnimationSet animations_;
  bool sceneStarted_ = false;  // the tumblers were dropped into the arena world
  uint64_t frames_ = 0;
  uint64_t lastJoinFrame_ = 0;  // the server frame at which the latest client joined
  uint64_t frozenFrame_ = 0;    // the server frame of the latest freeze
  // Players whose clients are still to be told of the freeze: all at the freeze, and each that
  // enters the world while it stands still. They hear of it the frame after.
  std::vector<qv::PlayerEntry*> toTellFrozen_;
  void AnnounceFreeze(qv::IEngineServer& engine);
};

// The server shell the module made, while it exists (the client shell reports its world).
const CGameServerShell* GetServerShell();

}  // namespace game
