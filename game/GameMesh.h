// The sample game's session mesh: processes joined over UDP into a mesh of nodes, each reporting
// the node set and the host, and electing a new host when the host goes.
//
// Console values (all "+" values of the command line):
// - "Game.Mesh.Host" <port>: host a mesh of up to 8 nodes on that UDP port (0 = do not host);
// - "Game.Mesh.Join" <IPv4 address:port>: join the mesh hosted there;
// - "Game.Mesh.Port" <port>: the local UDP port a joining process binds (0 = any free port).
// Without "Game.Mesh.Host" and "Game.Mesh.Join" nothing here runs.
//
// Report lines (through the engine's console):
// - "Game: mesh nodes {0, 1, 2}, host 0, local 1" (ids in order) whenever the node set, the host
//   or the local id changes while the mesh is up ("host none" while no node is host);
// - "Game: mesh hosting on UDP port P (up to 8 nodes)", "Game: mesh joined A:P as node N" or
//   "Game: mesh join A:P failed (end type T, detail D)";
// - "Game: mesh node N gone (end type T, detail D)" when another node leaves the list, and
//   "Game: mesh ended (end type T, detail D)" when the local node's mesh resets;
// - "Game: mesh host lost, voting for a new host" and "Game: mesh host changed to N".
//
// Host migration: when the host's node goes (its connection timed out), the mesh is asked for a
// host vote before it would reset, so the remaining nodes elect a new host and migrate to it.
//
// Quitting: the host closes the mesh, so every other node's mesh ends at once ("mesh ended", end
// type 8) instead of waiting out the 12 s connection timeout; any other node leaves it (a leave
// notice). Either way a few ticks, bounded, send the notices before the mesh is deleted. A host
// process that dies without quitting is found gone by the timeout, and the others elect a new
// host.
//
// The mesh is the engine's (IEngineClient::CreateNetMesh); the game reaches it only through
// INetMesh and deletes it when it stops.
//
// Threads: main thread only (the client shell's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/mesh/NetMeshFace.h"

namespace qv {
class IEngineClient;
}

namespace game {

class CGameMesh final : public qv::INetMeshListener {
 public:
  CGameMesh() = default;
  ~CGameMesh() override { Stop(); }
  CGameMesh(const CGameMesh&) = delete;
  CGameMesh& operator=(const CGameMesh&) = delete;

  // Hosts or joins as the console values ask; nothing when they ask for no mesh.
  void Start(qv::IEngineClient& engine);
  // Once per frame: ticks the mesh and reports a changed node set or host.
  void Frame();
  // Closes (the host) or leaves (any other node) the mesh, then deletes it.
  void Stop();

  void OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, qv::INetMesh* mesh) override;
  void OnJoinResult(qv::INetMesh* mesh, uint32_t joined, uint32_t endType, uint8_t detail) override;
  void OnHostChanged(uint8_t host, qv::INetMesh* mesh) override;

 private:
  void ReportNodes();

  qv::INetMesh* mesh_ = nullptr;
  std::string joinAddress_;  // as given, for the reports
  // What the last node report said; empty before the first.
  std::vector<uint8_t> nodes_;
  uint8_t host_ = qv::kMeshNoNode;
  uint8_t local_ = qv::kMeshNoNode;
};

}  // namespace game
