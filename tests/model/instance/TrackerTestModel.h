// A model for tracker tests whose clips are long enough for times to matter: the chain of
// ModelInstanceTestSupport.h (root, arm, hand) with
//   "walk": root moving along +z, keys every 200 ms up to 800 ms ("step" at 400 ms);
//   "wave": arm turning about +z, keys every 150 ms up to 600 ms;
//   "lean": hand turning about +x, keys at 0, 250 and 500 ms, cross-faded into over a second;
//   "base": the bind pose, keys 0 and 100 ms;
// and one bone mask, "upper" (arm and hand).
#pragma once

#include <cmath>

#include "tests/model/instance/ModelInstanceTestSupport.h"

namespace qv::test {

inline Quaternion TurnAbout(const Vec3& axis, float radians) {
  const float s = std::sin(radians / 2.0f);
  return Quaternion{axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2.0f)};
}

inline tools::ModelFileDesc TrackerModel() {
  tools::ModelFileDesc desc = ChainModel();
  tools::AnimationClipDesc walk;
  walk.name = "walk";
  walk.channels.resize(3);
  walk.channels[0].position.form = tools::KeyChannelForm::kAnimated6;
  for (uint32_t k = 0; k <= 4; ++k) {
    walk.keys.push_back({200 * k, k == 2 ? "step" : ""});
    walk.channels[0].position.q6.push_back(tools::QuantisePosition6({0, 0, 2.5f * static_cast<float>(k)}));
  }
  tools::AnimationClipDesc wave;
  wave.name = "wave";
  wave.channels.resize(3);
  wave.channels[1].rotation.form = tools::KeyChannelForm::kAnimated6;
  for (uint32_t k = 0; k <= 4; ++k) {
    wave.keys.push_back({150 * k, ""});
    wave.channels[1].rotation.q6.push_back(
        tools::QuantiseRotation6(TurnAbout({0, 0, 1}, 0.3f * static_cast<float>(k))));
  }
  tools::AnimationClipDesc lean;
  lean.name = "lean";
  lean.transitionLength = 1000;  // a cross-fade into it lasts a second
  lean.channels.resize(3);
  lean.channels[2].rotation.form = tools::KeyChannelForm::kAnimated6;
  const float angles[] = {0.0f, 0.8f, -0.4f};
  for (uint32_t k = 0; k < 3; ++k) {
    lean.keys.push_back({250 * k, ""});
    lean.channels[2].rotation.q6.push_back(tools::QuantiseRotation6(TurnAbout({1, 0, 0}, angles[k])));
  }
  tools::AnimationClipDesc base;
  base.name = "base";
  base.extent = {1, 2, 3};
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(3);
  desc.animation.clips = {walk, wave, lean, base};
  tools::BoneMaskDesc upper;
  upper.name = "upper";
  upper.values = {0.0f, 1.0f, 1.0f};
  desc.animation.masks = {upper};
  return desc;
}

}  // namespace qv::test
