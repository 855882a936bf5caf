// The input service as the game module sees it: its operations in slot order, free of any device
// or engine-internal type, so that a module which links no input library can call the service it
// is handed ("IEngineInput.Default"). CZTInput implements it; InputActions.h tells what each
// operation does.
//
// Action sets and actions are opaque handles. Every operation that takes one first checks that it
// is a live set or action of the service and otherwise answers false, 0 or null.
//
// Threads: main thread only; callbacks run inside Update.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

struct InputActionSet;
struct InputAction;

// (action key, user value) of the action.
using InputActionCallback = void (*)(uint32_t key, uint32_t userValue);
// (device slot 0-5, connected, user value).
using InputDeviceCallback = void (*)(uint32_t slot, bool connected, void* userValue);
// (control id, device slot, user value) -> true to accept the control.
using InputDetectCallback = bool (*)(uint32_t control, uint32_t slot, void* userValue);

// The registered input service's name.
inline constexpr char kEngineInputInterfaceName[] = "IEngineInput.Default";

// A binding's control when it is unbound.
inline constexpr int32_t kInputControlUnbound = -1;

class IEngineInput : public IBaseInterface {
 public:
  // 0 destructor, 1 GetClassName ("CZTInput").
  virtual bool Init() = 0;                                                                // 2
  virtual void Update() = 0;                                                              // 3
  virtual void Term() = 0;                                                                // 4
  virtual bool IsRandomInputMode() = 0;                                                   // 5
  virtual InputActionSet* CreateActionSet(uint32_t capacity) = 0;                         // 6
  virtual bool DestroyActionSet(InputActionSet* set) = 0;                                 // 7
  virtual bool SetActionSetDevice(InputActionSet* set, uint8_t device) = 0;               // 8
  virtual uint32_t GetDeviceSlotCount() = 0;                                              // 9
  virtual bool IsDeviceConnected(uint32_t slot) = 0;                                      // 10
  virtual bool SetDeviceCallback(InputDeviceCallback callback, void* userValue) = 0;      // 11
  virtual bool SetDeviceVibration(InputActionSet* set, uint32_t motor, float level) = 0;  // 12
  virtual InputAction* GetAction(InputActionSet* set, uint32_t key) = 0;                  // 13
  virtual bool ResetActionSet(InputActionSet* set) = 0;                                   // 14
  virtual bool BindControl(InputAction* action, int32_t control, uint32_t binding) = 0;   // 15
  // settings: (gain, dead zone or < 0 for the control's default, threshold).
  virtual bool SetBindingCurve(InputAction* action, const Vec3& settings,
                               uint32_t binding) = 0;                                     // 16
  virtual bool SetActionCallback(InputAction* action, InputActionCallback callback,
                                 uint32_t userValue) = 0;                                 // 17
  virtual InputActionCallback GetActionCallback(InputAction* action,
                                                uint32_t* userValue) = 0;                 // 18
  virtual float GetActionValue(InputAction* action) = 0;                                  // 19
  virtual float GetActionRawValue(InputAction* action) = 0;                               // 20
  virtual bool IsActionDown(InputAction* action) = 0;                                     // 21
  virtual bool DetectInput(InputDetectCallback callback, void* userValue) = 0;            // 22
  // UTF-16 display name of a key, terminated within `size` characters.
  virtual bool GetControlName(int32_t control, char16_t* buffer, uint32_t size) = 0;      // 23
  virtual bool ReservedFalse() = 0;                                                       // 24
};

}  // namespace qv
