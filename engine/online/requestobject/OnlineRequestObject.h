// The online request object: the state of one outstanding online status request of the player
// (0 none, 1 active, 2 answered), the ids it is about, a few flags the game module keeps on it,
// and three listener rings through which parts of the game hear when the request is cleared or
// answered. The engine client makes the process's one object at start-up (CClientRequestObject),
// drives it each frame and deletes it at termination; the game module reaches it through
// IEngineCommon slot 13 (GetRequestObject) and calls its operations by position.
//
// Contract
// - Constructing an object publishes it as the process's request object (GetProcessRequestObject,
//   and slot 13 for a CClientRequestObject); destroying it clears that again (when it is still
//   the published one) and empties the three rings.
// - The operations keep their positions (the game module calls them in declaration order; the
//   destructor is first). Hook2 is the client's start call, Hook3 its stop call (Reset ends with
//   it) and Hook4 its per-frame call; on this platform each does nothing.
// - Ring arguments are (object, value): the status ring is told (object, 0) by ClearRequest and
//   (object, 1) when an answer moves an active request (state 1) to another state. The first two
//   rings and flags A to C are the game module's: the object only keeps and reports them.
// - On this platform a status request cannot be submitted: Submit and Submit2 answer false and
//   send nothing, so the state stays 0 unless an answer arrives some other way.
//
// Threads: main thread only; answers arrive through INetOnlineService::Update on side 0.
#pragma once

#include <cstdint>

#include "engine/core/memory/ExactArray.h"
#include "engine/core/ref/ObjectRef.h"

namespace qv {

// The request object's listener rings.
enum class RequestObjectRing : uint32_t {
  kFirst = 0,
  kSecond = 1,
  kStatus = 2,
};

// Request states.
inline constexpr uint32_t kRequestStateNone = 0;
inline constexpr uint32_t kRequestStateActive = 1;
inline constexpr uint32_t kRequestStateAnswered = 2;

// Ring values.
inline constexpr uintptr_t kRequestRingCleared = 0;
inline constexpr uintptr_t kRequestRingAnswered = 1;

class IOnlineRequestObject {
 public:
  IOnlineRequestObject();
  virtual ~IOnlineRequestObject();
  IOnlineRequestObject(const IOnlineRequestObject&) = delete;
  IOnlineRequestObject& operator=(const IOnlineRequestObject&) = delete;

  // State 0, then Hook3.
  virtual void Reset() = 0;
  virtual void Hook2() = 0;
  virtual void Hook3() = 0;
  virtual void Hook4() = 0;
  // Takes a copy of `ids` unless they equal the ids held (then nothing changes). When the copy
  // cannot be made the ids held stay as they were.
  virtual void SetIds(const CPairArray& ids) = 0;
  // Cleared flag 0; the status ring is told (object, 0).
  virtual void ClearRequest() = 0;
  virtual bool Submit() = 0;
  virtual bool Submit2() = 0;
  // State 1.
  virtual bool IsActive() = 0;
  // Bit 3 (value 8) of the engine client's state flags.
  virtual bool IsContentScanBlocked() = 0;
  virtual bool IsInactive() { return !IsActive(); }
  virtual uint32_t GetState() = 0;
  virtual uint8_t GetFlagA() = 0;
  virtual void ClearFlagA() = 0;
  virtual void SetFlagB(uint8_t value) = 0;
  virtual void SetFlagC(uint8_t value) = 0;
  virtual uint8_t GetFlagC() = 0;

  CListenerRing& GetRing(RequestObjectRing ring) { return rings_[static_cast<uint32_t>(ring) % 3]; }

 private:
  CListenerRing rings_[3];
};

// The process's request object; null when none exists.
IOnlineRequestObject* GetProcessRequestObject();

}  // namespace qv
