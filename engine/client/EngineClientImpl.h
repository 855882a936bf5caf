// The registered face of the process's client (CEngineClientInterface): every operation acts on
// the current client and answers as for a missing service while there is none. The shared
// side-neutral slots come from TEngineCommon; the others are defined by service:
// EngineClientObjects.cpp (services, worlds, objects, placement, attachments),
// EngineClientData.cpp (queries, console values, time, compression, world name, flags),
// EngineClientNet.cpp (messages, servers, connection, content, worlds entered) and
// EngineClientPlatform.cpp (renderer, video, keys, plane query, errors).
//
// Private to the client: the game module sees IEngineClient only.
//
// Threads: main thread only.
#pragma once

#include "engine/client/EngineClient.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/timer/TimerInterface.h"
#include "engine/model/interface/EngineModel.h"
#include "engine/physics/enginephysics/EnginePhysics.h"
#include "engine/resource/bundles/BundleMgrInterface.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/resource/files/FileMgrInterface.h"
#include "engine/resource/storage/FileStorageRequestMgr.h"
#include "engine/world/common/EngineCommonBase.h"
#include "engine/world/volume/VolumeBrushMgr.h"

namespace qv {

// A forward declaration is enough here because only a pointer to the world is passed around; a
// file that calls into the world, as UpdateObjects does, has to include ClientWorld.h itself.
class CClientWorld;

// The world behind the current client's object operations, or null.
CClientWorld* CurrentClientWorld();

// Holds the registry holders below but no pointer to the client. The slots that need the client
// fetch it again on each call, so this object stays valid when the client goes away and another
// takes its place. The numbers behind the declarations are positions in the tables of the base
// interfaces. An override takes its position from the base declaration, so reordering lines here
// changes nothing, while reordering the base breaks callers that go by position.
class CEngineClientInterface final : public TEngineCommon<IEngineClient> {
 public:
  // Answers the name of the client class that does the work behind this face, not the name of this
  // class.
  const char* GetClassName() const override { return "CZTClient"; }

  IEnginePhysics* GetPhysics() override;                        // 2
  IResourceMgr* GetResourceMgr() override;                      // 3
  IFileStorageRequestMgr* GetFileStorageRequestMgr() override;  // 4
  IEngineTimer* GetTimer() override;                            // 5
  IEngineModel* GetModelInterface() override;                   // 6
  // Unlike the physics, timer or model service, the animation service has no holder among the
  // fields below; the same goes for GetBubbleMgr.
  IEngineAnimation* GetAnimation() override;                    // 7
  IVolumeBrushMgr* GetVolumeBrushMgr() override;                // 8
  IBubbleMgr* GetBubbleMgr() override;                          // 9
  IFileMgr* GetFileMgr() override;                              // 10
  IResourceBundleMgr* GetResourceBundleMgr() override;          // 11
  // The flags have no effect: the message is handed over inside the call and does not go through
  // the server link. The result is 1 both for an object of the wrong kind and for a slot without a
  // game instance to receive it.
  int32_t SendObjectMessageToClients(CEngineObject* object, CNetMessageWrite* message,
                                     uint32_t flags) override;  // 14
  // The object id picks the route. A replicated object with id 0xFFFF is served inside this
  // process and the flags are dropped; one with id 5, say, goes out through the server link with
  // the flags, and that route alone can answer that there is no connection.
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
  int32_t FindObjectsInBox(const Vec3& centre, const Vec3& halfSize, ObjectQueryCallback callback,
                           void* userData) override;  // 55
  int32_t FindObjectsInSphere(const Vec3& centre, float radius, ObjectQueryCallback callback,
                              void* userData) override;                        // 56
  bool IntersectSegment(const SegmentQuery* query, SegmentHit* hit) override;  // 57
  bool IntersectSegmentWithObject(const SegmentQuery* query, SegmentHit* hit,
                                  CEngineObject* object) override;               // 58
  void DebugPrint(const char* text) override;                                    // 60
  CConsoleValue* FindConsoleVar(const char* name) override;                      // 61
  int32_t ExecuteConsoleCommand(const char* line) override;                      // 62
  int32_t SetConsoleVarFloat(const char* name, float value) override;            // 66
  int32_t SetConsoleVarString(const char* name, const char* text) override;      // 67
  // The out pointer may be null when the caller only wants the socket opened. GetUdpSocket, in
  // contrast, insists on the pointer and opens nothing; it reports the descriptor the driver
  // already has.
  int32_t OpenClientSocket(int32_t* socket) override;                            // 68
  double GetGameTimeSeconds() override;                                          // 69
  uint32_t GetGameTimeMs() override;                                             // 70
  uint32_t GetFrameTimeMs() override;                                            // 72
  float GetFrameTimeSeconds() override;                                          // 73
  CEngineObject* CreateGameObject(ObjectCreateParams* params) override;          // 74
  int32_t RemoveObject(CEngineObject* object) override;                          // 75
  int32_t AddObjectListener(CEngineObject* object, CObjectLink* link) override;  // 76
  int32_t GetMaxCompressedSize(uint32_t size, uint32_t* maxSize) override;       // 84
  int32_t CompressData(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                       uint32_t* outSize) override;  // 85
  int32_t DecompressData(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                         uint32_t* outSize) override;                                                    // 86
  int32_t GetWorldName(char* buffer, uint32_t size) override;                                            // 89
  int32_t InitObjectFromCreateRecord(CEngineObject* object, const ObjectCreateParams* params) override;  // 90
  int32_t SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits, uint32_t mask) override;    // 92
  int32_t GetAttachmentObjects(ObjectAttachment* attachment, CEngineObject** parent,
                               CEngineObject** child) override;  // 93
  int32_t GetAttachedObjects(CEngineObject* object, CEngineObject** objects, uint32_t capacity,
                             uint32_t* stored, uint32_t* total) override;  // 94
  int32_t GetAttachmentTransform(ObjectAttachment* attachment, ScaledTransform* transform,
                                 bool worldSpace) override;  // 95
  // The three unused numbers have to stay in the signature, since an override must match the
  // parameter types of the base declaration.
  int32_t CreateWriteMessage(CNetMessageWrite** message, uint32_t unused1, uint32_t unused2,
                             uint32_t unused3) override;                                         // 97
  // The renderer and sound services of slots 101 to 105 have no holder among the fields below, so
  // look for their lookup in the definitions and not in this class.
  IRenderer* GetRenderer() override;                                                             // 101
  IRenderCustomDraw* GetRenderCustomDraw() override;                                             // 102
  IRenderTextureMgr* GetRenderTextureMgr() override;                                             // 103
  IRenderMovieMgr* GetRenderMovieMgr() override;                                                 // 104
  ISoundMgr* GetSoundMgr() override;                                                             // 105
  int32_t SaveConsoleVars(const char* path, uint32_t count, const char* const* names) override;  // 106
  int32_t IntersectWorldModelPlanes(CEngineObject* object, const Vec3& point, float radius,
                                    uint32_t planeCount, const Plane* planes, PlanePolygonCallback callback,
                                    void* userData) override;   // 107
  int32_t IsKeyDown(uint32_t virtualKey, bool* down) override;  // 108
  IRenderDrawPrim* GetRenderDrawPrim() override;                // 109
  IEngineCursor* GetCursor() override;                          // 110
  IUIMgr* GetUIMgr() override;                                  // 111
  bool StartHostedServer(void* createData, uint16_t port, const char* bindAddress,
                         uint32_t maxConnections) override;  // 112
  bool StartLocalServer(void* createData) override;          // 113
  void DestroyLocalServer() override;                        // 114
  bool ConnectToLocalServer() override;                      // 115
  int32_t ConnectToServer(const char* address, ConnectProgressCallback progress,
                          void* userData) override;                          // 116
  int32_t GetClientId(uint32_t playerIndex, uint8_t* id) override;           // 117
  // Succeeds without a server link as long as there is a client, because the rate is stored in the
  // client first. A link and a UDP driver that exist at that moment are told as well.
  int32_t SetBandwidth(uint32_t bitsPerSecond) override;                     // 118
  void Disconnect() override;                                                // 119
  bool IsConnected() override;                                               // 120
  void RequestQuit() override;                                               // 121
  void RequestQuitWithCode(int32_t code) override;                           // 122
  // The arguments travel as C variadic arguments, so a float arrives as a double and nothing
  // checks their types against the format. The format is UTF-16, so its literal needs the u
  // prefix.
  void ShutdownWithError(const char16_t* format, ...) override;              // 123
  int32_t GetDeviceSettings(DeviceSettings* settings) override;              // 124
  int32_t SetDeviceSettings(const DeviceSettings* settings) override;        // 125
  int32_t ReleaseVideo(uint32_t flags) override;                             // 126
  int32_t ApplyVideoSettings() override;                                     // 127
  // The caller still evaluates all arguments, even though the call itself prints nothing, so keep
  // costly expressions out of them.
  void DebugPrintf(const char* format, ...) override;                        // 128
  // The checks run in a fixed order: a null message answers 60 even without a connection, then a
  // missing link answers 73, and only then are the written bits copied, where a failure answers 1.
  int32_t SendToServer(CNetMessageWrite* message, uint32_t flags) override;  // 129
  // A player index of 1 answers 60 before the link is looked up, so that result says nothing about
  // the connection.
  int32_t SendToServerWithObject(CNetMessageWrite* message, uint32_t playerIndex,
                                 uint32_t flags) override;                           // 130
  int32_t GetServerAddress(uint8_t* address, uint16_t* port) override;               // 131
  INetMesh* CreateNetMesh() override;                                                // 132
  INetGroup* CreateNetGroup() override;                                              // 133
  int32_t UpdateAttachments(CEngineObject* object) override;                         // 134
  uint32_t GetModelUseCount(CModelFile* model) override;                             // 135
  // Writes the out value only on success; on 61 the caller's variable keeps what it held before. A
  // missing client or link also ends in 61, not in the result the other slots give for a missing
  // client.
  int32_t GetUdpSocket(int32_t* socket) override;                                    // 136
  int32_t IsServerLinkLocal(bool* local) override;                                   // 137
  // Slots 138 to 141 act on the content packages object of the current client, and a client
  // without one is answered like a missing client.
  int32_t StartContentScan(uint32_t kind, bool force) override;                      // 138
  bool IsContentReady(uint32_t flag) override;                                       // 139
  int32_t MountContentPackages(uint32_t value) override;                             // 140
  int32_t UnmountContentPackages() override;                                         // 141
  bool EnterWorld(const char* worldName, double serverTime) override;                // 142
  void ExitWorld() override;                                                         // 143
  bool IsInWorld() override;                                                         // 144
  // The setting lives in the client and not in this object, so a call made before there is a
  // client is not remembered; it answers with an error and has to be repeated.
  int32_t SetBlockSystemKeys(bool block) override;                                   // 145
  int32_t GetBlockSystemKeys(bool* block) override;                                  // 146
  // Does nothing, and reports nothing, while there is no client or the client has no world.
  void UpdateObjects() override;                                                     // 147
  // The duplicate has to remain although slot 6 gives the same service: the game module calls by
  // position, and dropping it would move each later slot down by one.
  IEngineModel* GetModelInterfaceAgain() override;                                   // 148
  // Fills its position in the table; without it SetConsoleVarFromFloat would slide from 150 to 149
  // and callers would reach the wrong function.
  void* Reserved149() override;                                                      // 149
  // This setter and the next take a console record, while SetConsoleVarFloat and
  // SetConsoleVarString take a name. A caller that already has the record, for instance from
  // FindConsoleVar, can use these.
  int32_t SetConsoleVarFromFloat(CConsoleValue* value, float number) override;       // 150
  int32_t SetConsoleVarFromString(CConsoleValue* value, const char* text) override;  // 151
  int32_t SetConsoleVarBool(const char* name, bool flag) override;                   // 152
  int32_t SetConsoleVarFromBool(CConsoleValue* value, bool flag) override;           // 153
  float GetConsoleVarFloat2(CConsoleValue* value) override;                          // 154
  uint32_t GetConsoleVarFlags(CConsoleValue* value) override;                        // 155

  // Carries no slot number because it comes after the numbered table; new operations have to
  // follow it in the base interface if positions are to hold. It is false without a client, so
  // false does not prove that a client is running.
  bool IsQuitPending() override;

 private:
  // Each holder is built from a registry name alone. The holders belong to this object and not to
  // the client, so replacing the client does not rebuild them.
  TInterfaceHolder<IEnginePhysics> physics_{kEnginePhysicsClientName};
  TInterfaceHolder<IResourceMgr> resourceMgr_{kResourceMgrInterfaceName};
  // The name is written out here instead of coming from a shared constant, as it is for the volume
  // brush manager. It has to match the registered name exactly, and a misspelling would still
  // compile.
  TInterfaceHolder<IEngineTimer> timer_{"IEngineTimer.Client"};
  TInterfaceHolder<IEngineModel> model_{kEngineModelClientName};
  TInterfaceHolder<IVolumeBrushMgr> volumeBrushMgr_{"IVolumeBrushMgr.Client"};
  TInterfaceHolder<IFileMgr> fileMgr_{kFileMgrInterfaceName};
  TInterfaceHolder<IFileStorageRequestMgr> storageMgr_{kFileStorageRequestMgrInterfaceName};
  TInterfaceHolder<IResourceBundleMgr> bundleMgr_{kResourceBundleMgrInterfaceName};
};

}  // namespace qv
