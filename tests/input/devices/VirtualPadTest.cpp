// Pads through SDL's game controllers, played by SDL virtual joysticks of the game-controller
// kind: places, the axis and button conversions and the vibration SDL receives.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/InputDevices.h"

namespace qv {
namespace {

// Written by the virtual pad's callback; low and high hold the values of the latest call only.
struct Rumble {
  int calls = 0;
  uint16_t low = 0;
  uint16_t high = 0;
};

// One virtual pad; its axes and buttons are numbered as SDL's game-controller axes and buttons.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    // SDL keeps this address for the callback, so the object must stay where it is while attached.
    // The tests hold pads as locals or through unique_ptr and never move the pad itself.
    desc.userdata = &rumble;
    desc.Rumble = [](void* user, Uint16 low, Uint16 high) {
      auto* r = static_cast<Rumble*>(user);
      ++r->calls;
      r->low = low;
      r->high = high;
      return 0;
    };
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    // A device index can shift when other joysticks come and go, but the instance id stays with
    // this one, so the id is what Unplug searches for.
    id_ = SDL_JoystickGetDeviceInstanceID(index);
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
  }
  ~VirtualPad() { Unplug(); }

  void SetAxis(SDL_GameControllerAxis axis, int16_t value) {
    // SDL applies the new value at its next joystick update, so a test must call Update on the
    // devices before it reads the result. The same holds for SetButton.
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
  }
  void SetButton(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  // May be called more than once: the joystick pointer is cleared at the first call, and later
  // ones, including the destructor's, return at once. The current device index is looked up again
  // because detaching needs the index, not the id.
  void Unplug() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }
  }

  Rumble rumble;

 private:
  SDL_JoystickID id_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

class VirtualPadTest : public testing::Test {
 protected:
  // The controller subsystem is started before the devices that use it. TearDown goes the other
  // way and destroys the devices while SDL is still running.
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    devices_ = std::make_unique<CInputDevices>();
    devices_->SetClientAreaSource([] { return ClientArea{}; });
    ASSERT_TRUE(devices_->Init());
  }
  void TearDown() override {
    devices_.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // Element 0 is the first pad slot, so a pad's number is its index here and its slot is
  // kFirstPadSlot higher.
  std::vector<bool> Connected() {
    std::vector<bool> slots;
    for (uint32_t slot = kFirstPadSlot; slot < kInputDeviceSlots; ++slot)
      slots.push_back(devices_->IsConnected(slot));
    return slots;
  }

  std::unique_ptr<CInputDevices> devices_;
};

TEST_F(VirtualPadTest, PadsKeepTheirPlaceUntilRemovedAndNewOnesTakeTheFirstFree) {
  auto first = std::make_unique<VirtualPad>();
  devices_->Update();
  EXPECT_EQ(Connected(), (std::vector<bool>{true, false, false, false}));
  VirtualPad second;
  devices_->Update();
  EXPECT_EQ(Connected(), (std::vector<bool>{true, true, false, false}));

  // Destroying the pad detaches it from SDL, and the next Update notices that it has gone.
  first.reset();
  devices_->Update();
  EXPECT_EQ(Connected(), (std::vector<bool>{false, true, false, false})) << "the second pad does not move up";
  // The slot keeps its device object although the pad is no longer connected.
  EXPECT_NE(devices_->GetDevice(2), nullptr);

  VirtualPad third;
  // Different buttons on the two pads show which one sits in which place; the connection flags
  // alone could not tell them apart.
  third.SetButton(SDL_CONTROLLER_BUTTON_A, true);
  second.SetButton(SDL_CONTROLLER_BUTTON_B, true);
  devices_->Update();
  EXPECT_EQ(Connected(), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(devices_->GetValue(0, kPadFirstButton + 10), 1) << "pad 0 is the third pad (A)";
  EXPECT_EQ(devices_->GetValue(1, kPadFirstButton + 11), 1) << "pad 1 is still the second (B)";
  EXPECT_EQ(devices_->GetValue(1, kPadFirstButton + 10), 0);
}

// SDL counts a new pad's snapshots from the start again; a pad swapped for another between two
// frames must still show the newcomer's state, not the one the old pad left.
TEST_F(VirtualPadTest, APadSwappedWithinOneFrameShowsTheNewPadsState) {
  auto first = std::make_unique<VirtualPad>();
  devices_->Update();
  ASSERT_TRUE(devices_->IsConnected(2));
  // No Update runs between the removal and the new pad, so the devices never see the place empty.
  first.reset();
  VirtualPad second;
  second.SetButton(SDL_CONTROLLER_BUTTON_A, true);
  second.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
  devices_->Update();
  EXPECT_TRUE(devices_->IsConnected(2));
  EXPECT_EQ(devices_->GetValue(0, kPadFirstButton + 10), 1);
  // The change is measured against the old pad's state, in which A was up.
  EXPECT_TRUE(devices_->HasChanged(0, kPadFirstButton + 10));
  EXPECT_FLOAT_EQ(devices_->GetValue(0, kPadLeftStickX), 20000.0f / 32768.0f);
}

TEST_F(VirtualPadTest, AFifthPadWaitsForAFreePlace) {
  std::vector<std::unique_ptr<VirtualPad>> pads;
  for (int i = 0; i < 5; ++i) pads.push_back(std::make_unique<VirtualPad>());
  // Only the fifth pad holds Y, so a Y seen in any place identifies it.
  pads[4]->SetButton(SDL_CONTROLLER_BUTTON_Y, true);
  devices_->Update();
  EXPECT_EQ(Connected(), (std::vector<bool>{true, true, true, true}));
  for (uint8_t pad = 0; pad < 4; ++pad)
    EXPECT_EQ(devices_->GetValue(pad, kPadFirstButton + 13), 0) << int{pad};
  // The removal and the takeover happen in one Update: place 1 never shows as empty, and the Y now
  // appears there.
  pads[1].reset();
  devices_->Update();
  EXPECT_EQ(Connected(), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(devices_->GetValue(1, kPadFirstButton + 13), 1) << "the waiting pad takes the freed place";
  EXPECT_EQ(devices_->GetValue(0, kPadFirstButton + 13), 0);
}

TEST_F(VirtualPadTest, AxesBecomeSticksWithYUpAndTriggersOf255) {
  VirtualPad pad;
  struct Row {
    SDL_GameControllerAxis axis;
    int16_t sdl;
    uint32_t control;
    float raw;
  };
  // SDL's Y axis grows downward and the pad's grows upward, so the sign is flipped. Flipping
  // -32768 would give 32768, which does not fit in 16 bits, hence 32767. A trigger at rest is
  // -32768 on the virtual axis and must read as 0.
  const Row rows[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, kPadLeftStickX, 32767},
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, kPadLeftStickX, -32768},
      {SDL_CONTROLLER_AXIS_RIGHTX, -1234, kPadRightStickX, -1234},
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, kPadLeftStickY, -32767},  // pushed down
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, kPadLeftStickY, 32767},  // fully up: clamped
      {SDL_CONTROLLER_AXIS_RIGHTY, -20000, kPadRightStickY, 20000},
      {SDL_CONTROLLER_AXIS_RIGHTY, 0, kPadRightStickY, 0},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, kPadLeftTrigger, 255},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, kPadRightTrigger, 255},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768, kPadRightTrigger, 0},  // released
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << SDL_GameControllerGetStringForAxis(r.axis) << " " << r.sdl);
    pad.SetAxis(r.axis, r.sdl);
    devices_->Update();
    IInputDevice* device = devices_->GetDevice(2);
    ASSERT_NE(device, nullptr);
    // Dividing by the scale brings back the raw number: -1234 / 32768 divided by 1 / 32768 is
    // -1234, and a full trigger gives 255.
    EXPECT_FLOAT_EQ(devices_->GetValue(0, r.control) / device->GetScale(r.control), r.raw);
  }
  // The trigger's middle: SDL gives 0..32767, the pad keeps the top 8 bits.
  pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
  devices_->Update();
  // The lookup returns the controller that the devices already opened and adds no reference, so
  // the test has nothing to close. It takes joystick 0 to be this pad.
  SDL_GameController* controller = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(0));
  ASSERT_NE(controller, nullptr);
  const int sdlValue = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  // Rules out a pass in which both sides are 0. The middle of the axis comes out near 16384, and
  // 16384 >> 7 is 128, just as 32767 >> 7 is 255.
  EXPECT_GT(sdlValue, 0);
  EXPECT_FLOAT_EQ(devices_->GetValue(0, kPadLeftTrigger) * 255.0f, static_cast<float>(sdlValue >> 7));
}

TEST_F(VirtualPadTest, ButtonsBecomeTheirMasks) {
  VirtualPad pad;
  struct Row {
    SDL_GameControllerButton button;
    uint32_t control;  // 0: none
  };
  const Row rows[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 2000},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2001},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2002},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 2003},
      {SDL_CONTROLLER_BUTTON_START, 2004},
      {SDL_CONTROLLER_BUTTON_BACK, 2005},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 2006},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 2007},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 2008},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 2009},
      {SDL_CONTROLLER_BUTTON_A, 2010},
      {SDL_CONTROLLER_BUTTON_B, 2011},
      {SDL_CONTROLLER_BUTTON_X, 2012},
      {SDL_CONTROLLER_BUTTON_Y, 2013},
      {SDL_CONTROLLER_BUTTON_GUIDE, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(r.button));
    pad.SetButton(r.button, true);
    devices_->Update();
    // Checks the whole button range for each press, so a button that also sets a neighbour's
    // control fails. The guide button has control 0, which lies outside the range, so all of them
    // must stay 0.
    for (uint32_t control = 2000; control <= 2013; ++control) {
      EXPECT_EQ(devices_->GetValue(0, control), control == r.control ? 1 : 0) << control;
    }
    if (r.control != 0) {
      EXPECT_TRUE(devices_->HasChanged(0, r.control));
    }
    // Without the release, the next row would find two controls set.
    pad.SetButton(r.button, false);
  }
}

TEST_F(VirtualPadTest, VibrationReachesThePadClampedLowFrequencyOnTheLeft) {
  VirtualPad pad;
  // Lets the new pad take its place before any strength is set for slot 2.
  devices_->Update();
  devices_->SetVibration(2, 0, 0.5f);
  devices_->SetVibration(2, 1, 3.0f);
  // Strengths are only stored by SetVibration and go out with the update: 0.5 of 65535 drops to
  // 32767, and 3.0 is clamped to 65535.
  devices_->Update();
  // Only a lower bound is checked for the number of calls; the values of the last one are what
  // matter.
  EXPECT_GE(pad.rumble.calls, 1);
  EXPECT_EQ(pad.rumble.low, 32767);
  EXPECT_EQ(pad.rumble.high, 65535);
  // Negative strength stops the motor that was running, and 0.25 of 65535 is 16383.75, which drops
  // to 16383.
  devices_->SetVibration(2, 0, -1.0f);
  devices_->SetVibration(2, 1, 0.25f);
  devices_->Update();
  EXPECT_EQ(pad.rumble.low, 0);
  EXPECT_EQ(pad.rumble.high, 16383);
}

}  // namespace
}  // namespace qv
