// The bits a game module wrote into one of its write messages, for the engine code that sends or
// stores them (the engine's sends and the replication's creation data).
//
// Threads: the thread that uses the message (main thread for the engine's sends).
#pragma once

#include "engine/net/message/Message.h"

namespace qv {

class CNetMessageWrite;

// Fills `bits` with a reader over everything written into `message` so far. The message keeps
// its bits, and its reference count is left as it was: the caller's reference stays the
// caller's. False (and an empty reader) for a null message or when no reader could be made.
bool CopyWrittenBits(CNetMessageWrite* message, CMessageReader* bits);

}  // namespace qv
