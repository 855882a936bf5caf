// Holds one reference to a render-target set made by CreateRenderTargetSet and gives it back at
// scope end, as a holder slot of the engine does.
#pragma once

#include "engine/render/targets/RenderTargetSet.h"

namespace qv::test {

class SetHolder {
 public:
  SetHolder() = default;
  ~SetHolder() { Reset(); }
  SetHolder(const SetHolder&) = delete;
  SetHolder& operator=(const SetHolder&) = delete;

  CRenderTargetSet*& Slot() { return set_; }
  CRenderTargetSet* operator->() const { return set_; }
  CRenderTargetSet& operator*() const { return *set_; }
  CRenderTargetSet* Get() const { return set_; }
  void Reset() {
    if (CRenderTargetSet* set = set_) {
      set_ = nullptr;
      set->Release();
    }
  }

 private:
  CRenderTargetSet* set_ = nullptr;
};

}  // namespace qv::test
