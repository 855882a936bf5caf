/*
 * Defines three separate bubble managers, each with its own categories and objects, and registers
 * them under different interface names. The accessor functions return the same three objects, so a
 * lookup by name and a direct call share one state.
 */
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/world/bubble/BubbleMgrImpl.h"

namespace qv {
namespace {

// Constant-initialised, so any start-up initialiser may use them.
constinit CBubbleMgr s_defaultBubbleMgr;
constinit CBubbleMgr s_serverBubbleMgr;
constinit CBubbleMgr s_clientBubbleMgr;

QV_REGISTER_INTERFACE_OBJECT(s_defaultBubbleMgr, "IBubbleMgr.Default");
QV_REGISTER_INTERFACE_OBJECT(s_serverBubbleMgr, "IBubbleMgr.Server");
QV_REGISTER_INTERFACE_OBJECT(s_clientBubbleMgr, "IBubbleMgr.Client");

}  // namespace

IBubbleMgr& GetDefaultBubbleMgr() { return s_defaultBubbleMgr; }
IBubbleMgr& GetServerBubbleMgr() { return s_serverBubbleMgr; }
IBubbleMgr& GetClientBubbleMgr() { return s_clientBubbleMgr; }

}  // namespace qv
