// What the game module (and engine code of other areas) asks of the engine client through the
// registry ("IEngineClient.Default"): the shared IEngineCommon table (slots 0-100, see
// app/gamemodule/EngineCommon.h) and then the client's own operations from slot 101 on. The
// order is part of the interface: the module calls by position. Every operation acts on the
// process's current client and answers 73 (or null / false) while there is none. Slots that
// place, remove or resolve the attachments of an object answer 60 for one the client did not make
// (a local server's objects live in the same process).
//
// Results as in EngineCommon.h.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/EngineCommon.h"
#include "engine/net/driver/NetDriver.h"

namespace qv {

class CModelFile;
class IEngineCursor;
class INetGroup;
class INetMesh;
class IRenderCustomDraw;
class IRenderDrawPrim;
class IRenderMovieMgr;
class IRenderTextureMgr;
class IRenderer;
class ISoundMgr;
class IUIMgr;

inline constexpr char kEngineClientInterfaceName[] = "IEngineClient.Default";

// Called for each polygon of a world-model plane query with its vertices in world space, its
// world-space normal and its info; false ends the query.
using PlanePolygonCallback = bool (*)(uint32_t vertexCount, const Vec3* vertices, const Vec3& normal,
                                      const PolygonInfo& info, void* userData);

class IEngineClient : public IEngineCommon {
 public:
  // ---- 101-105: renderer and sound services (null when none is registered).
  virtual IRenderer* GetRenderer() = 0;                  // 101 "IRenderer.Default"
  virtual IRenderCustomDraw* GetRenderCustomDraw() = 0;  // 102 "IRenderCustomDraw.Default"
  virtual IRenderTextureMgr* GetRenderTextureMgr() = 0;  // 103 "IRenderTextureMgr.Default"
  virtual IRenderMovieMgr* GetRenderMovieMgr() = 0;      // 104 "IRenderMovieMgr.Default"
  virtual ISoundMgr* GetSoundMgr() = 0;                  // 105 "ISoundMgr.Client"
  // 106: the named console values written to a settings file; 0 on success.
  virtual int32_t SaveConsoleVars(const char* path, uint32_t count, const char* const* names) = 0;
  // 107: the world model's collision polygons near `point` (within `radius`), each clipped to the
  // front of the caller's planes, handed to `callback`. 60 unless a world model and a callback
  // are given; 0 when done (also without a plane tree); 1 when the callback ended the query.
  virtual int32_t IntersectWorldModelPlanes(CEngineObject* object, const Vec3& point, float radius,
                                            uint32_t planeCount, const Plane* planes,
                                            PlanePolygonCallback callback, void* userData) = 0;
  // 108: the key's state now (virtual-key code); 60 for a null out.
  virtual int32_t IsKeyDown(uint32_t virtualKey, bool* down) = 0;
  virtual IRenderDrawPrim* GetRenderDrawPrim() = 0;  // 109 "IRenderDrawPrim.Default"
  virtual IEngineCursor* GetCursor() = 0;            // 110 "IEngineCursor.Default"
  virtual IUIMgr* GetUIMgr() = 0;                    // 111 the user-interface manager

  // ---- 112-116: servers in this process and connections.
  // A server in this process, hosting on UDP too (port, bind address, connection limit) or only
  // for this client: true when it was created and started (false when one already exists). The
  // create data go to the game module's CreateServerShell. A server that started but could not
  // open its loopback driver or host is destroyed again (false); one that did not start is kept
  // until DestroyLocalServer.
  virtual bool StartHostedServer(void* createData, uint16_t port, const char* bindAddress,
                                 uint32_t maxConnections) = 0;  // 112
  virtual bool StartLocalServer(void* createData) = 0;          // 113
  virtual void DestroyLocalServer() = 0;                        // 114 nothing when none exists
  // 115: through the loopback driver; false without a local server or with a link already.
  virtual bool ConnectToLocalServer() = 0;
  // 116: over UDP to "address[:port]": 0 connected, 9 a link exists, 8 no UDP driver, else the
  // driver's answer. progress is asked while waiting; false from it cancels.
  virtual int32_t ConnectToServer(const char* address, ConnectProgressCallback progress, void* userData) = 0;
  // 117: the server's id of this client (player index 0 only: 60 else; 63 without a link).
  virtual int32_t GetClientId(uint32_t playerIndex, uint8_t* id) = 0;
  virtual int32_t SetBandwidth(uint32_t bitsPerSecond) = 0;  // 118 the rate asked of the server
  virtual void Disconnect() = 0;                             // 119
  virtual bool IsConnected() = 0;                            // 120
  // 121: ends the main loop once the client shell agrees (IClientShell::CanQuit).
  virtual void RequestQuit() = 0;
  // 122: stores a quit flag and an exit code that no engine code reads; the loop goes on.
  virtual void RequestQuitWithCode(int32_t code) = 0;
  // 123: once per process: the formatted text (UTF-16 format; %s/%ls take UTF-16, %hs UTF-8; at
  // most 512 units) ends the program with an error box.
  virtual void ShutdownWithError(const char16_t* format, ...) = 0;

  // ---- 124-128: video.
  virtual int32_t GetDeviceSettings(DeviceSettings* settings) = 0;  // 124 60 for null
  // 125: 0; 72 when the mode failed and the previous settings were set again, 48 when that failed
  // too. Success clears the released-by-game mark.
  virtual int32_t SetDeviceSettings(const DeviceSettings* settings) = 0;
  // 126: flag 1 minimises, 2 hides the window; without flag 4 the video counts as released by
  // the game (the main loop then leaves it released).
  virtual int32_t ReleaseVideo(uint32_t flags) = 0;
  // 127: device settings from the console values, then the video mode; a failure takes the
  // client's start-up error path.
  virtual int32_t ApplyVideoSettings() = 0;
  virtual void DebugPrintf(const char* format, ...) = 0;  // 128 nothing

  // ---- 129-133: messages to the server; mesh and group.
  // 129, 130: client messages 11 and 10; 73 without a connection, 1 when sending fails. 130
  // answers 60 (nothing sent) for a player index other than 0.
  virtual int32_t SendToServer(CNetMessageWrite* message, uint32_t flags) = 0;
  virtual int32_t SendToServerWithObject(CNetMessageWrite* message, uint32_t playerIndex, uint32_t flags) = 0;
  // 131: the server's IPv4 address (4 bytes) and port.
  virtual int32_t GetServerAddress(uint8_t* address, uint16_t* port) = 0;
  // 132, 133: a new idle session mesh (its connections: flags 0, peer-to-peer channel 0) and a
  // new idle net group, over the client's online service (engine/net/mesh/Mesh.h); null when none
  // could be made. The caller owns each and deletes it through the face, never from inside one of
  // its own events.
  virtual INetMesh* CreateNetMesh() = 0;    // 132
  virtual INetGroup* CreateNetGroup() = 0;  // 133

  // ---- 134-147: attachments, models, sockets, content, worlds, system keys, objects.
  // 134: every attachment's child takes its attachment transform, depth first; 60 for null.
  virtual int32_t UpdateAttachments(CEngineObject* object) = 0;
  virtual uint32_t GetModelUseCount(CModelFile* model) = 0;         // 135 0 for null
  virtual int32_t GetUdpSocket(int32_t* socket) = 0;                // 136 61 without a UDP driver
  virtual int32_t IsServerLinkLocal(bool* local) = 0;               // 137
  virtual int32_t StartContentScan(uint32_t kind, bool force) = 0;  // 138
  virtual bool IsContentReady(uint32_t flag) = 0;                   // 139
  virtual int32_t MountContentPackages(uint32_t value) = 0;         // 140
  virtual int32_t UnmountContentPackages() = 0;                     // 141
  // 142-144: the client shell follows the server's world with these: it enters on the server's
  // world information (IClientShell::OnWorldInfo, with its name and time) and must leave on the
  // server's signal (IClientShell::OnServerSignal), because the server then forgets what the
  // client holds and sends its worlds and objects again from scratch. Entering tells the shell
  // the server time and OnEnterWorld and answers true. Leaving tells it OnExitWorld (when it was
  // in a world) and always empties the mirror of the server's objects, worlds and bundles.
  virtual bool EnterWorld(const char* worldName, double serverTime) = 0;
  virtual void ExitWorld() = 0;
  virtual bool IsInWorld() = 0;
  virtual int32_t SetBlockSystemKeys(bool block) = 0;   // 145
  virtual int32_t GetBlockSystemKeys(bool* block) = 0;  // 146
  // 147: the object pass of the client's objects (update countdowns) over the game timer's frame.
  virtual void UpdateObjects() = 0;
  virtual IEngineModel* GetModelInterfaceAgain() = 0;  // 148 as slot 6
  virtual void* Reserved149() = 0;                     // 149 null

  // ---- 150-155: console records; the Boolean setters write "True" or "False".
  virtual int32_t SetConsoleVarFromFloat(CConsoleValue* value, float number) = 0;
  virtual int32_t SetConsoleVarFromString(CConsoleValue* value, const char* text) = 0;
  virtual int32_t SetConsoleVarBool(const char* name, bool flag) = 0;
  virtual int32_t SetConsoleVarFromBool(CConsoleValue* value, bool flag) = 0;
  virtual float GetConsoleVarFloat2(CConsoleValue* value) = 0;
  virtual uint32_t GetConsoleVarFlags(CConsoleValue* value) = 0;

  // ---- Beyond the table, after all of it.

  // True while a quit waits for the client shell's agreement: the window was closed or a quit
  // message posted, or RequestQuit was called. The main loop does not run while a join waits for
  // the server's reply, so a shell that wants a quit to cancel the join asks this from
  // QueryNetState.
  virtual bool IsQuitPending() = 0;
};

}  // namespace qv
