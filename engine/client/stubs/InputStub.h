#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// No input actions or devices: keys still reach the shell through the window's key queues.
class CInputStub final : public IClientInput {
 public:
  bool Init() override { return true; }
  void Update() override {}
  void Term() override {}
};
}  // namespace qv
