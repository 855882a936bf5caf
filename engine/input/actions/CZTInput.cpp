#include <cmath>
#include <cstdint>
#include <new>

#include "engine/input/actions/InputActions.h"
#include "engine/input/devices/InputControls.h"

namespace qv {
namespace {

// Curves are few per set; growing in steps keeps re-binding from reallocating each time.
constexpr size_t kCurveGrowth = 128;

bool IsPadDevice(uint8_t device) { return device < kPadCount; }

// A curve's dead zone until a device answers for its control with the control's default.
constexpr float kDeadZoneFromDevice = -1.0f;

}  // namespace

CZTInput::CZTInput(IInputDeviceSource& devices) : devices_(devices) {
  for (uint32_t slot = 0; slot < kInputDeviceSlots; ++slot) connected_[slot] = IsDeviceConnected(slot);
}

CZTInput::~CZTInput() {
  for (InputActionSet* set : sets_) {
    delete[] set->actions;
    delete set;
  }
}

bool CZTInput::Init() { return devices_.Init(); }

void CZTInput::Term() { devices_.Term(); }

void CZTInput::Update() {
  if (updating_) return;
  updating_ = true;
  devices_.Update();
  // Callbacks may destroy, reset or create sets: walk a snapshot and update each set that is
  // still the one that was there when the walk started.
  struct Entry {
    InputActionSet* set;
    uint64_t serial;
  };
  std::vector<Entry> order;
  order.reserve(sets_.size());
  for (InputActionSet* set : sets_) order.push_back({set, set->serial});
  for (const Entry& entry : order) {
    if (IsLiveSet(entry.set) && entry.set->serial == entry.serial) UpdateSet(entry.set, entry.serial);
  }
  ReportConnections();
  updating_ = false;
}

void CZTInput::UpdateSet(InputActionSet* set, uint64_t serial) {
  auto alive = [&] { return IsLiveSet(set) && set->serial == serial; };
  for (uint32_t i = 0; alive() && i < set->count; ++i) {
    for (int b = 0; b < 2; ++b) {
      // The previous callback may have reset the set, rebound the action or changed the device.
      if (!alive() || i >= set->count || set->device == kInputDeviceNone) return;
      InputAction& action = set->actions[i];
      const int32_t control = action.control[b];
      if (control == kInputControlUnbound) continue;
      IInputDevice* device = RouteControl(set->device, control);
      if (device == nullptr || !device->HasChanged(static_cast<uint32_t>(control))) continue;
      bool trigger = true;
      const int32_t curveIndex = action.curve[b];
      if (curveIndex >= 0 && static_cast<size_t>(curveIndex) < set->curves.size()) {
        InputResponseCurve& curve = set->curves[curveIndex];
        const float c = Shape(curve, device, control, device->GetValue(control));
        const float p = Shape(curve, device, control, device->GetPreviousValue(control));
        trigger = StepCurve(curve, c, p);
      }
      if (trigger && action.callback != nullptr) action.callback(action.key, action.userValue);
    }
  }
}

void CZTInput::ReportConnections() {
  bool now[kInputDeviceSlots];
  for (uint32_t slot = 0; slot < kInputDeviceSlots; ++slot) now[slot] = IsDeviceConnected(slot);
  // Disconnections first, so a pad swapped within one frame reads as leave-then-join.
  for (bool connected : {false, true}) {
    for (uint32_t slot = 0; slot < kInputDeviceSlots; ++slot) {
      if (now[slot] != connected || connected_[slot] == connected) continue;
      connected_[slot] = connected;
      if (deviceCallback_ != nullptr) deviceCallback_(slot, connected, deviceUserValue_);
    }
  }
}

InputActionSet* CZTInput::CreateActionSet(uint32_t capacity) {
  if (capacity > kMaxActionSetCapacity) return nullptr;
  auto* set = new (std::nothrow) InputActionSet;
  if (set == nullptr) return nullptr;
  set->actions = new (std::nothrow) InputAction[capacity];
  if (set->actions == nullptr) {
    delete set;
    return nullptr;
  }
  set->capacity = capacity;
  set->serial = nextSerial_++;
  try {
    sets_.push_back(set);
  } catch (const std::bad_alloc&) {
    delete[] set->actions;
    delete set;
    return nullptr;
  }
  return set;
}

bool CZTInput::DestroyActionSet(InputActionSet* set) {
  for (size_t i = 0; i < sets_.size(); ++i) {
    if (sets_[i] != set) continue;
    sets_[i] = sets_.back();
    sets_.pop_back();
    delete[] set->actions;
    delete set;
    return true;
  }
  return false;
}

bool CZTInput::SetActionSetDevice(InputActionSet* set, uint8_t device) {
  if (!IsLiveSet(set)) return false;
  if (!IsPadDevice(device) && device != kInputDeviceKeyboardMouse && device != kInputDeviceNone)
    return false;
  set->device = device;
  return true;
}

bool CZTInput::IsDeviceConnected(uint32_t slot) {
  if (slot >= kInputDeviceSlots) return false;
  IInputDevice* device = devices_.GetDevice(slot);
  return device != nullptr && device->IsConnected();
}

bool CZTInput::SetDeviceCallback(InputDeviceCallback callback, void* userValue) {
  deviceCallback_ = callback;
  deviceUserValue_ = userValue;
  return true;
}

bool CZTInput::SetDeviceVibration(InputActionSet* set, uint32_t motor, float level) {
  if (!IsLiveSet(set) || motor > 1 || !IsPadDevice(set->device)) return false;
  const uint32_t slot = kFirstPadSlot + set->device;
  if (devices_.GetDevice(slot) == nullptr) return false;
  devices_.SetVibration(slot, motor, level);
  return true;
}

InputAction* CZTInput::GetAction(InputActionSet* set, uint32_t key) {
  if (!IsLiveSet(set)) return nullptr;
  for (uint32_t i = 0; i < set->count; ++i) {
    if (set->actions[i].key == key) return &set->actions[i];
  }
  if (set->count == set->capacity) return nullptr;
  InputAction& action = set->actions[set->count++];
  action = InputAction{};
  action.key = key;
  action.set = set;
  return &action;
}

bool CZTInput::ResetActionSet(InputActionSet* set) {
  if (!IsLiveSet(set)) return false;
  const uint32_t slot = ResetSlotForDevice(set->device);
  if (IInputDevice* device = slot != kNoSlot ? devices_.GetDevice(slot) : nullptr) device->Reset();
  for (uint32_t i = 0; i < set->count; ++i) set->actions[i] = InputAction{};
  set->count = 0;
  set->curves.clear();
  return true;
}

bool CZTInput::BindControl(InputAction* action, int32_t control, uint32_t binding) {
  if (!IsLiveAction(action) || binding > 1 || control < kInputControlUnbound) return false;
  action->control[binding] = control;
  const int32_t curveIndex = action->curve[binding];
  if (curveIndex >= 0) {
    InputActionSet& set = *action->set;
    SetCurveState(set.curves[curveIndex], CurveResponse(set, control, curveIndex));
  }
  return true;
}

bool CZTInput::SetBindingCurve(InputAction* action, const Vec3& settings, uint32_t binding) {
  if (!IsLiveAction(action) || binding > 1) return false;
  InputActionSet& set = *action->set;
  const int32_t control = action->control[binding];
  InputResponseCurve curve;
  curve.gain = settings.x;
  // Below 0: the control's default, taken now when a device answers for the control, else from
  // the first one that does (Shape).
  curve.deadZone = settings.y < 0.0f ? kDeadZoneFromDevice : settings.y;
  curve.threshold = CurveThreshold(settings.z);
  IInputDevice* device = RouteControl(set.device, control);
  SetCurveState(curve, Shape(curve, device, control, ControlValue(set.device, control)));
  try {
    if (set.curves.size() == set.curves.capacity()) {
      set.curves.reserve((set.curves.size() / kCurveGrowth + 1) * kCurveGrowth);
    }
    set.curves.push_back(curve);
  } catch (const std::bad_alloc&) {
    return false;
  }
  action->curve[binding] = static_cast<int32_t>(set.curves.size() - 1);
  return true;
}

bool CZTInput::SetActionCallback(InputAction* action, InputActionCallback callback, uint32_t userValue) {
  if (!IsLiveAction(action)) return false;
  action->callback = callback;
  action->userValue = userValue;
  return true;
}

InputActionCallback CZTInput::GetActionCallback(InputAction* action, uint32_t* userValue) {
  if (!IsLiveAction(action)) return nullptr;
  if (userValue != nullptr) *userValue = action->userValue;
  return action->callback;
}

float CZTInput::GetActionValue(InputAction* action) { return ActionValue(action, true); }

float CZTInput::GetActionRawValue(InputAction* action) { return ActionValue(action, false); }

float CZTInput::ActionValue(InputAction* action, bool withCurves) {
  if (!IsLiveAction(action)) return 0.0f;
  InputActionSet& set = *action->set;
  float result = 0.0f;
  for (int b = 0; b < 2; ++b) {
    const int32_t control = action->control[b];
    if (control == kInputControlUnbound) continue;
    const int32_t curveIndex = action->curve[b];
    const float value = withCurves && curveIndex >= 0 ? CurveResponse(set, control, curveIndex)
                                                      : ControlValue(set.device, control);
    // Strictly larger: on a tie the earlier binding wins.
    if (std::fabs(value) > std::fabs(result)) result = value;
  }
  return result;
}

bool CZTInput::IsActionDown(InputAction* action) {
  // Checked for liveness like every other action operation: a stale handle must not be read.
  if (!IsLiveAction(action)) return false;
  const InputActionSet& set = *action->set;
  if (set.device == kInputDeviceNone) return false;
  for (int b = 0; b < 2; ++b) {
    const int32_t control = action->control[b];
    if (control == kInputControlUnbound) continue;
    const int32_t curveIndex = action->curve[b];
    if (curveIndex < 0) {
      if (ControlValue(set.device, control) != 0.0f) return true;
    } else if (set.curves[curveIndex].down) {
      return true;
    }
  }
  return false;
}

bool CZTInput::DetectInput(InputDetectCallback callback, void* userValue) {
  return devices_.DetectInput(callback, userValue);
}

bool CZTInput::GetControlName(int32_t control, char16_t* buffer, uint32_t size) {
  if (control < 0 || buffer == nullptr || size == 0) return false;
  return devices_.GetKeyName(static_cast<uint32_t>(control), buffer, size);
}

bool CZTInput::IsLiveSet(const InputActionSet* set) const {
  if (set == nullptr) return false;
  for (const InputActionSet* live : sets_) {
    if (live == set) return true;
  }
  return false;
}

bool CZTInput::IsLiveAction(const InputAction* action) const {
  if (action == nullptr) return false;
  // Compared as addresses: the handle may point anywhere, even into freed memory.
  const auto address = reinterpret_cast<uintptr_t>(action);
  for (const InputActionSet* set : sets_) {
    const auto first = reinterpret_cast<uintptr_t>(set->actions);
    if (address < first) continue;
    const uintptr_t offset = address - first;
    if (offset % sizeof(InputAction) == 0 && offset / sizeof(InputAction) < set->count) return true;
  }
  return false;
}

IInputDevice* CZTInput::RouteControl(uint8_t device, int32_t control) {
  // -1 is an unbound binding, not a key.
  if (control < 0) return nullptr;
  const uint32_t slot = SlotForControl(device, static_cast<uint32_t>(control));
  return slot < kInputDeviceSlots ? devices_.GetDevice(slot) : nullptr;
}

float CZTInput::ControlValue(uint8_t device, int32_t control) {
  IInputDevice* source = RouteControl(device, control);
  return source != nullptr ? source->GetValue(static_cast<uint32_t>(control)) : 0.0f;
}

float CZTInput::CurveResponse(InputActionSet& set, int32_t control, int32_t curveIndex) {
  return Shape(set.curves[curveIndex], RouteControl(set.device, control), control,
               ControlValue(set.device, control));
}

float CZTInput::Shape(InputResponseCurve& curve, IInputDevice* device, int32_t control, float value) {
  // No device answers: the control reads 0, and so does its response.
  if (device == nullptr) return 0.0f;
  if (curve.deadZone == kDeadZoneFromDevice) curve.deadZone = device->GetDeadZone(static_cast<uint32_t>(control));
  return qv::CurveResponse(value, curve.gain, curve.deadZone);
}

}  // namespace qv
