// Object references of the three kinds that have them. Each reads and writes exactly the bits of
// its format whatever the tables answer, so a reference that names nothing (a released handle, an
// unknown id) is consumed whole and gives null. A kind-1 reference is written only when the side's
// handle table holds the object under its stateHandle. See NetMessage.h for the formats.
#pragma once

#include <cstdint>

#include "engine/net/message/Message.h"

namespace qv {

class CEngineObject;

// Server: 2-bit kind; 1 = packed state handle and its 16-bit serial; 2 (written only by clients)
// = a 16-bit client slot, which means nothing here.
void WriteServerObjectRef(CMessageWriter& writer, const CEngineObject* object);
CEngineObject* ReadServerObjectRef(CMessageReader& reader);

// Client: 2-bit kind; 1 = the server's packed state handle and its 16-bit serial (a mirrored
// object's stateHandle, which the client's replication records at creation); 2 = the 16-bit
// client slot of a client-made object (0xFFFF none). A slot resolves to its first object when `owner` is 0,
// else to its second.
void WriteClientObjectRef(CMessageWriter& writer, const CEngineObject* object);
CEngineObject* ReadClientObjectRef(CMessageReader& reader, uint32_t owner);

// Save: 16 bits, 0xFFFF for none: the object's save index while a world save or restore has
// installed one (SaveObjectIndex.h), else its object id.
void WriteSaveObjectRef(CMessageWriter& writer, const CEngineObject* object);
CEngineObject* ReadSaveObjectRef(CMessageReader& reader);

}  // namespace qv
