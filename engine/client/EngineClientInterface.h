// What the game module asks of the engine client through the registry ("IEngineClient.Default").
// Only the operations the game module needs so far, in the order of the full table (the vtable
// order is shared with the module, so a new operation goes where the table puts it).
//
// Results: 0 success; 1 refused; 60 a null argument; 73 the client has no world service (no
// objects exist before start-up or after termination).
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/net/driver/NetDriver.h"

namespace qv {

class CEngineObject;
class GameObjectClass;
struct ObjectCreateParams;

inline constexpr char kEngineClientInterfaceName[] = "IEngineClient.Default";

// Called for each object a query finds.
using ObjectQueryCallback = void (*)(CEngineObject* object, void* userData);

class IEngineClient : public IBaseInterface {
 public:
  // The object's update countdown in seconds: when it runs out the object pass calls the game
  // instance's OnCountdownExpired once (re-arm it from there).
  virtual int32_t SetObjectFloatValue(CEngineObject* object, float seconds) = 0;
  // The class record of that name (case-insensitive), or null.
  virtual GameObjectClass* FindClass(const char* name) = 0;
  // The object's name; "" when it has none or for null.
  virtual const char* GetObjectName(CEngineObject* object) = 0;
  // True for an object the client mirrors from a server (state 0x800); false for null.
  virtual bool IsObjectFlag0x800(CEngineObject* object) = 0;
  virtual int32_t GetObjectRotation(CEngineObject* object, Quaternion* rotation) = 0;
  virtual int32_t GetObjectPosition(CEngineObject* object, Vec3* position) = 0;
  // A forced move (bodies teleported), skipped when the position is unchanged.
  virtual int32_t SetObjectPosition(CEngineObject* object, const Vec3& position) = 0;
  // A move skipped when the position is unchanged; flags bit 0 teleports the bodies, otherwise
  // they are driven there over the frame.
  virtual int32_t MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags) = 0;
  // Every object in the quadtree whose bounds overlap the box; 60 without a callback.
  virtual int32_t FindObjectsInBox(const Vec3& centre, const Vec3& halfSize, ObjectQueryCallback callback,
                                   void* userData) = 0;
  // An object of the record's class (its world defaults to the main world), told OnCreated and
  // OnAddedToWorld; the record's object field takes it too. Null when the record names no class,
  // the instance refuses the record or no object can be made.
  virtual CEngineObject* CreateGameObject(ObjectCreateParams* params) = 0;
  // 60 for null, 1 for an object replicated from the server; an object with a game instance goes
  // at the next object-manager update, others at once.
  virtual int32_t RemoveObject(CEngineObject* object) = 0;
  // Set 0 engine flags, 1 user flags (other sets read 0).
  virtual int32_t GetObjectFlags(CEngineObject* object, uint32_t set, uint32_t* flags) = 0;
  // new = (old & ~mask) | (bits & mask).
  virtual int32_t SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits, uint32_t mask) = 0;
  // A server in this process, hosting on UDP too (port, bind address, connection limit) or only
  // for this client: true when it was created and started (false when one already exists). The
  // create data go to the game module's CreateServerShell. A server that started but could not
  // open its loopback driver or host is destroyed again (false); one that did not start is kept
  // until DestroyLocalServer.
  virtual bool StartHostedServer(void* createData, uint16_t port, const char* bindAddress,
                                 uint32_t maxConnections) = 0;
  virtual bool StartLocalServer(void* createData) = 0;
  // Deletes the server in this process (nothing when none exists).
  virtual void DestroyLocalServer() = 0;
  // Connects through the loopback driver; false without a local server or with a link already.
  virtual bool ConnectToLocalServer() = 0;
  // Connects over UDP to "address[:port]": 0 connected, 9 a link exists, 8 no UDP driver, else
  // the driver's answer. progress is asked while waiting; false from it cancels.
  virtual int32_t ConnectToServer(const char* address, ConnectProgressCallback progress, void* userData) = 0;
  // Drops the server connection.
  virtual void Disconnect() = 0;
  virtual bool IsConnected() = 0;
  // Ends the main loop once the client shell agrees (IClientShell::CanQuit).
  virtual void RequestQuit() = 0;
  // Stores a quit flag and an exit code that no engine code reads; it does not end the loop.
  virtual void RequestQuitWithCode(int32_t code) = 0;
  // The client shell follows the server's world with these: it enters on the server's world
  // information (IClientShell::OnWorldInfo, with its name and time) and must leave on the
  // server's signal (IClientShell::OnServerSignal), because the server then forgets what the
  // client holds and sends its worlds and objects again from scratch. Entering tells the shell
  // the server time and OnEnterWorld and answers true. Leaving tells it OnExitWorld (when it was
  // in a world) and always empties the mirror of the server's objects, worlds and bundles.
  virtual bool EnterWorld(const char* worldName, double serverTime) = 0;
  virtual void ExitWorld() = 0;
  virtual bool IsInWorld() = 0;
  // The object pass of the client's objects (update countdowns) over the game timer's frame.
  virtual void UpdateObjects() = 0;

  // Operations of this engine beyond the full table, after all of it.

  // True while a quit waits for the client shell's agreement: the window was closed or a quit
  // message posted, or RequestQuit was called. The main loop does not run while a join waits for
  // the server's reply, so a shell that wants a quit to cancel the join asks this from
  // QueryNetState.
  virtual bool IsQuitPending() = 0;
};

}  // namespace qv
