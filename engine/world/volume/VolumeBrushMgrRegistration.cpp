/*
 * Defines the default, server and client brush managers as static objects, registers each under
 * its own interface name and returns them by reference. The server's is built with client side 0;
 * the other two use the constructor's default argument.
 */
#include "engine/world/volume/VolumeBrushMgr.h"

namespace qv {
namespace {

CZTVolumeBrushMgr s_defaultVolumeBrushMgr;
// The server's manager reads its objects through the server's engine interface.
CZTVolumeBrushMgr s_serverVolumeBrushMgr(0);
CZTVolumeBrushMgr s_clientVolumeBrushMgr;

QV_REGISTER_INTERFACE_OBJECT(s_defaultVolumeBrushMgr, "IVolumeBrushMgr.Default");
QV_REGISTER_INTERFACE_OBJECT(s_serverVolumeBrushMgr, "IVolumeBrushMgr.Server");
QV_REGISTER_INTERFACE_OBJECT(s_clientVolumeBrushMgr, "IVolumeBrushMgr.Client");

}  // namespace

CZTVolumeBrushMgr& GetDefaultVolumeBrushMgr() { return s_defaultVolumeBrushMgr; }
CZTVolumeBrushMgr& GetServerVolumeBrushMgr() { return s_serverVolumeBrushMgr; }
CZTVolumeBrushMgr& GetClientVolumeBrushMgr() { return s_clientVolumeBrushMgr; }

}  // namespace qv
