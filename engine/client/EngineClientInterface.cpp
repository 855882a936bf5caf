#include "engine/client/EngineClientInterface.h"

#include "engine/client/EngineClient.h"

namespace qv {

namespace {

// The registered face of the process's client: every operation acts on the current client and
// does nothing while there is none.
class CEngineClientInterface final : public IEngineClient {
 public:
  const char* GetClassName() const override { return "CZTClient"; }
  void RequestQuit() override {
    if (CZTClient* client = GetCurrentEngineClient()) client->RequestQuit();
  }
  void RequestQuitWithCode(int32_t code) override {
    if (CZTClient* client = GetCurrentEngineClient()) client->RequestQuitWithCode(code);
  }
};

}  // namespace

QV_REGISTER_INTERFACE(CEngineClientInterface, "IEngineClient.Default");

}  // namespace qv
