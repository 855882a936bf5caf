// The shared base of the four kinds (internal to this folder). A kind class derives from
// TNetMessageRead<Kind> / TNetMessageWrite<Kind> and supplies, as static members:
//
//   read kind:  static Kind* Make(const CMessageReader&, uint32_t owner);   // no reference
//               static void Destroy(Kind*);
//               static CNetMessageRead* MakeFromReader(const CMessageReader&, uint32_t owner);
//               static CEngineObject* ReadObjectRef(CMessageReader&, uint32_t owner);
//               static NetClientRecord* ReadClientRef(CMessageReader&);
//               static constexpr bool kHasOwner;
//   write kind: using ReadKind = ...;
//               static void Destroy(Kind*);
//               static void WriteObjectRef(CMessageWriter&, const CEngineObject*);
//               static void WriteClientRef(CMessageWriter&, const NetClientRecord*);
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/net/netmessage/NetMessageFormats.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"

namespace qv {

// Counts of both interfaces: a Release or DecRef at 0 is a caller's bug, ignored in release
// builds.
class NetMessageRefCount {
 public:
  // Returns the new count, so the creator's first call gives 1.
  uint32_t Add() { return ++count_; }
  // True when the count reached 0 by this call.
  bool Drop() {
    assert(count_ != 0 && "message released more often than referenced");
    // Where the assert is compiled out, this keeps an extra call from wrapping the count from 0 to
    // 0xFFFFFFFF, and false keeps Release from freeing the message again.
    if (count_ == 0) return false;
    return --count_ == 0;
  }
  uint32_t Get() const { return count_; }

 private:
  uint32_t count_ = 0;
};

// The reference-counting operations both interfaces declare alike; Free hands the message back
// to its kind.
template <class Interface, class Kind>
class TNetMessageCounted : public Interface {
 public:
  uint32_t AddRef() override { return refCount_.Add(); }
  // After Free the object may be gone, so the result is a literal 0 and not a read of refCount_.
  uint32_t Release() override {
    if (refCount_.Drop()) {
      Free();
      return 0;
    }
    return refCount_.Get();
  }
  uint32_t GetRefCount() const override { return refCount_.Get(); }
  // Lowers the count without freeing, even when it reaches 0. Whoever brings it to 0 this way
  // still has to call Free, or take a new reference and Release it.
  uint32_t DecRef() override {
    refCount_.Drop();
    return refCount_.Get();
  }
  // The downcast holds because Kind derives from this template with itself as the argument.
  // Kind::Destroy must return the memory to the allocator its Make used. The count is not checked
  // here, so other holders would be left with a dangling pointer.
  void Free() override { Kind::Destroy(static_cast<Kind*>(this)); }

 protected:
  using Interface::Interface;
  NetMessageRefCount refCount_;
};

// The read side of a kind: the bit reading is the same for all kinds, while allocation, object
// references and client references go to Kind's static members, resolved at compile time. Read
// calls advance reader_; Peek calls run the same decoding on a copy and leave it where it was.
// Messages made from this one inherit its owner value, so object references inside them resolve
// the same way.
template <class Kind>
class TNetMessageRead : public TNetMessageCounted<CNetMessageRead, Kind> {
 public:
  using TNetMessageCounted<CNetMessageRead, Kind>::refCount_;
  using CNetMessageRead::reader_;

  // Kind::Make returns a message with count 0; Referenced adds the caller's reference, which the
  // caller must Release.
  CNetMessageRead* Clone() override { return Referenced(Kind::Make(reader_, GetOwner())); }
  CNetMessageRead* SubMessage(uint32_t offset, uint32_t bits) override {
    CMessageReader range;
    range.InitRange(reader_, offset, bits);
    return Referenced(Kind::Make(range, GetOwner()));
  }
  CNetMessageRead* SubMessageFrom(uint32_t offset) override {
    CMessageReader tail;
    tail.InitTail(reader_, offset);
    return Referenced(Kind::Make(tail, GetOwner()));
  }

  // Kinds without an owner value ignore the call, and GetOwner keeps reporting the default
  // whatever was passed in.
  void SetOwner(uint32_t owner) override {
    if constexpr (Kind::kHasOwner) owner_ = owner;
  }
  uint32_t GetOwner() const override { return Kind::kHasOwner ? owner_ : kNetMessageDefaultOwner; }

  uint32_t GetSize() const override { return reader_.GetLength(); }
  void Skip(int32_t bits) override { reader_.Skip(bits); }
  void SeekTo(uint32_t bit) override { reader_.Seek(bit); }
  uint32_t Tell() const override { return reader_.GetPosition(); }
  uint32_t BitsLeft() const override { return reader_.GetBitsLeft(); }
  // Uses >= so that a position beyond the length also counts as the end.
  bool AtEnd() const override { return reader_.GetPosition() >= reader_.GetLength(); }

  uint32_t ReadBits(uint32_t count) override { return reader_.ReadBits(count); }
  uint64_t ReadBits64(uint32_t count) override { return reader_.ReadBits64(count); }
  void ReadData(void* buffer, uint32_t bits) override { reader_.ReadData(buffer, bits); }
  // Works on reader_ itself, so the position moves past the nested size and its bits. PeekMessage
  // does the same on a copy.
  CNetMessageRead* ReadMessage() override { return NestedFrom(reader_); }
  uint32_t ReadString(char* buffer, uint32_t size) override { return reader_.ReadString(buffer, size); }
  uint32_t ReadWideString(char16_t* buffer, uint32_t size) override {
    return reader_.ReadWideString(buffer, size);
  }
  Vec3 ReadCompressedVector() override { return ReadNetCompressedVector(reader_); }
  Vec3 ReadVector() override { return ReadNetVector(reader_); }
  Quaternion ReadCompressedRotation() override { return ReadNetCompressedRotation(reader_); }
  // The owner value matters to kinds that resolve references with it: the client kind picks a
  // slot's first object for owner 0 and its second otherwise.
  CEngineObject* ReadObject() override { return Kind::ReadObjectRef(reader_, GetOwner()); }
  Quaternion ReadYaw() override { return ReadNetYaw(reader_); }
  const void* ReadRecordRef(const NetRecordTable* table) override { return ReadNetRecordRef(reader_, table); }
  void ReadCompressedDirection(float& yaw, float& pitch) override { ReadNetDirection(reader_, yaw, pitch); }
  NetClientRecord* ReadClientRef() override { return Kind::ReadClientRef(reader_); }

  // The temporary copy takes the advance and is gone at the end of the statement, so a following
  // ReadBits returns the same bits.
  uint32_t PeekBits(uint32_t count) override { return Copy().ReadBits(count); }
  uint64_t PeekBits64(uint32_t count) override { return Copy().ReadBits64(count); }
  void PeekData(void* buffer, uint32_t bits) override { Copy().ReadData(buffer, bits); }
  CNetMessageRead* PeekMessage() override {
    // A named copy is needed where the decoder takes a non-const reference, which a temporary
    // cannot bind to.
    CMessageReader copy = Copy();
    return NestedFrom(copy);
  }
  uint32_t PeekString(char* buffer, uint32_t size) override { return Copy().ReadString(buffer, size); }
  uint32_t PeekWideString(char16_t* buffer, uint32_t size) override {
    return Copy().ReadWideString(buffer, size);
  }
  Vec3 PeekCompressedVector() override {
    CMessageReader copy = Copy();
    return ReadNetCompressedVector(copy);
  }
  Vec3 PeekVector() override {
    CMessageReader copy = Copy();
    return ReadNetVector(copy);
  }
  Quaternion PeekCompressedRotation() override {
    CMessageReader copy = Copy();
    return ReadNetCompressedRotation(copy);
  }
  CEngineObject* PeekObject() override {
    CMessageReader copy = Copy();
    return Kind::ReadObjectRef(copy, GetOwner());
  }
  Quaternion PeekYaw() override {
    CMessageReader copy = Copy();
    return ReadNetYaw(copy);
  }

  // Goes through MakeFromReader and not Make, because the result may be of another kind: a save
  // message makes a server message. No reference is added at this level.
  CNetMessageRead* CreateFromReader(const CMessageReader& reader, uint32_t owner) override {
    return Kind::MakeFromReader(reader, owner);
  }

 protected:
  // The owner is stored for all kinds, but GetOwner reads it only when Kind::kHasOwner is set.
  TNetMessageRead(const CMessageReader& reader, uint32_t owner) : TNetMessageCounted<CNetMessageRead, Kind>(reader), owner_(owner) {}
  // Protected, so a message cannot be deleted through this type; it ends through Free and
  // Kind::Destroy.
  ~TNetMessageRead() override = default;

 private:
  // Null passes through, so a Make that returns null reaches the caller as a null message.
  static CNetMessageRead* Referenced(CNetMessageRead* message) {
    if (message != nullptr) message->AddRef();
    return message;
  }
  CMessageReader Copy() const { return reader_; }
  // Advances the reader it is given: reader_ for ReadMessage, a copy for PeekMessage.
  CNetMessageRead* NestedFrom(CMessageReader& reader) {
    CMessageReader nested;
    ReadNetNestedMessage(reader, nested);
    return Referenced(Kind::Make(nested, GetOwner()));
  }

  uint32_t owner_;
};

// The write side of a kind. Calls append to writer_ in order, and the reading side must use the
// matching calls in the same order, since no type marks are added here. Only object and client
// references depend on the kind. CreateReadMessage turns the written bits into a message of
// Kind::ReadKind.
template <class Kind>
class TNetMessageWrite : public TNetMessageCounted<CNetMessageWrite, Kind> {
 public:
  using TNetMessageCounted<CNetMessageWrite, Kind>::refCount_;

  void Reset() override { writer_.Reset(); }
  // The new message starts with the default owner value; call SetOwner on it if its object
  // references need another.
  CNetMessageRead* CreateReadMessage() override {
    CNetMessageRead* message = Kind::ReadKind::Make(CMessageReader(), kNetMessageDefaultOwner);
    // The writer is touched only after Make has succeeded, so a failure leaves the written bits in
    // place.
    if (message == nullptr) return nullptr;
    message->reader_.TakeWriter(writer_);
    message->AddRef();
    return message;
  }
  uint32_t GetSize() const override { return writer_.GetBitCount(); }

  void WriteBits(uint32_t value, uint32_t count) override { writer_.WriteBits(value, count); }
  // The value comes as two 32-bit halves, low first: 0x100000002 is passed as low 2, high 1.
  void WriteBits64(uint32_t low, uint32_t high, uint32_t count) override {
    writer_.WriteBits64(low, high, count);
  }
  void WriteData(const void* buffer, uint32_t bits) override { writer_.WriteData(buffer, bits); }
  // Puts a 32-bit size in front, so ReadMessage can find the end: a 10-bit message takes 42 bits.
  void WriteMessage(const CNetMessageRead* message) override {
    WriteNetNestedMessage(writer_, message != nullptr ? &message->GetReader() : nullptr);
  }
  // Appends the bits alone, 10 for a 10-bit message, and nothing for null. The reader must know
  // from elsewhere where they end; ReadMessage would take the first 32 of them for a size.
  void WriteMessageRaw(const CNetMessageRead* message) override {
    if (message != nullptr) writer_.WriteMessage(message->GetReader());
  }
  void WriteString(const char* text) override { writer_.WriteString(text); }
  void WriteWideString(const char16_t* text) override { writer_.WriteWideString(text); }
  void WriteCompressedVector(const Vec3& v) override { WriteNetCompressedVector(writer_, v); }
  void WriteVector(const Vec3& v) override { WriteNetVector(writer_, v); }
  void WriteCompressedRotation(const Quaternion& rotation) override {
    WriteNetCompressedRotation(writer_, rotation);
  }
  void WriteObject(const CEngineObject* object) override { Kind::WriteObjectRef(writer_, object); }
  void WriteYaw(const Quaternion& rotation) override { WriteNetYaw(writer_, rotation); }
  void WriteRecordRef(const void* record) override { WriteNetRecordRef(writer_, record); }
  void WriteClientRef(const NetClientRecord* client) override { Kind::WriteClientRef(writer_, client); }
  void WriteCompressedDirection(float yaw, float pitch) override { WriteNetDirection(writer_, yaw, pitch); }
  bool IsEmpty() const override { return writer_.GetBitCount() == 0; }

 protected:
  TNetMessageWrite() = default;
  ~TNetMessageWrite() override = default;

 private:
  CMessageWriter writer_;
};

}  // namespace qv
