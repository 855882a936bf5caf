#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// Never connected and no local server: no messages, no server frames, nothing to drop.
class CServerLinkStub final : public IClientServerLink {
 public:
  bool IsConnected() const override { return false; }
  void SendRateNotice(uint32_t) override {}
  bool HasLocalServer() const override { return false; }
  int32_t RunLocalServerFrame() override { return 0; }
  int32_t DispatchServerMessages() override { return 0; }
  void DropConnection() override {}
  void Delete() override {}
};
}  // namespace qv
