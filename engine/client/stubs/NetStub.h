#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// A net manager without drivers: nothing is sent or received; it only keeps the driver settings.
class CNetStub final : public IClientNet {
 public:
  void StartSockets() override {}
  void UseClientListener() override {}
  void SetDriverSettings(const DriverSettings& settings) override { settings_ = settings; }
  void UpdateStateMachines() override {}
  void Update(const char*, double) override {}
  void DestroyDrivers() override {}
  void Shutdown() override {}

 private:
  DriverSettings settings_;
};
}  // namespace qv
