#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// No user-interface manager: nothing is created, so nothing is destroyed.
class CUIStub final : public IClientUI {
 public:
  void Create() override {}
  void Destroy() override {}
};
}  // namespace qv
