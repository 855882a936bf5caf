// TEngineCommon: the IEngineCommon slots that act the same on both sides (they read an object, a
// console record or a stream and touch no side state). Each side's interface derives from
// TEngineCommon<IEngineClient> or TEngineCommon<IEngineServer> and implements the rest.
//
// Threads: main thread only.
#pragma once

#include "engine/world/common/CommonOps.h"

namespace qv {

// Fills in, for whichever side interface is passed as Base, the slots whose answer depends on the
// arguments alone. Nearly every override hands its arguments unchanged to the function of the same
// name in common and returns what it gets, so null handling and result codes are settled there and
// cannot drift apart between the sides; the reserved slots are answered here. The class adds no
// data members. Slot order comes from Base, so reordering the overrides here does not move any
// slot.
template <class Base>
class TEngineCommon : public Base {
 public:
  void* Reserved12() override { return nullptr; }
  // The common:: qualifier matters in all of these forwarders: inside the class the bare name
  // finds the member first, so this call would recurse without end.
  CClientRequestObject* GetRequestObject() override { return common::GetRequestObject(); }
  CWorld* GetObjectWorld(CEngineObject* object) override { return common::GetObjectWorld(object); }
  // The number is passed on as given, with no conversion between units on the way.
  int32_t SetObjectFloatValue(CEngineObject* object, float seconds) override {
    return common::SetObjectFloatValue(object, seconds);
  }
  IGameInstance* GetObjectGameInstance(CEngineObject* object) override {
    return common::GetObjectGameInstance(object);
  }
  GameObjectClass* GetObjectClass(CEngineObject* object) override { return common::GetObjectClass(object); }
  // Compares two classes, not an object and a class; a caller holding an object first gets its
  // class from GetObjectClass.
  bool IsKindOfClass(GameObjectClass* objectClass, GameObjectClass* base) override {
    return common::IsKindOfClass(objectClass, base);
  }
  const char* GetObjectName(CEngineObject* object) override { return common::GetObjectName(object); }
  const char* GetObjectResourceString(CEngineObject* object) override {
    return common::GetObjectResourceString(object);
  }
  // The world to search is an argument, which lets a lookup by name live in the shared class
  // although each side has its own world.
  CEngineObject* FindObjectInWorld(const char* name, CWorld* world, uint32_t list) override {
    return common::FindObjectInWorld(name, world, list);
  }
  bool IsObjectFlag0x800(CEngineObject* object) override { return common::IsObjectFlag0x800(object); }
  int32_t GetObjectRotation(CEngineObject* object, Quaternion* rotation) override {
    return common::GetObjectRotation(object, rotation);
  }
  int32_t GetObjectPosition(CEngineObject* object, Vec3* position) override {
    return common::GetObjectPosition(object, position);
  }
  int32_t GetObjectTransform(CEngineObject* object, ScaledTransform* transform) override {
    return common::GetObjectTransform(object, transform);
  }
  int32_t GetObjectRigidTransform(CEngineObject* object, RigidTransform* transform) override {
    return common::GetObjectRigidTransform(object, transform);
  }
  int32_t GetObjectExtents(CEngineObject* object, Vec3* halfExtents) override {
    return common::GetObjectExtents(object, halfExtents);
  }
  int32_t GetObjectVelocity(CEngineObject* object, Vec3* velocity) override {
    return common::GetObjectVelocity(object, velocity);
  }
  int32_t GetObjectColor(CEngineObject* object, float* r, float* g, float* b, float* a) override {
    return common::GetObjectColor(object, r, g, b, a);
  }
  int32_t GetObjectKindId(CEngineObject* object, uint16_t* id) override {
    return common::GetObjectKindId(object, id);
  }
  int32_t GetObjectResourceKey(CEngineObject* object, const uint8_t** key) override {
    return common::GetObjectResourceKey(object, key);
  }
  void Reserved59() override {}
  // The three console getters need only the record itself. Setting a value also needs the side's
  // CConsoleState, so the setters are left to each side.
  float GetConsoleVarFloat(CConsoleValue* value) override { return common::GetConsoleVarFloat(value); }
  const char* GetConsoleVarString(CConsoleValue* value) override {
    return common::GetConsoleVarString(value);
  }
  bool GetConsoleVarBool(CConsoleValue* value) override { return common::GetConsoleVarBool(value); }
  int32_t GetObjectUserValue(CEngineObject* object, uint32_t* value) override {
    return common::GetObjectUserValue(object, value);
  }
  int32_t OpenFileOutStream(const char* path, uint32_t mode, IStreamOut** stream) override {
    return common::OpenFileOutStream(path, mode, stream);
  }
  int32_t CreateMemoryStreamIn(const void* data, uint32_t size, IStreamIn** stream) override {
    return common::CreateMemoryStreamIn(data, size, stream);
  }
  // Takes the address of the caller's chain pointer, so the callee can set the head;
  // CreateBlockChainInStream takes the first block by value and cannot change the caller's
  // pointer.
  int32_t CreateBlockChainOutStream(BlockChainBlock** chain, IStreamOut** stream, uint32_t tag) override {
    return common::CreateBlockChainOutStream(chain, stream, tag);
  }
  int32_t CreateBlockChainInStream(BlockChainBlock* firstBlock, IStreamIn** stream, uint32_t tag) override {
    return common::CreateBlockChainInStream(firstBlock, stream, tag);
  }
  // The pointer arrives by value, so the caller's own variable still holds the old address
  // afterwards and must not be used again.
  int32_t FreeBlockChain(BlockChainBlock* firstBlock) override { return common::FreeBlockChain(firstBlock); }
  int32_t CompressBlockChain(BlockChainBlock* chain, BlockChainBlock** compressed) override {
    return common::CompressBlockChain(chain, compressed);
  }
  // Reads from a stream, whereas CompressBlockChain yields a chain; to undo that call, open its
  // result with CreateBlockChainInStream first.
  int32_t DecompressBlockChain(IStreamIn* stream, BlockChainBlock** chain) override {
    return common::DecompressBlockChain(stream, chain);
  }
  bool Reserved87() override { return false; }
  uint32_t GetSoundId(const char* name) override { return common::GetSoundId(name); }
  // The return value is a result code and the flags come back through the pointer, unlike the
  // qv::GetObjectFlags helper, which returns the flags themselves.
  int32_t GetObjectFlags(CEngineObject* object, uint32_t set, uint32_t* flags) override {
    return common::GetObjectFlags(object, set, flags);
  }
  int32_t GetObjectFlagsChecked(CEngineObject* object, uint32_t* flags) override {
    return common::GetObjectFlagsChecked(object, flags);
  }
  // The three reserved slots in a row touch nothing, so calling one has no effect on either side.
  int32_t Reserved98() override { return 0; }
  int32_t Reserved99() override { return 0; }
  int32_t Reserved100() override { return 0; }
};

}  // namespace qv
