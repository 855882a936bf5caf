// IEngineCommon: the operations the engine client and the engine server share, slot for slot.
// IEngineClient (client/EngineClientInterface.h) and IEngineServer (server/EngineServerInterface.h)
// both start with this table and add their own operations after it. The game module calls the
// operations by their position in the table, so the order below is part of the interface: the
// comment before each group gives its slot numbers (0 and 1 are IBaseInterface's destructor and
// GetClassName). Reserved slots are real functions so that no later slot moves; never add an
// overload or a new virtual here.
//
// Results: 0 success; 1 failure or refused; 60 a null or wrong-kind argument; 61 not found;
// 63 not connected; 73 a service, world or connection is missing. Yes/no operations answer a
// boolean. "Object" is an engine object, "world" a CWorld, "class" a game object class record,
// a console record a value of the side's console state. Operations that change an object notify
// its owner as the engine object does. Unless a slot says otherwise, the same operation acts on
// the client's objects and services through IEngineClient and on the server's through
// IEngineServer.
//
// Threads: main thread only (the local server runs inside the client frame).
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/ShellTypes.h"
#include "engine/core/math/Math.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class CConsoleValue;
class CClientRequestObject;
class CObjectLink;
class CWorld;
class GameObjectClass;
class IEngineAnimation;
class IBubbleMgr;
class IEngineModel;
class IEnginePhysics;
class IEngineTimer;
class IFileMgr;
class IFileStorageRequestMgr;
class IGameInstance;
class IResourceBundleMgr;
class IResourceMgr;
class IStreamIn;
class IStreamOut;
class IVolumeBrushMgr;
struct BlockChainBlock;
struct ObjectAttachment;
struct ObjectCreateParams;
struct SegmentHit;
struct SegmentQuery;

// Modes of OpenFileOutStream (slot 77).
inline constexpr uint32_t kFileOutCreate = 0;
inline constexpr uint32_t kFileOutAppend = 1;

// Called for each object a box or sphere query finds.
using ObjectQueryCallback = void (*)(CEngineObject* object, void* userData);

// What a polygon query hands out with each polygon: its 16-bit id and the kind 1 (a world
// model's collision polygon).
struct PolygonInfo {
  uint16_t polygonId = 0;
  uint8_t kind = 1;
};

class IEngineCommon : public IBaseInterface {
 public:
  // ---- 2-13: services, each the cached pointer of an interface holder (null when none is
  // registered). The side's name suffix is ".Client" or ".Server" where the service has one.
  virtual IEnginePhysics* GetPhysics() = 0;                        // 2 "IEnginePhysics.<side>"
  virtual IResourceMgr* GetResourceMgr() = 0;                      // 3 "IResourceMgr.Default"
  virtual IFileStorageRequestMgr* GetFileStorageRequestMgr() = 0;  // 4 "IFileStorageRequestMgr.Default"
  virtual IEngineTimer* GetTimer() = 0;                            // 5 "IEngineTimer.<side>"
  virtual IEngineModel* GetModelInterface() = 0;                   // 6 "IEngineModel.<side>"
  virtual IEngineAnimation* GetAnimation() = 0;                    // 7 "IEngineAnimation.Default"
  virtual IVolumeBrushMgr* GetVolumeBrushMgr() = 0;                // 8 "IVolumeBrushMgr.<side>"
  virtual IBubbleMgr* GetBubbleMgr() = 0;                          // 9 "IBubbleMgr.<side>"
  virtual IFileMgr* GetFileMgr() = 0;                              // 10 "IFileMgr.Default"
  virtual IResourceBundleMgr* GetResourceBundleMgr() = 0;          // 11 "IResourceBundleMgr.Default"
  virtual void* Reserved12() = 0;                                  // 12 null
  // 13: the process-wide online request object; null before the client made it.
  virtual CClientRequestObject* GetRequestObject() = 0;

  // ---- 14, 15: object messages.
  // Client: for an object that is neither replicated nor has an object id but has a replication
  // node, the first object of its client slot gets the message (OnClientMessage); 1 otherwise.
  // Server: message 11 {object, message} to every client. flags unused on the client.
  virtual int32_t SendObjectMessageToClients(CEngineObject* object, CNetMessageWrite* message,
                                             uint32_t flags) = 0;
  // Client: 1 unless replicated; a replicated object without an object id hands the message to
  // the second object of its client slot (OnMessage); else message 6 goes to the server (73 no
  // connection, 1 send failed). Server: 1.
  virtual int32_t SendObjectMessageToServer(CEngineObject* object, CNetMessageWrite* message,
                                            uint32_t flags) = 0;

  // ---- 16-19: worlds.
  // A world (client kind 2, server kind 1 attached to replication) for the id, placed at
  // `transform`, with the id's object list spawned; 1 (nothing kept) on failure.
  virtual int32_t CreateWorld(uint32_t worldId, uint32_t spawnArgument, const RigidTransform& transform,
                              CWorld** world) = 0;
  virtual CWorld* GetObjectWorld(CEngineObject* object) = 0;  // 17 null-safe
  virtual CWorld* GetMainWorld() = 0;                         // 18
  virtual int32_t ReleaseWorld(CWorld* world) = 0;            // 19 queued for release

  // ---- 20-31: objects and classes.
  virtual int32_t SetObjectFloatValue(CEngineObject* object, float seconds) = 0;  // 20 update countdown
  virtual int32_t SetObjectActive(CEngineObject* object, bool active) = 0;        // 21
  virtual IGameInstance* GetObjectGameInstance(CEngineObject* object) = 0;        // 22 null-safe
  virtual GameObjectClass* FindClass(const char* name) = 0;                       // 23 case-insensitive
  virtual GameObjectClass* GetObjectClass(CEngineObject* object) = 0;             // 24 null-safe
  virtual GameObjectClassDescriptor* GetObjectClassDescriptor(CEngineObject* object) = 0;  // 25
  // 26: true when `base`'s descriptor lies on `objectClass`'s descriptor chain.
  virtual bool IsKindOfClass(GameObjectClass* objectClass, GameObjectClass* base) = 0;
  virtual const char* GetObjectName(CEngineObject* object) = 0;            // 27 "" when none
  virtual const char* GetObjectResourceString(CEngineObject* object) = 0;  // 28 "" when none
  // 29: list 0 the active objects, 1 the inactive ones.
  virtual CEngineObject* FindObjectInWorld(const char* name, CWorld* world, uint32_t list) = 0;
  // 30: the unique match over all of the side's worlds; null for none or several.
  virtual CEngineObject* FindObject(const char* name, uint32_t list) = 0;
  virtual bool IsObjectFlag0x800(CEngineObject* object) = 0;  // 31 replicated from a server

  // ---- 32-47: placement. Setters skip unchanged values; the client moves under 0.001 squared
  // distance are skipped too. The server's go through its move context (flags 3 for sets, 1 for
  // MoveObjectTo) so that replication learns of them.
  virtual int32_t GetObjectRotation(CEngineObject* object, Quaternion* rotation) = 0;                   // 32
  virtual int32_t SetObjectRotation(CEngineObject* object, const Quaternion& rotation) = 0;             // 33
  virtual int32_t GetObjectPosition(CEngineObject* object, Vec3* position) = 0;                         // 34
  virtual int32_t SetObjectPosition(CEngineObject* object, const Vec3& position) = 0;                   // 35
  virtual int32_t RefreshObjectPosition(CEngineObject* object) = 0;                                     // 36
  virtual int32_t GetObjectTransform(CEngineObject* object, ScaledTransform* transform) = 0;            // 37
  virtual int32_t GetObjectRigidTransform(CEngineObject* object, RigidTransform* transform) = 0;        // 38
  virtual int32_t SetObjectTransform(CEngineObject* object, const ScaledTransform& transform) = 0;      // 39
  virtual int32_t SetObjectRigidTransform(CEngineObject* object, const RigidTransform& transform) = 0;  // 40
  virtual int32_t GetObjectScale(CEngineObject* object, Vec3* scale) = 0;                               // 41
  virtual int32_t SetObjectScale(CEngineObject* object, const Vec3& scale) = 0;                         // 42
  virtual int32_t GetObjectExtents(CEngineObject* object, Vec3* halfExtents) = 0;                       // 43
  virtual int32_t SetObjectExtents(CEngineObject* object,
                                   const Vec3& halfExtents) = 0;                       // 44 not world models
  virtual int32_t GetObjectVelocity(CEngineObject* object, Vec3* velocity) = 0;        // 45
  virtual int32_t SetObjectVelocity(CEngineObject* object, const Vec3& velocity) = 0;  // 46 also state 4
  // 47: flags bit 0 teleports the bodies; otherwise they are driven to the new placement.
  virtual int32_t MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags) = 0;

  // ---- 48-54: colour and rendering.
  virtual int32_t GetObjectColor(CEngineObject* object, float* r, float* g, float* b, float* a) = 0;  // 48
  virtual int32_t SetObjectColorRGB(CEngineObject* object, float r, float g, float b) = 0;            // 49
  virtual int32_t SetObjectAlpha(CEngineObject* object, float a) = 0;                                 // 50
  virtual int32_t SetObjectColor32(CEngineObject* object, uint32_t argb) = 0;                         // 51
  // 52: the render id of a model instance (its render variant) or world model (its render
  // setting), the value slot 54 sets; 60 for other kinds.
  virtual int32_t GetObjectKindId(CEngineObject* object, uint16_t* id) = 0;
  // 53: the object's key in its world's key table (its property record); null when it has none.
  virtual int32_t GetObjectResourceKey(CEngineObject* object, const uint8_t** key) = 0;
  virtual int32_t SetObjectRenderVariant(CEngineObject* object, uint32_t value) = 0;  // 54 60 other kinds

  // ---- 55-58: queries. 60 without a callback.
  virtual int32_t FindObjectsInBox(const Vec3& centre, const Vec3& halfSize, ObjectQueryCallback callback,
                                   void* userData) = 0;  // 55
  virtual int32_t FindObjectsInSphere(const Vec3& centre, float radius, ObjectQueryCallback callback,
                                      void* userData) = 0;  // 56
  // 57, 58: the first object a segment hits; false when nothing is hit.
  virtual bool IntersectSegment(const SegmentQuery* query, SegmentHit* hit) = 0;
  virtual bool IntersectSegmentWithObject(const SegmentQuery* query, SegmentHit* hit,
                                          CEngineObject* object) = 0;
  virtual void Reserved59() = 0;                  // 59 nothing
  virtual void DebugPrint(const char* text) = 0;  // 60 nothing

  // ---- 61-67: console values of the side's console state.
  virtual CConsoleValue* FindConsoleVar(const char* name) = 0;        // 61 null for a null name
  virtual int32_t ExecuteConsoleCommand(const char* line) = 0;        // 62
  virtual float GetConsoleVarFloat(CConsoleValue* value) = 0;         // 63 0 for null
  virtual const char* GetConsoleVarString(CConsoleValue* value) = 0;  // 64 "" for null
  virtual bool GetConsoleVarBool(CConsoleValue* value) = 0;           // 65 the text is exactly "True"
  // 66, 67: create the value when missing; 60 for a null name.
  virtual int32_t SetConsoleVarFloat(const char* name, float value) = 0;
  virtual int32_t SetConsoleVarString(const char* name, const char* text) = 0;

  // ---- 68-73: socket and time.
  virtual int32_t OpenClientSocket(int32_t* socket) = 0;  // 68 73 without a UDP driver
  virtual double GetGameTimeSeconds() = 0;                // 69
  virtual uint32_t GetGameTimeMs() = 0;                   // 70
  virtual int32_t GetObjectUserValue(CEngineObject* object, uint32_t* value) = 0;  // 71
  virtual uint32_t GetFrameTimeMs() = 0;                                           // 72
  virtual float GetFrameTimeSeconds() = 0;                                         // 73

  // ---- 74-76: creation and removal.
  // 74: an object of the record's class; the record's object field takes it. Null on failure
  // (and on the server while no world is loaded).
  virtual CEngineObject* CreateGameObject(ObjectCreateParams* params) = 0;
  // 75: client 60 for null, 1 for a replicated object; server 1 for null. Queued for deletion.
  virtual int32_t RemoveObject(CEngineObject* object) = 0;
  virtual int32_t AddObjectListener(CEngineObject* object, CObjectLink* link) = 0;  // 76 1 for null

  // ---- 77-83: streams and block chains (size class 4); 60 for null arguments, 1 on failure.
  // 77: mode kFileOutCreate writes a whole new file (put in place when the stream is released),
  // kFileOutAppend adds to the end of the file; other modes answer 60.
  virtual int32_t OpenFileOutStream(const char* path, uint32_t mode, IStreamOut** stream) = 0;
  virtual int32_t CreateMemoryStreamIn(const void* data, uint32_t size, IStreamIn** stream) = 0;  // 78
  // 79: `chain` holds an existing chain, which the stream writes over from its first block, or
  // null for a new chain that the stream stores in it. `tag` is the caller's memory tag.
  virtual int32_t CreateBlockChainOutStream(BlockChainBlock** chain, IStreamOut** stream, uint32_t tag) = 0;
  virtual int32_t CreateBlockChainInStream(BlockChainBlock* firstBlock, IStreamIn** stream,
                                           uint32_t tag) = 0;                                    // 80
  virtual int32_t FreeBlockChain(BlockChainBlock* firstBlock) = 0;  // 81
  // 82, 83: the result is a new chain (null, with nothing left allocated, on failure); 83 reads
  // the compressed form from the stream.
  virtual int32_t CompressBlockChain(BlockChainBlock* chain, BlockChainBlock** compressed) = 0;
  virtual int32_t DecompressBlockChain(IStreamIn* stream, BlockChainBlock** chain) = 0;

  // ---- 84-86: data compression through ICompress; 73 without it, 60 for null buffers.
  virtual int32_t GetMaxCompressedSize(uint32_t size, uint32_t* maxSize) = 0;  // 84
  // 85, 86: `*outSize` takes the bytes written; nothing is written past `capacity` (1 when the
  // result does not fit).
  virtual int32_t CompressData(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                               uint32_t* outSize) = 0;
  virtual int32_t DecompressData(const void* source, uint32_t sourceSize, void* destination,
                                 uint32_t capacity, uint32_t* outSize) = 0;
  virtual bool Reserved87() = 0;                      // 87 false
  virtual uint32_t GetSoundId(const char* name) = 0;  // 88 0 for an empty name

  // ---- 89-97: world name, create records, flags, attachments, messages.
  // 89: the current world name, cut to the buffer and always terminated (size 0 writes nothing);
  // 1 when it did not fit whole.
  virtual int32_t GetWorldName(char* buffer, uint32_t size) = 0;
  // 90: model instances only (else 60): the kind's init hook with a copy of the record.
  virtual int32_t InitObjectFromCreateRecord(CEngineObject* object, const ObjectCreateParams* params) = 0;
  // 91, 92: set 0 engine flags, 1 user flags; new = (old & ~mask) | (bits & mask).
  virtual int32_t GetObjectFlags(CEngineObject* object, uint32_t set, uint32_t* flags) = 0;
  virtual int32_t SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits, uint32_t mask) = 0;
  // 93: 73 when either object is gone.
  virtual int32_t GetAttachmentObjects(ObjectAttachment* attachment, CEngineObject** parent,
                                       CEngineObject** child) = 0;
  // 94: up to `capacity` attached objects into `objects`; `*stored` how many were written,
  // `*total` how many there are.
  virtual int32_t GetAttachedObjects(CEngineObject* object, CEngineObject** objects, uint32_t capacity,
                                     uint32_t* stored, uint32_t* total) = 0;
  // 95: the attachment's transform from its parent's node, socket or placement and its offset.
  virtual int32_t GetAttachmentTransform(ObjectAttachment* attachment, ScaledTransform* transform,
                                         bool worldSpace) = 0;
  virtual int32_t GetObjectFlagsChecked(CEngineObject* object, uint32_t* flags) = 0;  // 96
  // 97: a new message-write object of the side (the other three arguments are not used).
  virtual int32_t CreateWriteMessage(CNetMessageWrite** message, uint32_t unused1, uint32_t unused2,
                                     uint32_t unused3) = 0;
  virtual int32_t Reserved98() = 0;   // 98 0
  virtual int32_t Reserved99() = 0;   // 99 0
  virtual int32_t Reserved100() = 0;  // 100 0
};

}  // namespace qv
