// The listener through which a model instance's trackers hand the key strings they pass to the
// side's key-string callback (used by the tracker and frame code of the instance only).
#pragma once

#include "engine/model/instance/ModelInstance.h"

namespace qv {

// Hands the key strings a tracker passes to the side's callback.
class CModelInstance::KeyListener final : public AnimationKeyListener {
 public:
  KeyListener(CModelInstance* instance, ModelKeyStringCallback callback) : instance_(instance), callback_(callback) {}
  void OnKeyString(uint8_t /*trackerId*/, const char* keyString) override {
    if (callback_ != nullptr && keyString != nullptr) callback_(instance_, keyString);
  }

 private:
  CModelInstance* instance_;
  ModelKeyStringCallback callback_;
};

}  // namespace qv
