// The sample game's session mesh: processes joined over UDP, or over the online service's
// peer-to-peer links, into a mesh of nodes, each reporting the node set and the host, and electing
// a new host when the host goes.
//
// Console values (all "+" values of the command line):
// - "Game.Mesh.Host" <port>: host a mesh of up to 8 nodes on that UDP port (0 = do not host);
// - "Game.Mesh.Join" <IPv4 address:port>: join the mesh hosted there;
// - "Game.Mesh.Port" <port>: the local UDP port a joining process binds (0 = any free port);
// - "Game.Mesh.HostOnline" 1: host a mesh of up to 8 nodes of the peer-to-peer kind, whose
//   address is the online service's signed-in user;
// - "Game.Mesh.JoinUser" <decimal 64-bit user id>: join the peer-to-peer mesh that user hosts.
// At most one of the four may be set; with none nothing here runs. The peer-to-peer kind needs the
// online service started and signed in (the game's online line reports the user id to join).
//
// Report lines (through the engine's console):
// - "Game: mesh nodes {0, 1, 2}, host 0, local 1" (ids in order) whenever the node set, the host
//   or the local id changes while the mesh is up ("host none" while no node is host);
// - "Game: mesh hosting on UDP port P (up to 8 nodes)", "Game: mesh joined A:P as node N" or
//   "Game: mesh join A:P failed (end type T, detail D)";
// - peer-to-peer: "Game: mesh hosting over the online service as user U (up to 8 nodes)",
//   "Game: mesh joining user H as user U", "Game: mesh joined user H as node N" (or "... failed");
// - peer-to-peer: "Game: mesh node N is user U" once for each other node, when that node has told
//   its user id (a game node message, id 1: the 64-bit id and an ask bit; each node asks every
//   other node every half second until it answers, and answers each ask) and
//   the online service holds a peer-to-peer session with that user (and, for the node that
//   admitted this one into a joined mesh, the user is the one joined); else "Game: mesh node N claims user U,
//   which its peer-to-peer link does not confirm; ignored". A claim is only as good as that check: the mesh's
//   face does not name a node's sender.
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

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/mesh/NetMeshFace.h"

namespace qv {
class IEngineClient;
class INetOnlineService;
}  // namespace qv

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
  void OnNodeMessage(qv::CNetMessageRead* message, uint32_t id, uint8_t sender, qv::INetMesh* mesh) override;

 private:
  // The peer-to-peer kind: hosts, or joins the user given in decimal.
  void StartOnline(qv::IEngineClient& engine, bool host, const std::string& joinUser);
  void ReportNodes();
  // Every half second: asks each other node that has not answered yet.
  void TellUserId();
  // The local user id to one node; `ask`: the node answers with its own.
  void SendUserId(uint8_t node, bool ask);

  qv::INetMesh* mesh_ = nullptr;
  std::string joinAddress_;  // as given, for the reports
  qv::IEngineClient* engine_ = nullptr;
  // The peer-to-peer kind only: the online service, its signed-in user, the user joined (0 when
  // hosting) and the user each other node has shown to be.
  qv::INetOnlineService* online_ = nullptr;
  uint64_t localUser_ = 0;
  uint64_t hostUser_ = 0;
  uint8_t joinedHost_ = qv::kMeshNoNode;  // the node that admitted this one (the user joined)
  std::map<uint8_t, uint64_t> users_;
  std::set<uint8_t> answered_;                      // the nodes that answered this one's ask
  std::set<std::pair<uint8_t, uint64_t>> refused_;  // claims reported as refused
  std::chrono::steady_clock::time_point nextTell_;
  // What the last node report said; empty before the first.
  std::vector<uint8_t> nodes_;
  uint8_t host_ = qv::kMeshNoNode;
  uint8_t local_ = qv::kMeshNoNode;
};

}  // namespace game
