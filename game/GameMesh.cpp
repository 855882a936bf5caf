#include "game/GameMesh.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/client/EngineClientInterface.h"
#include "engine/core/console/ConsoleVars.h"
#include "game/MeshAddressText.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

qv::CConsoleVarUInt g_meshHost("Game.Mesh.Host", 0,
                               "UDP port (1 to 65535) on which the game hosts a session mesh of up to 8 "
                               "processes (0 = no mesh hosted)");
qv::CConsoleVarString g_meshJoin("Game.Mesh.Join", "",
                                 "Address (IPv4 address:port) of a session mesh for the game to join");
qv::CConsoleVarUInt g_meshPort("Game.Mesh.Port", 0,
                               "Local UDP port a game joining a session mesh binds (0 = any free port)");

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr uint32_t kMeshMaxNodes = 8;
constexpr uint32_t kHighestPort = 0xFFFF;
constexpr uint64_t kAnyMesh = ~uint64_t{0};
// A leaving or closing node flushes its notices on its next tick; these bound the wait for that.
constexpr int kLeaveTicks = 50;
constexpr auto kLeaveTickPause = std::chrono::milliseconds(10);

template <typename... Args>
void Report(const char* format, Args... args) {
  qv::GetConsoleRepository().Print(kGameColour, 0, format, args...);
}

bool IsUp(uint32_t state) { return state == qv::kMeshConnected || state == qv::kMeshHostLost; }

}  // namespace

void CGameMesh::Start(qv::IEngineClient& engine) {
  const uint32_t hostPort = g_meshHost.Get();
  const std::string join = g_meshJoin.Get() != nullptr ? g_meshJoin.Get() : "";
  if (hostPort == 0 && join.empty()) return;
  if (hostPort != 0 && !join.empty()) {
    Report("Game: Game.Mesh.Host and Game.Mesh.Join are both set; no mesh\n");
    return;
  }
  if (hostPort > kHighestPort) {
    Report("Game: Game.Mesh.Host %u is not a UDP port (1 to %u); no mesh\n", hostPort, kHighestPort);
    return;
  }
  qv::MeshAddress hostAddress;
  const uint32_t localPort = g_meshPort.Get();
  if (!join.empty()) {
    if (!ParseMeshAddress(join.c_str(), &hostAddress)) {
      Report("Game: Game.Mesh.Join \"%s\" is not an IPv4 address and UDP port (a.b.c.d:port); no mesh\n",
             join.c_str());
      return;
    }
    if (localPort > kHighestPort) {
      Report("Game: Game.Mesh.Port %u is not a UDP port (0 to %u); no mesh\n", localPort, kHighestPort);
      return;
    }
  }
  mesh_ = engine.CreateNetMesh();
  if (mesh_ == nullptr) {
    Report("Game: the engine made no mesh\n");
    return;
  }
  mesh_->SetListener(this);
  if (hostPort != 0) {
    if (mesh_->Host(kMeshMaxNodes, static_cast<uint16_t>(hostPort), true, kAnyMesh)) {
      Report("Game: mesh hosting on UDP port %u (up to %u nodes)\n", hostPort, kMeshMaxNodes);
      ReportNodes();
      return;
    }
    Report("Game: mesh could not host on UDP port %u\n", hostPort);
  } else {
    joinAddress_ = join;
    mesh_->Join(hostAddress, static_cast<uint16_t>(localPort), nullptr, true, kAnyMesh);
    if (mesh_->GetState() == qv::kMeshJoining) {
      Report("Game: mesh joining %s\n", join.c_str());
      return;
    }
    Report("Game: mesh could not join %s (local UDP port %u)\n", join.c_str(), localPort);
  }
  delete mesh_;
  mesh_ = nullptr;
}

void CGameMesh::Frame() {
  if (mesh_ == nullptr) return;
  mesh_->Tick();
  ReportNodes();
}

void CGameMesh::Stop() {
  if (mesh_ == nullptr) return;
  if (mesh_->GetState() != qv::kMeshIdle) {
    // The host closes the mesh (every other node is told it ended); any other node leaves it.
    // Either notice goes out on the next tick, which ends the local mesh.
    const bool host = mesh_->IsHost();
    if (host) {
      mesh_->Close();
    } else {
      mesh_->Leave();
    }
    for (int tick = 0; tick < kLeaveTicks && mesh_->GetState() != qv::kMeshIdle; ++tick) {
      mesh_->Tick();
      if (mesh_->GetState() != qv::kMeshIdle) std::this_thread::sleep_for(kLeaveTickPause);
    }
    Report(host ? "Game: mesh closed\n" : "Game: mesh left\n");
  }
  // No more events: the mesh is going.
  mesh_->SetListener(nullptr);
  delete mesh_;
  mesh_ = nullptr;
}

void CGameMesh::ReportNodes() {
  if (mesh_ == nullptr || !IsUp(mesh_->GetState())) return;
  uint8_t ids[qv::kMeshAllNodes] = {};
  const uint32_t count = mesh_->GetNodeIds(ids, qv::kMeshAllNodes);
  // In id order, so that every node prints the same set alike.
  std::vector<uint8_t> nodes(ids, ids + count);
  std::sort(nodes.begin(), nodes.end());
  const uint8_t host = mesh_->GetHostNodeId();
  const uint8_t local = mesh_->GetLocalNodeId();
  if (nodes == nodes_ && host == host_ && local == local_) return;
  nodes_ = nodes;
  host_ = host;
  local_ = local;
  std::string list;
  for (uint8_t id : nodes) list += (list.empty() ? "" : ", ") + std::to_string(id);
  const std::string hostText = host == qv::kMeshNoNode ? "none" : std::to_string(host);
  Report("Game: mesh nodes {%s}, host %s, local %u\n", list.c_str(), hostText.c_str(), unsigned{local});
}

void CGameMesh::OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, qv::INetMesh* mesh) {
  if (mesh->GetState() == qv::kMeshIdle || node == mesh->GetLocalNodeId()) {
    Report("Game: mesh ended (end type %u, detail %u)\n", endType, unsigned{detail});
    nodes_.clear();
    host_ = local_ = qv::kMeshNoNode;
    return;
  }
  Report("Game: mesh node %u gone (end type %u, detail %u)\n", unsigned{node}, endType, unsigned{detail});
  // Without a vote asked for now, losing the host would reset the whole mesh.
  if (node == mesh->GetHostNodeId()) {
    Report("Game: mesh host lost, voting for a new host\n");
    mesh->RequestHostVote();
  }
}

void CGameMesh::OnJoinResult(qv::INetMesh* mesh, uint32_t joined, uint32_t endType, uint8_t detail) {
  if (joined != 0) {
    Report("Game: mesh joined %s as node %u\n", joinAddress_.c_str(), unsigned{mesh->GetLocalNodeId()});
  } else {
    Report("Game: mesh join %s failed (end type %u, detail %u)\n", joinAddress_.c_str(), endType,
           unsigned{detail});
  }
}

void CGameMesh::OnHostChanged(uint8_t host, qv::INetMesh* /*mesh*/) {
  if (host == qv::kMeshNoNode) {
    Report("Game: mesh host lost\n");
  } else {
    Report("Game: mesh host changed to %u\n", unsigned{host});
  }
}

}  // namespace game
