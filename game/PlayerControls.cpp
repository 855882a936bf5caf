/*
 * Turns keyboard, mouse and pad input into movement of one player object. Movement is polled:
 * Frame sums both action sets, caps the result, advances stats_.position and writes it to the
 * engine. Dashes and speed changes arrive as callbacks instead, routed through g_controls to
 * OnAction, and alter that same position and the speed level. Device callbacks choose the pad that
 * the pad set reads, kept in padDevice_. Start has to succeed before any of this takes effect, and
 * Stop undoes it in an order that leaves no callback a destroyed set.
 */
#include "game/PlayerControls.h"

#include <cmath>

#include "engine/client/EngineClientInterface.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/input/devices/InputControls.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kGameColour = 0xffffffffu;
// These two values travel through the input service as the callback's user value and are how
// ActionCallback tells which set an action belongs to.
constexpr uint32_t kKeyboardSetValue = 0;
constexpr uint32_t kPadSetValue = 1;
constexpr uint8_t kNoDevice = qv::kInputDeviceNone;

// Letters are their own virtual-key codes.
constexpr int32_t kKeyA = 'A';
constexpr int32_t kKeyD = 'D';
constexpr int32_t kKeyS = 'S';
constexpr int32_t kKeyW = 'W';
constexpr int32_t kPadA = static_cast<int32_t>(qv::kPadFirstButton) + 10;  // kPadButtonMasks order
constexpr int32_t kPadLeftShoulder = static_cast<int32_t>(qv::kPadFirstButton) + 8;
constexpr int32_t kPadRightShoulder = static_cast<int32_t>(qv::kPadFirstButton) + 9;
// The two shoulder and A controls are found by their index in the mask table, so a reordered table
// stops the build here instead of silently moving the bindings.
static_assert(qv::kPadButtonMasks[10] == qv::kPadA && qv::kPadButtonMasks[8] == qv::kPadLeftShoulder &&
              qv::kPadButtonMasks[9] == qv::kPadRightShoulder);

// Sticks take the control's own dead zone (a negative setting) and count as pressed past half way.
constexpr float kDefaultDeadZone = -1.0f;
constexpr float kStickThreshold = 0.5f;

qv::TInterfaceHolder<qv::IEngineInput> g_input(qv::kEngineInputInterfaceName);
CPlayerControls* g_controls = nullptr;  // the started instance; the callbacks' way back

}  // namespace

bool CPlayerControls::Start(qv::IEngineClient& engine) {
  if (input_ != nullptr) return true;
  if (!g_input) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: no input service; the player cannot move\n");
    return false;
  }
  // input_ and g_controls are set before the sets are made, because Bind works through input_ and
  // a callback finds its way back through g_controls.
  input_ = g_input.GetInterface();
  engine_ = &engine;
  g_controls = this;
  if (!MakeKeyboardSet() || !MakePadSet()) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the player's bindings could not be made\n");
    Stop();
    return false;
  }
  input_->SetDeviceCallback(&DeviceCallback, this);
  // Pads already there when the game starts were reported before the callback was set.
  for (uint32_t slot = qv::kFirstPadSlot; slot < qv::kInputDeviceSlots; ++slot) {
    // Going through OnDevice counts these pads as connected, and the lowest occupied slot becomes
    // the one the pad set follows.
    if (input_->IsDeviceConnected(slot)) OnDevice(slot, true);
  }
  qv::ObjectCreateParams params;
  params.objectClass = engine.FindClass("Player");
  params.position = stats_.start;
  // Start goes on without a player object, so player_ can be null while the controls run and each
  // use of it is tested first.
  player_ = params.objectClass != nullptr ? engine.CreateGameObject(&params) : nullptr;
  if (player_ == nullptr)
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the player object could not be created\n");
  // Only the position starts afresh. Stop leaves the counts, the speed level and the heading
  // alone, so they carry over into a later Start.
  stats_.position = stats_.start;
  return true;
}

bool CPlayerControls::MakeKeyboardSet() {
  keyboard_.set = input_->CreateActionSet(kActionCount);
  if (keyboard_.set == nullptr || !input_->SetActionSetDevice(keyboard_.set, qv::kInputDeviceKeyboardMouse))
    return false;
  const int32_t none = qv::kInputControlUnbound;
  // The opposite key is the second binding of the same action with gain -1, so one signed value
  // covers both directions.
  return Bind(keyboard_, kMoveRight, kKeyD, 1.0f, kKeyA, -1.0f) &&
         Bind(keyboard_, kMoveForward, kKeyW, 1.0f, kKeyS, -1.0f) &&
         Bind(keyboard_, kDash, qv::kMouseLeftButton, 0.0f, none, 0.0f) &&
         Bind(keyboard_, kFaster, qv::kMouseWheelUp, 0.0f, none, 0.0f) &&
         Bind(keyboard_, kSlower, qv::kMouseWheelDown, 0.0f, none, 0.0f);
}

// The set is made and bound even with no pad present, so a pad plugged in later only needs
// SetActionSetDevice.
bool CPlayerControls::MakePadSet() {
  pad_.set = input_->CreateActionSet(kActionCount);
  if (pad_.set == nullptr) return false;  // device 255 until a pad connects
  const int32_t none = qv::kInputControlUnbound;
  return Bind(pad_, kMoveRight, qv::kPadLeftStickX, 1.0f, none, 0.0f) &&
         Bind(pad_, kMoveForward, qv::kPadLeftStickY, 1.0f, none, 0.0f) &&
         Bind(pad_, kDash, kPadA, 0.0f, none, 0.0f) && Bind(pad_, kFaster, kPadRightShoulder, 0.0f, none, 0.0f) &&
         Bind(pad_, kSlower, kPadLeftShoulder, 0.0f, none, 0.0f);
}

// A gain of 0 leaves the binding without a curve: buttons, the wheel and the mouse read as they
// are and call back on every change.
bool CPlayerControls::Bind(ActionSet& set, Action key, int32_t control0, float gain0, int32_t control1,
                           float gain1) {
  qv::InputAction* action = input_->GetAction(set.set, key);
  if (action == nullptr) return false;
  // Stored before the callback is registered, since OnAction looks the action up in this array.
  set.actions[key] = action;
  // The set is recognised by its address, so callers must pass keyboard_ or pad_ itself, not a
  // copy.
  const uint32_t setValue = &set == &pad_ ? kPadSetValue : kKeyboardSetValue;
  if (!input_->SetActionCallback(action, &ActionCallback, setValue)) return false;
  const int32_t controls[2] = {control0, control1};
  const float gains[2] = {gain0, gain1};
  for (uint32_t b = 0; b < 2; ++b) {
    if (controls[b] == qv::kInputControlUnbound) continue;
    if (!input_->BindControl(action, controls[b], b)) return false;
    if (gains[b] != 0.0f &&
        !input_->SetBindingCurve(action, qv::Vec3{gains[b], kDefaultDeadZone, kStickThreshold}, b)) {
      return false;
    }
  }
  return true;
}

// The sum can pass 1, for example 2 when a key and the stick both push fully the same way; Frame
// does the capping. The pad's part is left out while no pad is followed.
float CPlayerControls::Value(Action action) {
  float value = input_->GetActionValue(keyboard_.actions[action]);
  if (padDevice_ != kNoDevice) value += input_->GetActionValue(pad_.actions[action]);
  return value;
}

void CPlayerControls::Frame() {
  if (input_ == nullptr) return;
  qv::Vec3 move{Value(kMoveRight), 0.0f, Value(kMoveForward)};
  const float length = std::sqrt(move.x * move.x + move.z * move.z);
  // Left alone when there is no input, which avoids a division by zero and keeps the last
  // direction for a dash from standstill.
  if (length > 0.0f) heading_ = qv::Vec3{move.x / length, 0.0f, move.z / length};
  // Only lengths above 1 are cut back: (1, 1) has length 1.41 and becomes (0.71, 0.71), so
  // diagonals are no faster, while a half-pushed stick keeps its half speed.
  if (length > 1.0f) move = heading_;
  // At level 1 this is 200 / 60, about 3.33 units for a full push. The elapsed time is not
  // measured, so the step depends on the frame count alone.
  const float step = kSpeeds[stats_.speedLevel] * kFrameSeconds;
  stats_.position.x += move.x * step;
  stats_.position.z += move.z * step;
  if (player_ != nullptr && length > 0.0f) engine_->SetObjectPosition(player_, stats_.position);
  // Runs once per frame, so a count of 12 stops the motors in the twelfth Frame after the dash.
  if (vibrationFrames_ > 0 && --vibrationFrames_ == 0) StopVibration();
}

void CPlayerControls::StopVibration() {
  vibrationFrames_ = 0;
  input_->SetDeviceVibration(pad_.set, 0, 0.0f);
  input_->SetDeviceVibration(pad_.set, 1, 0.0f);
}

void CPlayerControls::OnAction(uint32_t action, bool fromPad) {
  // Both sets call back on press and on release; only presses act.
  ActionSet& set = fromPad ? pad_ : keyboard_;
  // Keys index the array directly from 1 to 5; entry 0 is unused, and anything outside that range
  // is dropped before the lookup.
  if (action == 0 || action > kActionCount || !input_->IsActionDown(set.actions[action])) return;
  switch (action) {
    case kDash:
      ++stats_.dashes;
      // The heading has length 1, so the jump is 50 units in any direction: (0.6, 0, 0.8) adds 30
      // to x and 40 to z.
      stats_.position.x += heading_.x * kDashDistance;
      stats_.position.z += heading_.z * kDashDistance;
      // Written at once, because Frame passes the position on only while there is movement input
      // and a dash from standstill would otherwise not show.
      if (player_ != nullptr) engine_->SetObjectPosition(player_, stats_.position);
      if (fromPad) {
        input_->SetDeviceVibration(pad_.set, 0, 1.0f);
        input_->SetDeviceVibration(pad_.set, 1, 0.5f);
        // Another dash during the vibration starts the count again at the full length.
        vibrationFrames_ = kDashVibrationFrames;
      }
      break;
    case kFaster:
      // Stops at the last entry of kSpeeds, so speedLevel stays a valid index for Frame and
      // Report.
      if (stats_.speedLevel + 1 < std::size(kSpeeds)) ++stats_.speedLevel;
      break;
    case kSlower:
      // The level is unsigned, so going below 0 would wrap to a huge index.
      if (stats_.speedLevel > 0) --stats_.speedLevel;
      break;
    // The move actions also call back, but Frame polls them, so nothing happens here.
    default:
      break;
  }
}

void CPlayerControls::OnDevice(uint32_t slot, bool connected) {
  if (slot < qv::kFirstPadSlot) return;
  // The action set names pads from 0, while the service's slots count other devices first.
  const auto pad = static_cast<uint8_t>(slot - qv::kFirstPadSlot);
  if (connected) {
    ++stats_.padsConnected;
    if (padDevice_ != kNoDevice) return;  // the set stays with the pad it follows
    padDevice_ = pad;
  } else {
    ++stats_.padsDisconnected;
    // Losing a pad that was not followed changes only the count; the followed pad keeps its
    // binding and any vibration.
    if (padDevice_ != pad) return;
    // The engine keeps a slot's vibration after its pad goes: left running, it would shake
    // whichever pad is plugged in there next, for good. Stopped while the set still names it.
    if (vibrationFrames_ > 0) StopVibration();
    // Another pad still there takes over.
    padDevice_ = kNoDevice;
    for (uint32_t other = qv::kFirstPadSlot; other < qv::kInputDeviceSlots; ++other) {
      // The leaving slot is skipped by number, so the choice does not depend on what the service
      // still reports for it.
      if (other != slot && input_->IsDeviceConnected(other)) {
        padDevice_ = static_cast<uint8_t>(other - qv::kFirstPadSlot);
        break;
      }
    }
  }
  vibrationFrames_ = 0;
  // Reached only when the followed pad changed. With none left this passes kNoDevice, which
  // unbinds the set.
  input_->SetActionSetDevice(pad_.set, padDevice_);
}

void CPlayerControls::ActionCallback(uint32_t key, uint32_t userValue) {
  if (g_controls != nullptr) g_controls->OnAction(key, userValue == kPadSetValue);
}

void CPlayerControls::DeviceCallback(uint32_t slot, bool connected, void* user) {
  // The registered pointer must still be the started instance, otherwise the notice is dropped.
  if (user == g_controls && g_controls != nullptr) g_controls->OnDevice(slot, connected);
}

void CPlayerControls::Stop() {
  if (input_ != nullptr) {
    // The order matters: the motors are stopped through pad_.set, and the device callback is
    // removed before that set is destroyed, because OnDevice uses it. The null tests let Start
    // call this after only one set was made.
    if (vibrationFrames_ > 0) StopVibration();
    input_->SetDeviceCallback(nullptr, nullptr);
    if (keyboard_.set != nullptr) input_->DestroyActionSet(keyboard_.set);
    if (pad_.set != nullptr) input_->DestroyActionSet(pad_.set);
  }
  keyboard_ = ActionSet{};
  pad_ = ActionSet{};
  input_ = nullptr;
  engine_ = nullptr;
  player_ = nullptr;
  padDevice_ = kNoDevice;
  if (g_controls == this) g_controls = nullptr;
}

void CPlayerControls::Report() {
  // Where the engine holds the object, which is what moved; the game's own figure without one.
  if (player_ != nullptr && engine_ != nullptr) engine_->GetObjectPosition(player_, &stats_.position);
  const Stats& s = stats_;
  qv::GetConsoleRepository().Print(
      kGameColour, 0,
      "Game: player moved from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f), dashes %u, speed level %u (%.0f "
      "units/s), pads connected %u, disconnected %u\n",
      static_cast<double>(s.start.x), static_cast<double>(s.start.y), static_cast<double>(s.start.z),
      static_cast<double>(s.position.x), static_cast<double>(s.position.y), static_cast<double>(s.position.z),
      s.dashes, s.speedLevel, static_cast<double>(kSpeeds[s.speedLevel]), s.padsConnected, s.padsDisconnected);
}

}  // namespace game
