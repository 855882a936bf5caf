// The registered face of the process's server (CEngineServerInterface): every operation acts on
// the current server (GetCurrentEngineServer) and answers as for a missing service while there
// is none. The shared side-neutral slots come from TEngineCommon; the others are defined by
// service: EngineServerObjects.cpp (services, worlds, objects, placement, attachments,
// replication flags), EngineServerData.cpp (queries, console values, time, compression, world
// name, flags), EngineServerNet.cpp (messages, clients, players, rates, saves, world lifecycle)
// and EngineServerErrors.cpp (the error text).
//
// Private to the server: the game module sees IEngineServer only.
//
// Threads: main thread only.
#pragma once

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/timer/TimerInterface.h"
#include "engine/model/interface/EngineModel.h"
#include "engine/physics/enginephysics/EnginePhysics.h"
#include "engine/resource/bundles/BundleMgrInterface.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/resource/files/FileMgrInterface.h"
#include "engine/resource/storage/FileStorageRequestMgr.h"
#include "engine/server/EngineServer.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/world/common/EngineCommonBase.h"
#include "engine/world/volume/VolumeBrushMgr.h"

namespace qv {

// Server move flags: position sets are placements (replication told, bodies snapped); a
// MoveObjectTo is a plain move.
inline constexpr uint32_t kServerMovePlacement = 3;
// Only the lowest bit is set here, and kServerMovePlacement has that bit too (3 is 1 plus 2), so
// code that tells the two kinds of move apart has to look at the bit worth 2.
inline constexpr uint32_t kServerMovePlain = 1;

// Its own fields are lookups and not server state, so one registered object serves whichever
// server is current, and nothing here has to be reset when that server goes. The number behind a
// declaration is its slot in the table that the base interfaces lay out. Callers go by that
// position, so the order in the bases must not change, while the order of the overrides here does
// not matter. Move is static because it takes the current server itself and needs none of the
// holders.
class CEngineServerInterface final : public TEngineCommon<IEngineServer> {
 public:
  // The answer names the server class behind this interface, not this class, so it cannot be used
  // to tell the two apart.
  const char* GetClassName() const override { return "CZTServer"; }

  // Slots 2 to 11 are the services. Eight of the ten have a holder of the same interface type
  // among the fields below; IEngineAnimation and IBubbleMgr have none.
  IEnginePhysics* GetPhysics() override;                        // 2
  IResourceMgr* GetResourceMgr() override;                      // 3
  IFileStorageRequestMgr* GetFileStorageRequestMgr() override;  // 4
  IEngineTimer* GetTimer() override;                            // 5
  IEngineModel* GetModelInterface() override;                   // 6
  IEngineAnimation* GetAnimation() override;                    // 7
  IVolumeBrushMgr* GetVolumeBrushMgr() override;                // 8
  IBubbleMgr* GetBubbleMgr() override;                          // 9
  IFileMgr* GetFileMgr() override;                              // 10
  IResourceBundleMgr* GetResourceBundleMgr() override;          // 11
  int32_t SendObjectMessageToClients(CEngineObject* object, CNetMessageWrite* message,
                                     uint32_t flags) override;  // 14
  int32_t SendObjectMessageToServer(CEngineObject* object, CNetMessageWrite* message,
                                    uint32_t flags) override;  // 15
  int32_t CreateWorld(uint32_t worldId, uint32_t spawnArgument, const RigidTransform& transform,
                      CWorld** world) override;                                                      // 16
  CWorld* GetMainWorld() override;                                                                   // 18
  int32_t ReleaseWorld(CWorld* world) override;                                                      // 19
  int32_t SetObjectActive(CEngineObject* object, bool active) override;                              // 21
  GameObjectClass* FindClass(const char* name) override;                                             // 23
  GameObjectClassDescriptor* GetObjectClassDescriptor(CEngineObject* object) override;               // 25
  CEngineObject* FindObject(const char* name, uint32_t list) override;                               // 30
  int32_t SetObjectRotation(CEngineObject* object, const Quaternion& rotation) override;             // 33
  int32_t SetObjectPosition(CEngineObject* object, const Vec3& position) override;                   // 35
  int32_t RefreshObjectPosition(CEngineObject* object) override;                                     // 36
  int32_t SetObjectTransform(CEngineObject* object, const ScaledTransform& transform) override;      // 39
  int32_t SetObjectRigidTransform(CEngineObject* object, const RigidTransform& transform) override;  // 40
  int32_t GetObjectScale(CEngineObject* object, Vec3* scale) override;                               // 41
  int32_t SetObjectScale(CEngineObject* object, const Vec3& scale) override;                         // 42
  int32_t SetObjectExtents(CEngineObject* object, const Vec3& halfExtents) override;                 // 44
  int32_t SetObjectVelocity(CEngineObject* object, const Vec3& velocity) override;                   // 46
  int32_t MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags) override;        // 47
  int32_t SetObjectColorRGB(CEngineObject* object, float r, float g, float b) override;              // 49
  int32_t SetObjectAlpha(CEngineObject* object, float a) override;                                   // 50
  int32_t SetObjectColor32(CEngineObject* object, uint32_t argb) override;                           // 51
  int32_t SetObjectRenderVariant(CEngineObject* object, uint32_t value) override;                    // 54
  // Searches the current server's quad tree, as the sphere form does. Both pass a null tree on
  // when there is no server, so the answer in that case is the shared function's.
  int32_t FindObjectsInBox(const Vec3& centre, const Vec3& halfSize, ObjectQueryCallback callback,
                           void* userData) override;  // 55
  int32_t FindObjectsInSphere(const Vec3& centre, float radius, ObjectQueryCallback callback,
                              void* userData) override;                        // 56
  // Checks its own arguments, unlike the box and sphere queries: a null query, a null hit or no
  // server gives false and leaves the hit as it was, so do not read the hit after false.
  bool IntersectSegment(const SegmentQuery* query, SegmentHit* hit) override;  // 57
  // Tests one given object and needs no quad tree, so it does not ask for a current server. A null
  // query or hit gives false.
  bool IntersectSegmentWithObject(const SegmentQuery* query, SegmentHit* hit,
                                  CEngineObject* object) override;               // 58
  // The body is empty: the text is dropped, so no caller can count on seeing its output.
  void DebugPrint(const char* text) override;                                    // 60
  // Console slots go to the registered server console state and not through the current server, so
  // they do not depend on one running. The value found here is what the SetConsoleVarFrom... slots
  // take in place of a name.
  CConsoleValue* FindConsoleVar(const char* name) override;                      // 61
  int32_t ExecuteConsoleCommand(const char* line) override;                      // 62
  int32_t SetConsoleVarFloat(const char* name, float value) override;            // 66
  int32_t SetConsoleVarString(const char* name, const char* text) override;      // 67
  int32_t OpenClientSocket(int32_t* socket) override;                            // 68
  // This and the next three slots read the timer of the current server, not the registry timer in
  // timer_. Without a server the shared functions get a null timer and choose the answer.
  double GetGameTimeSeconds() override;                                          // 69
  uint32_t GetGameTimeMs() override;                                             // 70
  uint32_t GetFrameTimeMs() override;                                            // 72
  float GetFrameTimeSeconds() override;                                          // 73
  CEngineObject* CreateGameObject(ObjectCreateParams* params) override;          // 74
  int32_t RemoveObject(CEngineObject* object) override;                          // 75
  int32_t AddObjectListener(CEngineObject* object, CObjectLink* link) override;  // 76
  // This and the two slots below use no part of the server, so they can be called at any time. Ask
  // here first for the capacity to reserve before calling CompressData.
  int32_t GetMaxCompressedSize(uint32_t size, uint32_t* maxSize) override;       // 84
  int32_t CompressData(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                       uint32_t* outSize) override;  // 85
  int32_t DecompressData(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                         uint32_t* outSize) override;                                                    // 86
  // Without a server the shared copy function receives a null name, and its result is returned
  // unchanged; `size` is the room in `buffer`.
  int32_t GetWorldName(char* buffer, uint32_t size) override;                                            // 89
  int32_t InitObjectFromCreateRecord(CEngineObject* object, const ObjectCreateParams* params) override;  // 90
  // Only bits in `mask` can change: old flags 0x01 with mask 0xF0 and bits 0xFF become 0xF1. A
  // null object answers kHelperNullArgument; a call that changes nothing answers kHelperOk without
  // writing. No current server is asked for.
  int32_t SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits, uint32_t mask) override;    // 92
  int32_t GetAttachmentObjects(ObjectAttachment* attachment, CEngineObject** parent,
                               CEngineObject** child) override;  // 93
  int32_t GetAttachedObjects(CEngineObject* object, CEngineObject** objects, uint32_t capacity,
                             uint32_t* stored, uint32_t* total) override;  // 94
  int32_t GetAttachmentTransform(ObjectAttachment* attachment, ScaledTransform* transform,
                                 bool worldSpace) override;  // 95
  // The last three arguments are ignored but have to stay, or the declaration no longer overrides
  // its slot.
  int32_t CreateWriteMessage(CNetMessageWrite** message, uint32_t unused1, uint32_t unused2,
                             uint32_t unused3) override;                                       // 97
  bool IsInsideWorldBounds(const Vec3& point) override;                                        // 101
  int32_t SetObjectRotationQuiet(CEngineObject* object, const Quaternion& rotation) override;  // 102
  int32_t SendToObject(CNetMessageWrite* message, uint32_t value, CEngineObject* object,
                       uint32_t unused) override;                                                       // 103
  int32_t SendToServerShell(CNetMessageWrite* message, CClientLink* client, uint32_t unused) override;  // 104
  int32_t SetObjectCreateMessage(CEngineObject* object, CNetMessageWrite* message) override;            // 105
  int32_t SendToClientOf(CNetMessageWrite* message, PlayerEntry* player, uint32_t flags) override;      // 106
  int32_t SendToClient(CNetMessageWrite* message, CClientLink* client, uint32_t flags) override;        // 107
  bool IsObjectOnClient(CEngineObject* object, CClientLink* client) override;                           // 108
  uint32_t GetPlayerId(PlayerEntry* player) override;                                                   // 109
  bool IsPlayerLocal(PlayerEntry* player) override;                                                     // 110
  bool IsClientLocal(CClientLink* client) override;                                                     // 111
  int32_t GetClientRoundTripTime(CClientLink* client, float* milliseconds) override;                    // 112
  bool GetClientMaxRate(CClientLink* client, uint32_t* bitsPerSecond) override;                         // 113
  bool SetClientMaxRate(CClientLink* client, uint32_t bitsPerSecond) override;                          // 114
  // One limit for the whole server, whereas slots 113 and 114 deal with the maximum of a single
  // connection.
  int32_t SetTotalRate(uint32_t bitsPerSecond) override;                                                // 115
  // A client can have several player entries, told apart by index, so client and index together
  // name an entry; RemovePlayerOp takes the same pair.
  PlayerEntry* AddPlayerOp(CClientLink* client, uint32_t index, uint32_t unused) override;              // 116
  int32_t RemovePlayerOp(CClientLink* client, uint32_t index) override;                                 // 117
  int32_t AdmitClient(CClientLink* client) override;                                                    // 118
  int32_t DisconnectClient(CClientLink* client) override;                                               // 119
  int32_t SetPlayerPosition(PlayerEntry* player, const Vec3& position) override;                        // 120
  // The record handed back through `attachment` is the handle that GetAttachmentObjects,
  // GetAttachmentTransform and DetachObject take.
  int32_t AttachObject(CEngineObject* parent, CEngineObject* child, const char* nodeName,
                       const RigidTransform& offset, ObjectAttachment** attachment) override;  // 121
  int32_t DetachObject(ObjectAttachment* attachment) override;                                 // 122
  // Gets that handle back from the pair of objects when the caller did not keep it. The order
  // matters: parent first, then child.
  int32_t FindAttachment(CEngineObject* parent, CEngineObject* child,
                         ObjectAttachment** attachment) override;                      // 123
  int32_t IsObjectFlag0x10(CEngineObject* object, bool* attached) override;            // 124
  int32_t GetObjectReplicationFlags(CEngineObject* object, uint32_t* flags) override;  // 125
  int32_t SetObjectReplicationFlags(CEngineObject* object, uint32_t flags) override;   // 126
  int32_t SetObjectUserValue(CEngineObject* object, uint32_t value) override;          // 127
  int32_t SaveWorld(IStreamOut* stream, uint32_t flags) override;                      // 128
  int32_t RestoreWorld(IStreamIn* stream, uint32_t flags) override;                    // 129
  // Comes first in a world's life: CreateGameObject and RunWorld both depend on a loaded world.
  int32_t LoadWorld(const char* name) override;                                        // 130
  int32_t UnloadWorld() override;                                                      // 131
  int32_t RunWorld() override;                                                         // 132
  int32_t GetUdpSocket(int32_t* socket) override;                                      // 133
  // Any call made while there is a server marks it failed, even one with a null format, which also
  // answers kHelperNullArgument. A call that leaves the text empty does not use up the first-text
  // rule, so a later call can still supply the words; once a text is stored, further calls answer
  // kHelperOk and change nothing else. The stored text is UTF-8 in a buffer of three bytes per
  // UTF-16 unit, the most a unit can need: 300 units take up to 900 bytes plus the terminator.
  // Arguments must match the format, since the compiler cannot check them through the ellipsis.
  int32_t SetErrorMessage(const char16_t* format, ...) override;                       // 134
  int32_t SetClientReady(CClientLink* client) override;                                // 135
  // Simply calls GetModelInterface, so slots 6 and 136 cannot give different answers.
  IEngineModel* GetModelInterfaceAgain() override;                                     // 136
  // Takes the value itself and passes the server's console state along with it, so the value
  // should come from this interface's FindConsoleVar, which searches that same state, and not from
  // another console.
  int32_t SetConsoleVarFromFloat(CConsoleValue* value, float number) override;         // 137
  int32_t SetConsoleVarFromString(CConsoleValue* value, const char* text) override;    // 138
  // Finds its variable by name, like slots 66 and 67; the slot below does the same job for a value
  // already in hand.
  int32_t SetConsoleVarBool(const char* name, bool flag) override;                     // 139
  int32_t SetConsoleVarFromBool(CConsoleValue* value, bool flag) override;             // 140

 private:
  // A move through the server's move context; skipped when the position is unchanged.
  static int32_t Move(CEngineObject* object, const Vec3& position, uint32_t flags);

  // Each holder is tied to one registry name when this object is built. Asking a holder can yield
  // null, so a result needs a check before use.
  TInterfaceHolder<IResourceMgr> resourceMgr_{kResourceMgrInterfaceName};
  TInterfaceHolder<IResourceBundleMgr> bundleMgr_{kResourceBundleMgrInterfaceName};
  // Asks for the server's registration, as model_ does. Another name for the same interface type
  // would still compile but would reach a different registration.
  TInterfaceHolder<IEnginePhysics> physics_{kEnginePhysicsServerName};
  // The name is written out here, as it is for volumeBrushMgr_, and has to equal the registered
  // one letter for letter. A mismatch is not caught at compile time; the lookup just fails to find
  // the service.
  TInterfaceHolder<IEngineTimer> timer_{"IEngineTimer.Server"};
  TInterfaceHolder<IEngineModel> model_{kEngineModelServerName};
  TInterfaceHolder<IVolumeBrushMgr> volumeBrushMgr_{"IVolumeBrushMgr.Server"};
  TInterfaceHolder<IFileMgr> fileMgr_{kFileMgrInterfaceName};
  TInterfaceHolder<IFileStorageRequestMgr> storageMgr_{kFileStorageRequestMgrInterfaceName};
};

}  // namespace qv
