/*
 * Defines sixteen boolean console variables with internal linkage and publishes them through one
 * constant table of pointers. Code outside this file reaches them by pairing GetNetTraceVariables
 * with kNetTraceVariableCount. Adding or removing a variable therefore touches three places that
 * must agree: its definition, its table entry and the count in the header.
 */
#include "engine/net/mesh/core/NetTrace.h"

namespace qv {

namespace {

CConsoleVarBool g_traceNormal("Net.Trace.Normal", false,
                              "Enables printing of network information - normal debug output");
CConsoleVarBool g_traceConnection("Net.Trace.Connection", false, "Enables tracing of the network Connections");
CConsoleVarBool g_traceConnectionSendRecv("Net.Trace.ConnectionSendRecv", false,
                                          "Enables tracing of the network Connections sends and receives");
CConsoleVarBool g_traceConnectionReliable("Net.Trace.ConnectionReliable", false,
                                          "Enables tracing of the network Connections reliability handling");
CConsoleVarBool g_traceConnectionManager("Net.Trace.ConnectionManager", false,
                                         "Enables tracing of the network Connection Manager");
CConsoleVarBool g_traceMesh("Net.Trace.Mesh", false, "Enables tracing of the network Mesh");
CConsoleVarBool g_traceMeshMessage("Net.Trace.Mesh_Message", false,
                                   "Enables tracing of mesh messages in the network Mesh");
CConsoleVarBool g_traceMeshMessageAll("Net.Trace.Mesh_MessageAll", false,
                                      "Enables tracing of ALL messages in the network Mesh");
CConsoleVarBool g_traceOnlineServiceProviders("Net.Trace.OnlineServiceProviders", false,
                                              "Enables tracing of the network OnlineSerivceProviders");
CConsoleVarBool g_traceOspCommand(
    "Net.Trace.OSPCommand", false,
    "Enables tracing of the network OnlineSerivceProviders command queuing, starting, and completing");
CConsoleVarBool g_traceClient("Net.Trace.Client", false, "Enables tracing of the network Client");
CConsoleVarBool g_traceGroup("Net.Trace.Group", false, "Enables tracing of the network Group");
CConsoleVarBool g_traceNetStateMachine("Net.Trace.NetStateMachine", false,
                                       "Enables tracing of network state machines");
CConsoleVarBool g_traceDeprecated(
    "Net.Trace.Deprecated", false,
    "Enables tracing of deprecated network paths (old server/client architecture");
// The one variable in the family constructed with true; the other fifteen are constructed with
// false.
CConsoleVarBool g_traceWarning("Net.Trace.Warning", true,
                               "Enables tracing of network warnings regardless of area");
CConsoleVarBool g_tracePeerToPeer("Net.Trace.PeerToPeer", false, "Tracks team messages");

// The entries follow the order of the definitions above, so index 0 is Net.Trace.Normal, 14 is
// Net.Trace.Warning and 15 is Net.Trace.PeerToPeer. The explicit bound rejects an extra entry at
// compile time, but a missing one would silently leave a null pointer at the end.
CConsoleVarBool* const kTraceVariables[kNetTraceVariableCount] = {
    &g_traceNormal,          &g_traceConnection,      &g_traceConnectionSendRecv,     &g_traceConnectionReliable,
    &g_traceConnectionManager, &g_traceMesh,          &g_traceMeshMessage,            &g_traceMeshMessageAll,
    &g_traceOnlineServiceProviders, &g_traceOspCommand, &g_traceClient,              &g_traceGroup,
    &g_traceNetStateMachine, &g_traceDeprecated,      &g_traceWarning,                &g_tracePeerToPeer,
};

}  // namespace

// The result carries no length, so callers must stop at kNetTraceVariableCount. They cannot
// replace the pointers, yet the variables behind them stay modifiable. The table has static
// lifetime and must not be freed.
CConsoleVarBool* const* GetNetTraceVariables() { return kTraceVariables; }

}  // namespace qv
