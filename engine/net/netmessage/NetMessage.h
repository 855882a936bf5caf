// Message objects: the reference-counted read and write messages through which the game module,
// the engine client and server, the mesh and the save code read and write bit messages without
// touching the bit reader and writer.
//
// What it is for
// - CNetMessageRead wraps one CMessageReader, CNetMessageWrite one CMessageWriter. Their virtual
//   operations are declared in a fixed order: that order is the contract with the game module
//   (both sides are built by the same compiler; no binary slot numbers are promised).
// - Four kinds, which differ only in object and client references, storage, and the read kind
//   they make:
//   - plain (CNetMessageReadPlain, CNetMessageWritePlain): no references (nothing written, null
//     read), no owner value (reports 2); general allocator.
//   - server (CNetMessageReadServer, CNetMessageWriteServer): the server's handles and client
//     table; pools of 32 messages per chunk.
//   - client (CNetMessageReadClient, CNetMessageWriteClient): the client's handles, object slots
//     and client table; pools of 32 per chunk, separate from the server's.
//   - save (CNetMessageReadSave, CNetMessageWriteSave): 16-bit save indices (object ids outside a
//     world save or restore) of the server's worlds,
//     the server's client table; general allocator.
//   A write message makes a read message of its own kind. Clones, sub-messages and nested
//   messages are of the reader's kind; CreateFromReader makes the reader's kind, except that a
//   save message makes a server message.
//
// Formats (bits in order, least significant first)
// - string: 8-bit units then an 8-bit 0; wide string: 16-bit units then a 16-bit 0.
// - vector: x, y, z as 32-bit floats.
// - compressed vector (72 bits): major float (32), ratio A (16), ratio B (16), flags (8), as
//   ICompress ("ICompress.Default") makes them.
// - compressed rotation: bytes 0-2 of ICompress::CompressRotation (8 bits each), then bytes 3-5
//   only when the top bit of byte 0 is clear.
// - yaw (8 bits): trunc(atan2(forward.x, forward.z) × 40.425354) as a signed byte; read back as
//   code × 0.02473695 about the up axis.
// - direction (24 bits): 13-bit yaw code trunc((yaw + π) / 2π × 8191 + 0.5), then 11-bit pitch
//   code trunc((pitch + π/2) / π × 2047 + 0.5); read back as code / 8192 × 2π − π and
//   code / 2048 × π − π/2.
// - nested message: 32-bit size in bits, then its bits.
// - record reference: 1 bit 0 for none; else 1 bit 1 and the record's 32-bit id, looked up by
//   binary search in the caller's NetRecordTable.
// - object reference, server and client kinds: 2-bit kind: 0 none; 1 the packed state handle
//   (WritePackedUInt) and the handle's 16-bit serial; 2 (written by clients) the 16-bit client
//   slot of a client-made object. Server reads: 1 gives the object when the handle is live with
//   that serial, 2 is consumed and gives null. Client reads: 1 gives the object when handle and
//   serial are not 0xFFFF and match; 2 gives the slot's first object when the owner value is 0,
//   else its second, and null for 0xFFFF or a slot beyond the table.
// - object reference, save kind: 16 bits, 0xFFFF for none: the object's save index while a world
//   save or restore runs (SaveObjectIndex.h), else the object id.
// - client reference: the record's 32-bit id, −1 for none (server and save kinds use the
//   server's client table, the client kind the client's).
// A reference is always consumed whole, even when it names nothing any more.
//
// Who calls it, on which thread
// - A message is used by one thread at a time; counts are not locked. Counts start at 0 and the
//   creator adds the first reference; messages made from messages (Clone, SubMessage,
//   ReadMessage, CreateReadMessage, ...) come with one. Release at 0 frees.
// - The factories may be called from any thread (the pools are IMemory's).
// - The reference tables (NetReferenceTables.h) are registered by the server and the client on
//   the main thread; until then references of that side are written as none and read as null.
//
// Outside input
// - Every read stays inside the message; reads past the end give 0 bits. A nested message's size
//   from the wire is clamped to the bits that are left.
// - ReadVector gives the raw floats: NaN, infinities and huge values pass through. Whoever puts a
//   vector from the wire on an object or a body checks it first. ReadCompressedVector gives
//   (0, 0, 0) for bits no writer makes; ReadCompressedRotation always gives a finite unit
//   quaternion, though possibly one no writer would have sent.
// - Client slot indices are checked against the slot table.
//
// Files
// - NetMessageRead.h, NetMessageWrite.h: the interfaces. NetMessageKinds.h: the kinds and the
//   factories. NetReferenceTables.h: the reference tables and record tables.
// - NetMessageBase.h: the shared base template. NetMessageFormats.h: typed formats.
//   NetObjectRefs.h: object references per kind.
#pragma once

#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/net/netmessage/NetReferenceTables.h"
