// The side-neutral operations behind the shared engine interface slots (see
// app/gamemodule/EngineCommon.h for what each answers). TEngineCommon forwards to them; tests
// may call them directly.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/EngineCommon.h"

namespace qv::common {

// ---- Objects and classes.
CClientRequestObject* GetRequestObject();                                               // 13
CWorld* GetObjectWorld(CEngineObject* object);                                          // 17
int32_t SetObjectFloatValue(CEngineObject* object, float seconds);                      // 20
IGameInstance* GetObjectGameInstance(CEngineObject* object);                            // 22
GameObjectClass* GetObjectClass(CEngineObject* object);                                 // 24
bool IsKindOfClass(GameObjectClass* objectClass, GameObjectClass* base);                // 26
const char* GetObjectName(CEngineObject* object);                                       // 27
const char* GetObjectResourceString(CEngineObject* object);                             // 28
CEngineObject* FindObjectInWorld(const char* name, CWorld* world, uint32_t list);       // 29
bool IsObjectFlag0x800(CEngineObject* object);                                          // 31
int32_t GetObjectRotation(CEngineObject* object, Quaternion* rotation);                 // 32
int32_t GetObjectPosition(CEngineObject* object, Vec3* position);                       // 34
int32_t GetObjectTransform(CEngineObject* object, ScaledTransform* transform);          // 37
int32_t GetObjectRigidTransform(CEngineObject* object, RigidTransform* transform);      // 38
int32_t GetObjectExtents(CEngineObject* object, Vec3* halfExtents);                     // 43
int32_t GetObjectVelocity(CEngineObject* object, Vec3* velocity);                       // 45
int32_t GetObjectColor(CEngineObject* object, float* r, float* g, float* b, float* a);  // 48
int32_t GetObjectKindId(CEngineObject* object, uint16_t* id);                           // 52
int32_t GetObjectResourceKey(CEngineObject* object, const uint8_t** key);               // 53
int32_t GetObjectUserValue(CEngineObject* object, uint32_t* value);                     // 71
int32_t GetObjectFlags(CEngineObject* object, uint32_t set, uint32_t* flags);           // 91
int32_t GetObjectFlagsChecked(CEngineObject* object, uint32_t* flags);                  // 96

// ---- Object operations whose behaviour both sides share, behind each side's own slot (the side
// adds its own checks before them, such as whether it exists).
GameObjectClassDescriptor* GetObjectClassDescriptor(CEngineObject* object);   // 25
int32_t GetObjectScale(CEngineObject* object, Vec3* scale);                   // 41
int32_t SetObjectScale(CEngineObject* object, const Vec3& scale);             // 42
int32_t SetObjectExtents(CEngineObject* object, const Vec3& halfExtents);     // 44
int32_t SetObjectVelocity(CEngineObject* object, const Vec3& velocity);       // 46
int32_t SetObjectColorRGB(CEngineObject* object, float r, float g, float b);  // 49
int32_t SetObjectAlpha(CEngineObject* object, float a);                       // 50
int32_t SetObjectColor32(CEngineObject* object, uint32_t argb);               // 51
int32_t SetObjectRenderVariant(CEngineObject* object, uint32_t value);        // 54
int32_t AddObjectListener(CEngineObject* object, CObjectLink* link);          // 76
// The side's object of a 16-bit object id, or null when none is alive.
using ObjectByIdLookup = CEngineObject* (*)(void* side, uint16_t id);
// 94: the live objects attached to `object`, newest attachment first; at most `capacity` go into
// `objects` (null allowed with capacity 0); `*stored` takes how many were written, `*total` how
// many there are. 60 for a null object or a null array with a capacity.
int32_t GetAttachedObjects(ObjectByIdLookup lookup, void* side, CEngineObject* object,
                           CEngineObject** objects, uint32_t capacity, uint32_t* stored, uint32_t* total);

// ---- Console records, streams, block chains and sound names.
float GetConsoleVarFloat(CConsoleValue* value);                                                   // 63
const char* GetConsoleVarString(CConsoleValue* value);                                            // 64
bool GetConsoleVarBool(CConsoleValue* value);                                                     // 65
int32_t OpenFileOutStream(const char* path, uint32_t mode, IStreamOut** stream);                  // 77
int32_t CreateMemoryStreamIn(const void* data, uint32_t size, IStreamIn** stream);                // 78
int32_t CreateBlockChainOutStream(BlockChainBlock** chain, IStreamOut** stream, uint32_t tag);    // 79
int32_t CreateBlockChainInStream(BlockChainBlock* firstBlock, IStreamIn** stream, uint32_t tag);  // 80
int32_t FreeBlockChain(BlockChainBlock* firstBlock);                                              // 81
int32_t CompressBlockChain(BlockChainBlock* chain, BlockChainBlock** compressed);                 // 82
int32_t DecompressBlockChain(IStreamIn* stream, BlockChainBlock** chain);                         // 83
uint32_t GetSoundId(const char* name);                                                            // 88

}  // namespace qv::common
