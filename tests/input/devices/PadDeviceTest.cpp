// Pads through a source the test controls: connection, neutral values once unplugged, the start
// state, and vibration sent every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/InputDevices.h"
#include "engine/input/devices/PadDevice.h"
#include "tests/input/devices/FakePadSource.h"

namespace qv {
namespace {

class PadDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    auto source = std::make_unique<test::FakePadSource>();
    // The device manager takes ownership of the source, so this plain pointer is taken before the
    // move and is good only while the manager keeps that source.
    pads_ = source.get();
    devices_.SetPadSource(std::move(source));
    devices_.SetClientAreaSource([] { return ClientArea{}; });
    ASSERT_TRUE(devices_.Init());
  }

  CInputDevices devices_;
  test::FakePadSource* pads_ = nullptr;
};

// Pad 0 sits in device slot 2 and pad 1 in slot 3, while GetValue and HasChanged take the pad
// number for pad controls.
TEST_F(PadDeviceTest, APadIsCreatedAtItsFirstAnswerAndStaysWhenUnplugged) {
  devices_.Update();
  EXPECT_EQ(devices_.GetDevice(2), nullptr);
  PadState held;
  held.leftY = 30000;
  held.buttons = kPadA;
  pads_->Move(0, held);
  devices_.Update();
  ASSERT_NE(devices_.GetDevice(2), nullptr);
  EXPECT_TRUE(devices_.IsConnected(2));
  EXPECT_FALSE(devices_.IsConnected(3));
  EXPECT_FLOAT_EQ(devices_.GetValue(0, kPadLeftStickY), 30000.0f / 32768.0f);

  // An empty optional makes GetState return false, which is how the source reports a pulled pad.
  pads_->pads[0].reset();
  devices_.Update();
  IInputDevice* pad = devices_.GetDevice(2);
  ASSERT_NE(pad, nullptr) << "the object stays";
  EXPECT_FALSE(devices_.IsConnected(2));
  for (uint32_t control = kPadFirstControl; control <= kPadLastControl; ++control) {
    EXPECT_EQ(devices_.GetValue(0, control), 0) << control << ": a pulled pad must not keep steering";
  }
  // The previous state still has the stick and button held while the current one is neutral, so
  // both count as changed. Later updates make both states neutral, and the change is gone.
  EXPECT_TRUE(devices_.HasChanged(0, kPadLeftStickY)) << "held controls report their release once";
  EXPECT_TRUE(devices_.HasChanged(0, kPadFirstButton + 10));
  devices_.Update();
  devices_.Update();
  EXPECT_FALSE(devices_.HasChanged(0, kPadLeftStickY)) << "an absent pad does not change every frame";
  EXPECT_EQ(devices_.GetDevice(2), pad);

  // A raw value of -5 comes through as it is, so GetValue applies no dead zone.
  held.leftY = -5;
  pads_->Move(0, held);
  devices_.Update();
  EXPECT_TRUE(devices_.IsConnected(2));
  EXPECT_EQ(devices_.GetDevice(2), pad);
  EXPECT_FLOAT_EQ(devices_.GetValue(0, kPadLeftStickY), -5.0f / 32768.0f);
}

TEST_F(PadDeviceTest, AStateIsTakenOnlyWithANewPacketNumber) {
  PadState state;
  state.rightX = 1000;
  pads_->Move(1, state);
  devices_.Update();
  // Written straight into the snapshot, because Move would raise the packet number. The value
  // therefore stays at 1000 / 32768.
  pads_->pads[1]->rightX = 2000;  // same packet
  devices_.Update();
  EXPECT_FLOAT_EQ(devices_.GetValue(1, kPadRightStickX), 1000.0f / 32768.0f);
  EXPECT_FALSE(devices_.HasChanged(1, kPadRightStickX));
}

// A new pad has 0 as the current stick value and 0.5 as the previous one, so the sticks count as
// changed before any input arrives.
TEST(PadDevice, TheHalfDeflectedStartValueIsNeverCurrent) {
  CPadDevice pad;
  for (uint32_t control : {kPadLeftStickX, kPadLeftStickY, kPadRightStickX, kPadRightStickY}) {
    EXPECT_EQ(pad.GetValue(control), 0);
    EXPECT_EQ(pad.GetPreviousValue(control), 0.5f);
    EXPECT_TRUE(pad.HasChanged(control));
  }
  // Advancing first means that the 0.5 seen below was put back by Reset and is not left over from
  // construction.
  pad.Advance();
  pad.Reset();
  EXPECT_EQ(pad.GetValue(kPadLeftStickX), 0) << "a reset changes the previous state only";
  EXPECT_EQ(pad.GetPreviousValue(kPadLeftStickX), 0.5f);
  EXPECT_FALSE(pad.IsConnected());
}

TEST(PadDevice, PerControlConstants) {
  CPadDevice pad;
  struct Row {
    uint32_t control;
    float scale;
    float deadZone;
    float max;
  };
  // Scale times maximum is 1 in each row. Dead zones are in scaled units: 0.11764707 of 255 is
  // about 30 raw steps, and 0.23953247 of 32768 is about 7849.
  const Row rows[] = {
      {2000, 1, 0, 1},
      {2013, 1, 0, 1},
      {kPadRightTrigger, 1 / 255.0f, 0.11764707f, 255},
      {kPadLeftTrigger, 1 / 255.0f, 0.11764707f, 255},
      {kPadLeftStickX, 1 / 32768.0f, 0.23953247f, 32768},
      {kPadLeftStickY, 1 / 32768.0f, 0.23953247f, 32768},
      {kPadRightStickX, 1 / 32768.0f, 0.26516724f, 32768},
      {kPadRightStickY, 1 / 32768.0f, 0.26516724f, 32768},
      {2020, 1, 0, 1},
      {2021, 1, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.control);
    EXPECT_FLOAT_EQ(pad.GetScale(r.control), r.scale);
    EXPECT_FLOAT_EQ(pad.GetDeadZone(r.control), r.deadZone);
    EXPECT_FLOAT_EQ(pad.GetMaxValue(r.control), r.max);
  }
}

// Slot 2 is pad 0, and motors 0 and 1 are left and right. Strengths are clamped to 0..1 and the
// fraction is dropped: 1.5 gives 65535, -0.5 gives 0, and 0.5 gives 32767 from 32767.5. NaN
// becomes 0, and a wrong motor or slot changes nothing.
TEST_F(PadDeviceTest, VibrationIsSentEveryFrameToEveryPadAndClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  devices_.SetVibration(2, 0, 1.5f);
  devices_.SetVibration(2, 1, -0.5f);
  devices_.SetVibration(3, 0, 0.5f);
  devices_.SetVibration(4, 1, nan);
  devices_.SetVibration(5, 1, 1.0f);
  devices_.SetVibration(5, 2, 1.0f);  // no such motor
  devices_.SetVibration(9, 0, 1.0f);  // no such slot
  // Only pad 1 is plugged in, yet all four pads are expected in the log.
  pads_->Move(1, PadState{});
  using V = test::FakePadSource::Vibration;
  const std::vector<V> frame = {{0, 65535, 0}, {1, 32767, 0}, {2, 0, 0}, {3, 0, 65535}};
  for (int i = 0; i < 3; ++i) {
    // Cleared for each frame, so every update has to send the whole set again.
    pads_->sent.clear();
    devices_.Update();
    EXPECT_EQ(pads_->sent, frame) << "frame " << i << ": pads present or not, every frame";
  }
}

}  // namespace
}  // namespace qv
