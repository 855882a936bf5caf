// The four kinds of message objects. They differ only in how object and client references are
// coded, where their storage comes from and which read kind they make. See NetMessage.h.
#pragma once

#include "engine/net/netmessage/NetMessageBase.h"

namespace qv {

// ---- plain: no references (written as nothing, read as null), no owner; general allocator ----

class CNetMessageReadPlain final : public TNetMessageRead<CNetMessageReadPlain> {
 public:
  static constexpr bool kHasOwner = false;
  // A new plain message over a copy of the reader, no reference; null when memory ran out.
  static CNetMessageReadPlain* Make(const CMessageReader& reader, uint32_t owner = kNetMessageDefaultOwner);
  static void Destroy(CNetMessageReadPlain* message);
  static CNetMessageRead* MakeFromReader(const CMessageReader& reader, uint32_t owner);
  static CEngineObject* ReadObjectRef(CMessageReader&, uint32_t) { return nullptr; }
  static NetClientRecord* ReadClientRef(CMessageReader&) { return nullptr; }

 private:
  using TNetMessageRead::TNetMessageRead;
};

class CNetMessageWritePlain final : public TNetMessageWrite<CNetMessageWritePlain> {
 public:
  using ReadKind = CNetMessageReadPlain;
  // A new empty plain write message, no reference; null when memory ran out.
  static CNetMessageWritePlain* Make();
  static void Destroy(CNetMessageWritePlain* message);
  static void WriteObjectRef(CMessageWriter&, const CEngineObject*) {}
  static void WriteClientRef(CMessageWriter&, const NetClientRecord*) {}

 private:
  CNetMessageWritePlain() = default;
};

// ---- server: references through the server's handles and client table; pools of 32 ----

class CNetMessageReadServer final : public TNetMessageRead<CNetMessageReadServer> {
 public:
  static constexpr bool kHasOwner = true;
  static CNetMessageReadServer* Make(const CMessageReader& reader, uint32_t owner = kNetMessageDefaultOwner);
  static void Destroy(CNetMessageReadServer* message);
  static CNetMessageRead* MakeFromReader(const CMessageReader& reader, uint32_t owner);
  static CEngineObject* ReadObjectRef(CMessageReader& reader, uint32_t owner);
  static NetClientRecord* ReadClientRef(CMessageReader& reader);

 private:
  using TNetMessageRead::TNetMessageRead;
};

class CNetMessageWriteServer final : public TNetMessageWrite<CNetMessageWriteServer> {
 public:
  using ReadKind = CNetMessageReadServer;
  static CNetMessageWriteServer* Make();
  static void Destroy(CNetMessageWriteServer* message);
  static void WriteObjectRef(CMessageWriter& writer, const CEngineObject* object);
  static void WriteClientRef(CMessageWriter& writer, const NetClientRecord* client);

 private:
  CNetMessageWriteServer() = default;
};

// ---- client: references through the client's handles, object slots and client table; pools of
// 32, separate from the server's ----

class CNetMessageReadClient final : public TNetMessageRead<CNetMessageReadClient> {
 public:
  static constexpr bool kHasOwner = true;
  static CNetMessageReadClient* Make(const CMessageReader& reader, uint32_t owner = kNetMessageDefaultOwner);
  static void Destroy(CNetMessageReadClient* message);
  static CNetMessageRead* MakeFromReader(const CMessageReader& reader, uint32_t owner);
  static CEngineObject* ReadObjectRef(CMessageReader& reader, uint32_t owner);
  static NetClientRecord* ReadClientRef(CMessageReader& reader);

 private:
  using TNetMessageRead::TNetMessageRead;
};

class CNetMessageWriteClient final : public TNetMessageWrite<CNetMessageWriteClient> {
 public:
  using ReadKind = CNetMessageReadClient;
  static CNetMessageWriteClient* Make();
  static void Destroy(CNetMessageWriteClient* message);
  static void WriteObjectRef(CMessageWriter& writer, const CEngineObject* object);
  static void WriteClientRef(CMessageWriter& writer, const NetClientRecord* client);

 private:
  CNetMessageWriteClient() = default;
};

// ---- save: 16-bit object ids of the server's worlds, the server's client table; general
// allocator ----

class CNetMessageReadSave final : public TNetMessageRead<CNetMessageReadSave> {
 public:
  static constexpr bool kHasOwner = true;
  static CNetMessageReadSave* Make(const CMessageReader& reader, uint32_t owner = kNetMessageDefaultOwner);
  static void Destroy(CNetMessageReadSave* message);
  // A server message (what the save code asks for when it hands bits on).
  static CNetMessageRead* MakeFromReader(const CMessageReader& reader, uint32_t owner);
  static CEngineObject* ReadObjectRef(CMessageReader& reader, uint32_t owner);
  static NetClientRecord* ReadClientRef(CMessageReader& reader);

 private:
  using TNetMessageRead::TNetMessageRead;
};

class CNetMessageWriteSave final : public TNetMessageWrite<CNetMessageWriteSave> {
 public:
  using ReadKind = CNetMessageReadSave;
  static CNetMessageWriteSave* Make();
  static void Destroy(CNetMessageWriteSave* message);
  static void WriteObjectRef(CMessageWriter& writer, const CEngineObject* object);
  static void WriteClientRef(CMessageWriter& writer, const NetClientRecord* client);

 private:
  CNetMessageWriteSave() = default;
};

// ---- factories (no reference; null when memory ran out) ----

CNetMessageWrite* CreateClientWriteMessage();
CNetMessageRead* CreateClientReadMessage(const CMessageReader& reader);
CNetMessageWrite* CreateServerWriteMessage();
CNetMessageRead* CreateServerReadMessage(const CMessageReader& reader);
CNetMessageWrite* CreatePlainWriteMessage();
CNetMessageRead* CreatePlainReadMessage(const CMessageReader& reader);
CNetMessageWrite* CreateSaveWriteMessage();
CNetMessageRead* CreateSaveReadMessage(const CMessageReader& reader);

}  // namespace qv
