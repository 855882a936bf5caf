// The engine client of this executable.
//
// STAND-IN until the engine client library (qv_client, CZTClient) is in the tree: replace the
// body below with `return std::make_unique<CZTClient>();` (engine/client/EngineClient.h) and link
// qv_client. The stand-in starts, runs no frame work, and asks to quit at once, so the program
// entry's start-up and shutdown can run end to end.
#include <cstdio>
#include <memory>

#include "engine/app/entry/ProgramEntry.h"

namespace qv {

namespace {

class CStandInClient final : public IClientRuntime {
 public:
  int Init(const ConfigFileList&) override {
    std::fprintf(stderr, "No engine client in this build: the program ends after start-up.\n");
    return 0;
  }
  int Frame() override {
    quitRequested_ = true;
    return 0;
  }
  void Terminate() override {}
  IClientShell* GetClientShell() override { return nullptr; }
  bool IsQuitRequested() const override { return quitRequested_; }
  void DispatchKeyEvents() override {}
  bool BlocksSystemKeys() const override { return false; }
  bool IsVideoReleasedByGame() const override { return false; }

 private:
  bool quitRequested_ = false;
};

}  // namespace

std::unique_ptr<IClientRuntime> CreateEngineClient() { return std::make_unique<CStandInClient>(); }

}  // namespace qv
