// The client side of the game module: the client shell the engine client drives, and the input
// handler the shell hands out. The module implements both; the engine calls them by slot, so the
// order of the operations below is part of the contract and must not change.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/ShellTypes.h"

namespace qv {

// Receives the window's input on the main thread, inside a client-side scope.
class IClientInputHandler {
 protected:
  // The first entry (the shell owns its handler; the engine never destroys one).
  virtual ~IClientInputHandler() = default;

 public:
  virtual void OnDeactivate() = 0;
  virtual void OnActivate() = 0;
  virtual void OnRenderingResumed() = 0;
  virtual void OnRenderingSuspended() = 0;
  // One UTF-16 code unit of typed text, control characters included.
  virtual void OnChar(char16_t code) = 0;
  virtual void OnInputLanguageChanged() = 0;
  virtual void OnKeyDown(uint32_t engineKey, uint32_t modifiers) = 0;
  virtual void OnKeyUp(uint32_t engineKey, uint32_t modifiers) = 0;
  // button: 1 to 5.
  virtual void OnMouseButtonDown(uint32_t button, InputPoint point) = 0;
  virtual void OnMouseButtonUp(uint32_t button, InputPoint point) = 0;
  virtual void OnMouseMove(InputPoint point) = 0;
  virtual void OnMouseLeave() = 0;
  // notches: the wheel delta in whole notches, signed.
  virtual void OnMouseWheel(int32_t notches, InputPoint point) = 0;
};

// QueryNetState's answer that cancels a join still waiting for the server's reply.
inline constexpr uint32_t kClientNetStateCancelJoin = 86;

class IClientShell {
 protected:
  // The first entry; the engine never destroys a shell itself ("DestroyClientShell" does).
  virtual ~IClientShell() = default;

 public:
  // Every frame of the client, after the server's messages were dispatched.
  virtual void Update() = 0;
  // The last start-up step. The shell may fill the zeroed driver settings (they go to the net
  // manager as the shell leaves them). The answer is the start-up result: 0 is success.
  virtual int32_t OnEngineInitialized(DriverSettings* driverSettings,
                                      const DeviceSettings* deviceSettings) = 0;
  virtual void OnEngineTerm() = 0;
  // The client became the current side (also when it already was).
  virtual void OnActivated() = 0;
  // Kept so the slots after it stay where both sides expect them; the engine never calls it.
  virtual void Reserved() = 0;
  virtual IClientInputHandler* GetInputHandler() = 0;
  // errorText: the client's error text (UTF-16, may be empty).
  virtual void OnDisconnected(uint32_t code, const char16_t* errorText) = 0;
  virtual void OnEnterWorld(const char* worldName) = 0;
  virtual void OnExitWorld() = 0;
  virtual void OnMessage(CNetMessageRead* message) = 0;
  virtual void OnObjectRemoved(CEngineObject* object) = 0;
  // message may be null.
  virtual void OnObjectMessage(CEngineObject* object, CNetMessageRead* message) = 0;
  // Asked while a join waits for the server: kClientNetStateCancelJoin cancels it.
  virtual uint32_t QueryNetState() = 0;
  // The module's class descriptors: *classes points at the first of *count descriptors, which
  // stay valid while the shell exists.
  virtual void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) = 0;
  virtual void OnWorldInfo(const char* worldName, double gameTime) = 0;
  virtual void OnServerSignal() = 0;
  virtual void OnPreTerm() = 0;
  virtual void SetServerTime(double seconds) = 0;
  // Asked while a quit is pending: true ends the program, false keeps it running and the
  // question comes again on the next turn.
  virtual bool CanQuit() = 0;
  virtual void OnVideoReleased() = 0;
};

}  // namespace qv
