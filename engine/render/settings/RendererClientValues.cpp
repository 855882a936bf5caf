/*
 * Answers the renderer's reads and writes of console values by forwarding each one to the engine
 * client's interface. The forwarding object holds no state: it asks the holder for the client on
 * every call, and without a client reads come back false or empty and writes are dropped. A single
 * global pointer decides whether callers get this object or an installed replacement.
 */
#include "engine/render/settings/RendererClientValues.h"

#include "engine/app/gamemodule/EngineCommon.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

namespace {

// The engine client (the renderer reads only operations it shares with the server, so the common
// table is enough).
TInterfaceHolder<IEngineCommon> g_engineClient("IEngineClient.Default");

class CEngineClientValues final : public IRendererClientValues {
 public:
  bool HasValue(const char* name) override {
    IEngineCommon* client = Client();
    return client != nullptr && client->FindConsoleVar(name) != nullptr;
  }
  std::string GetValueString(const char* name) override {
    IEngineCommon* client = Client();
    if (client == nullptr) return std::string();
    const char* text = client->GetConsoleVarString(client->FindConsoleVar(name));
    // Building a std::string from a null pointer is undefined, so a null text becomes an empty
    // string.
    return text != nullptr ? std::string(text) : std::string();
  }
  bool IsValueTrue(const char* name) override {
    IEngineCommon* client = Client();
    return client != nullptr && client->GetConsoleVarBool(client->FindConsoleVar(name));
  }
  void SetValueString(const char* name, const char* text) override {
    if (IEngineCommon* client = Client()) client->SetConsoleVarString(name, text);
  }
  void SetValueFloat(const char* name, float value) override {
    if (IEngineCommon* client = Client()) client->SetConsoleVarFloat(name, value);
  }

 private:
  static IEngineCommon* Client() { return g_engineClient.GetInterface(); }
};

CEngineClientValues g_engineClientValues;
IRendererClientValues* g_installedValues = nullptr;

}  // namespace

IRendererClientValues& GetRendererClientValues() {
  return g_installedValues != nullptr ? *g_installedValues : g_engineClientValues;
}

// The pointer is not owned: the object must stay alive until another one, or null, is installed.
void SetRendererClientValues(IRendererClientValues* values) { g_installedValues = values; }

}  // namespace qv
