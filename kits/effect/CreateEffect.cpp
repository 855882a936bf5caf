/*
 * Turns payload bytes into a finished effect: it checks the arguments, reads the payload, takes a
 * tag, builds the object and only then lists it in the pool. The out pointer stays null until
 * every step has succeeded, and a failing step writes its reason to the log.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "kits/effect/EffectObject.h"
#include "kits/effect/EffectPool.h"
#include "kits/effect/PayloadReader.h"

namespace effectkit {

namespace {

void CopyLog(const std::string& text, char* log, size_t logSize) {
  if (log == nullptr || logSize == 0) return;
  // One byte is kept for the terminator: 10 characters into a log of 8 leave 7 and the NUL.
  const size_t n = std::min(text.size(), logSize - 1);
  std::memcpy(log, text.data(), n);
  log[n] = '\0';
}

}  // namespace

HResult CreateEffect(devicekit::IDevice* device, const void* payload, uint32_t size, uint32_t /*flags*/,
                     IEffectPool* pool, IEffect** effect, char* log, size_t logSize) {
  CopyLog("", log, logSize);
  if (effect != nullptr) *effect = nullptr;
  CEffectPool* ourPool = pool != nullptr ? dynamic_cast<CEffectPool*>(pool) : nullptr;
  if (device == nullptr || effect == nullptr || (payload == nullptr && size != 0) ||
      (pool != nullptr && ourPool == nullptr)) {
    CopyLog("effect: a device, a payload and an out pointer are needed (and a pool of this kit, if any)", log,
            logSize);
    return devicekit::kErrInvalidCall;
  }
  PayloadModel model;
  std::string error;
  if (!ReadEffectPayload(payload, size, &model, &error)) {
    CopyLog("effect payload refused: " + error, log, logSize);
    return devicekit::kErrInvalidCall;
  }
  const uint32_t tag = AcquireEffectTag();
  if (tag == 0) {
    CopyLog("effect: too many live effects", log, logSize);
    return devicekit::kErrOutOfMemory;
  }
  auto* made = new CEffect(device, std::move(model), tag);
  if (!made->Build(&error)) {
    // The object starts with one reference, so this destroys it, and its destructor gives the tag
    // back.
    made->Release();
    CopyLog("effect refused: " + error, log, logSize);
    return devicekit::kErrInvalidCall;
  }
  if (ourPool != nullptr) made->JoinPool(ourPool);
  *effect = made;
  return devicekit::kOk;
}

}  // namespace effectkit
