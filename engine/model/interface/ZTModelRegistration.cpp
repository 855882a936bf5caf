// The registered engine model interfaces: constant-initialised objects, so a side may reach them
// from any start-up initialiser.
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/model/interface/ZTModelClient.h"

namespace qv {
namespace {

constinit CZTModelClient s_clientModel;
constinit CZTModelServer s_serverModel;

QV_REGISTER_INTERFACE_OBJECT(s_clientModel, kEngineModelClientName);
QV_REGISTER_INTERFACE_OBJECT(s_serverModel, kEngineModelServerName);

}  // namespace

CZTModelClient& GetClientModelInterface() { return s_clientModel; }
CZTModelServer& GetServerModelInterface() { return s_serverModel; }

}  // namespace qv
