// The session mesh: the peers of an online session joined into a mesh of reliable node-to-node
// connections, with host admission, node messages, net state machines that step the nodes
// through joins, host votes and host migrations together, and net groups that pair a mesh with
// an online-service session.
//
// Folders
// - NetMeshFace.h, NetGroupFace.h: what the game module sees (INetMesh, INetMeshListener,
//   INetGroup, INetGroupListener, MeshAddress).
// - connection/: CNetConnection (one node-to-node link over a shared UDP socket or the online
//   service's peer-to-peer packets) and CNetConnectionMgr (the mesh's connections and its
//   receive point).
// - core/: CNetMesh (admission, node ids, control messages, host loss and elections).
// - statemachine/: the net state machine framework (CNetStateMachine, the type records, the
//   process-wide registry, id-14 dispatch and the per-frame tick).
// - machines/: the join machines, the host vote and the host migration.
// - group/: CNetGroup.
//
// Who calls it: the engine client makes meshes and groups for the game module and ticks the
// state machines once per frame (UpdateNetStateMachines); the mesh's owner calls Tick once per
// frame. Tests make many meshes in one process on a virtual clock and a simulated network, and
// tick them and the state machines themselves.
//
// Threads: main thread only, everything.
#pragma once

#include <cstdint>

#include "engine/net/mesh/NetGroupFace.h"
#include "engine/net/mesh/NetMeshFace.h"
#include "engine/net/mesh/connection/NetConnection.h"

namespace qv {

// What a mesh needs of the machine: its connections' transport, and the 64-bit performance
// counter that seeds its random ids and election ids (null: the engine's own counter).
struct MeshEnvironment {
  MeshTransport transport;
  uint64_t (*performanceCounter)(void* context) = nullptr;
  void* performanceCounterContext = nullptr;
};

// The machine the engine runs on: the system's clock and sockets, the given online service
// (null: a machine without an online platform), the engine's performance counter.
MeshEnvironment GetSystemMeshEnvironment(INetOnlineService* online);

// A new idle mesh; its connections get `flags`, its peer-to-peer connections `channel`. Delete
// it to destroy it (not from inside one of its own events).
INetMesh* CreateNetMesh(uint32_t flags, int32_t channel, const MeshEnvironment& environment);

// A new idle net group (its mesh: flags 1, peer-to-peer channel 3, port 25573).
INetGroup* CreateNetGroup(const MeshEnvironment& environment);

// The per-frame tick of every net state machine of every mesh in the process.
void UpdateNetStateMachines();

}  // namespace qv
