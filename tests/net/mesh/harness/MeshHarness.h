// N meshes in one process on a virtual clock over the simulated network, ticked in lockstep
// with the state machines. Each mesh has a recording owner listener.
//
// Meshes are of one kind per harness: the socket kind (each node binds 127.0.0.1 on its own port)
// or the peer-to-peer kind (each node is its own user of one local universe, whose packets are
// carried over the same simulated network; a mesh is joined by its host's platform id). Endpoint gives the
// datagram endpoint a node's traffic leaves from in either kind, so impairments and partitions apply alike.
// The real-UDP kind is the socket kind on the machine's own UDP sockets over 127.0.0.1 (free
// ports), still on the virtual clock: each socket delays, jitters and drops what it sends as
// SetImpairment says (set it before the meshes open their sockets); partitions do not apply, so
// a node is taken out with Kill.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/net/environment/ImpairedDatagramSocket.h"
#include "engine/net/environment/PosixDatagramSocket.h"
#include "engine/net/environment/SeededRandom.h"
#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/mesh/core/NetMesh.h"
#include "tests/common/UdpTestPorts.h"
#include "tests/online/universeusers/UniverseTestUsers.h"

namespace qv::test {

struct MeshEvents final : public INetMeshListener {
  struct Disconnect {
    uint8_t node;
    uint32_t type;
    uint8_t detail;
  };
  std::vector<Disconnect> disconnects;
  std::vector<uint8_t> activated;
  std::vector<uint8_t> hostChanges;
  int joined = 0;
  int joinFailures = 0;
  uint32_t joinFailType = 0;
  uint8_t joinFailDetail = 0;
  // When set, losing the host asks for an election instead of letting the mesh reset.
  bool voteOnHostLoss = false;
  uint8_t proposal = kMeshNoNode;
  bool refuseJoins = false;
  uint8_t refusalReason = 0;
  uint8_t hostBefore = kMeshNoNode;

  void OnNodeActivated(uint8_t node, INetMesh*) override { activated.push_back(node); }
  void OnDisconnect(uint8_t node, uint32_t type, uint8_t detail, INetMesh* mesh) override {
    disconnects.push_back({node, type, detail});
    if (voteOnHostLoss && mesh->GetState() != kMeshIdle && node == mesh->GetHostNodeId())
      mesh->RequestHostVote();
  }
  void OnJoinResult(INetMesh*, uint32_t ok, uint32_t type, uint8_t detail) override {
    if (ok != 0) {
      ++joined;
    } else {
      ++joinFailures;
      joinFailType = type;
      joinFailDetail = detail;
    }
  }
  bool AcceptJoinRequest(INetMesh*, uint8_t* reason, CNetMessageRead*) override {
    if (refuseJoins) *reason = refusalReason;
    return !refuseJoins;
  }
  uint8_t ProposeHost(INetMesh*) override { return proposal; }
  void OnHostChanged(uint8_t host, INetMesh*) override { hostChanges.push_back(host); }
  void OnNodeMessage(CNetMessageRead*, uint32_t id, uint8_t sender, INetMesh*) override {
    nodeMessages.push_back({id, sender});
  }
  std::vector<std::pair<uint32_t, uint8_t>> nodeMessages;
  // The end reason this node itself ended with (type 0 while it lives).
  uint32_t LocalEndType(uint8_t localId) const {
    for (const Disconnect& d : disconnects) {
      if (d.node == localId) return d.type;
    }
    return 0;
  }
};

enum class MeshKind { kSocket, kPeerToPeer, kRealUdp };

inline const char* MeshKindName(MeshKind kind) {
  switch (kind) {
    case MeshKind::kSocket:
      return "socket";
    case MeshKind::kPeerToPeer:
      return "peerToPeer";
    case MeshKind::kRealUdp:
      return "realUdp";
  }
  return "?";
}
inline void PrintTo(MeshKind kind, std::ostream* out) { *out << MeshKindName(kind); }

class CMeshHarness {
 public:
  explicit CMeshHarness(uint64_t seed = 1, MeshKind kind = MeshKind::kSocket)
      : kind_(kind),
        clock_(1000),
        sleeper_(clock_),
        random_(seed),
        network_(clock_, seed),
        online_(network_, clock_) {
    environment_.transport.net = NetEnvironment{&clock_, &sleeper_, &random_, &network_};
    if (kind_ == MeshKind::kRealUdp) environment_.transport.net.sockets = &realSockets_;
    realSockets_.seed = seed << 16;
    environment_.performanceCounter = &CMeshHarness::Counter;
    environment_.performanceCounterContext = this;
  }
  ~CMeshHarness() {
    // Meshes first: they hold on to their services.
    for (auto& node : meshes_) node->mesh.reset();
    meshes_.clear();
  }

  struct Node {
    // Peer-to-peer kind only; declared before the mesh, which uses it until it goes.
    std::unique_ptr<CUniverseTestUser> service;
    MeshEnvironment environment;
    std::unique_ptr<CNetMesh> mesh;
    MeshEvents events;
    uint16_t port = 0;
    Ipv4Endpoint endpoint;
    uint8_t lastLocalId = kMeshNoNode;

    // The node's platform id (peer-to-peer kind).
    OnlineId User() const { return service != nullptr ? service->GetLocalUserId() : OnlineId{}; }
  };

  // A new idle mesh with its listener set: socket kind on port 40000 + index; peer-to-peer kind
  // with a service of its own.
  Node& Add() {
    auto node = std::make_unique<Node>();
    node->environment = environment_;
    node->port = kind_ == MeshKind::kRealUdp ? FreshUdpPort() : static_cast<uint16_t>(40000 + meshes_.size());
    node->endpoint = Ipv4Endpoint{kMeshLocalIpv4, node->port};
    if (kind_ == MeshKind::kPeerToPeer) {
      node->service = std::make_unique<CUniverseTestUser>(online_);
      node->environment.transport.online = node->service->Online();
      online_.FindUser(node->service->GetLocalUserId(), &node->endpoint);
    }
    node->mesh = std::make_unique<CNetMesh>(0, 0, node->environment);
    node->mesh->SetListener(&node->events);
    meshes_.push_back(std::move(node));
    return *meshes_.back();
  }
  Node& operator[](size_t i) { return *meshes_[i]; }
  size_t Size() const { return meshes_.size(); }
  MeshKind Kind() const { return kind_; }
  bool IsSocketKind() const { return kind_ != MeshKind::kPeerToPeer; }
  // The impairment of every link: the simulated network's default, or what each real socket made
  // from now on applies to what it sends.
  void SetImpairment(const ImpairmentSettings& settings) {
    network_.SetDefaultImpairment(settings);
    realSockets_.settings = settings;
  }
  // The node is gone at once, without a word, as a killed process: its mesh is destroyed.
  void Kill(Node& node) { node.mesh.reset(); }
  bool IsAlive(const Node& node) const { return node.mesh != nullptr; }

  bool Host(Node& node, uint32_t maxNodes = 16, uint64_t meshId = kMeshAnyId) {
    return node.mesh->Host(maxNodes, node.port, IsSocketKind(), meshId);
  }
  void Join(Node& node, Node& host, uint64_t meshId = kMeshAnyId) {
    node.mesh->Join(AddressOf(host), node.port, nullptr, IsSocketKind(), meshId);
  }
  // The address other nodes know the node by.
  MeshAddress AddressOf(const Node& node) const {
    return IsSocketKind() ? MeshAddress::FromSocket(kMeshLocalIpv4, node.port)
                          : MeshAddress::FromU64(node.User().ToU64());
  }
  static Ipv4Endpoint Endpoint(const Node& node) { return node.endpoint; }

  // One frame: every mesh ticks, then the services, then the machines, then time moves.
  void Step(uint32_t ms = 10) {
    for (auto& node : meshes_) {
      if (node->mesh) node->mesh->Tick();
    }
    for (auto& node : meshes_) {
      if (node->service) node->service->Update();
    }
    if (afterTicks) afterTicks();
    UpdateNetStateMachines();
    for (auto& node : meshes_) {
      if (node->mesh && node->mesh->GetLocalNodeId() != kMeshNoNode)
        node->lastLocalId = node->mesh->GetLocalNodeId();
    }
    clock_.Advance(ms);
  }
  void RunFor(uint32_t totalMs, uint32_t stepMs = 10) {
    for (uint32_t t = 0; t < totalMs; t += stepMs) Step(stepMs);
  }
  // Steps until `done` holds or the time runs out; true when it held.
  template <class Done>
  bool RunUntil(Done done, uint32_t limitMs, uint32_t stepMs = 10) {
    for (uint32_t t = 0; t < limitMs; t += stepMs) {
      if (done()) return true;
      Step(stepMs);
    }
    return done();
  }

  // Every mesh in state 1 sees the same node ids and host; ids in each list are unique. The
  // description of the first disagreement, or "".
  std::string CheckAgreement() {
    std::set<uint8_t> reference;
    uint8_t host = kMeshNoNode;
    bool first = true;
    for (auto& node : meshes_) {
      if (!node->mesh) continue;
      CNetMesh& mesh = *node->mesh;
      if (mesh.GetState() != kMeshConnected) continue;
      uint8_t ids[254];
      const uint32_t count = mesh.GetNodeIds(ids, 254);
      std::set<uint8_t> set(ids, ids + count);
      if (set.size() != count) return "duplicate ids on node " + std::to_string(mesh.GetLocalNodeId());
      if (first) {
        reference = set;
        host = mesh.GetHostNodeId();
        first = false;
      } else if (set != reference || mesh.GetHostNodeId() != host) {
        return "node " + std::to_string(mesh.GetLocalNodeId()) + " disagrees";
      }
    }
    return "";
  }
  size_t CountConnected() {
    return std::count_if(meshes_.begin(), meshes_.end(),
                         [](const auto& n) { return n->mesh && n->mesh->GetState() == kMeshConnected; });
  }

  // Runs between the meshes' ticks and the machines' tick of every frame.
  std::function<void()> afterTicks;

  CVirtualClock& Clock() { return clock_; }
  CSimulatedNetwork& Network() { return network_; }
  CUniverseTestNetwork& Online() { return online_; }
  // The shared environment of the socket kind (no online service).
  const MeshEnvironment& Environment() const { return environment_; }

 private:
  // A port free on the machine and given to no node of this harness yet (a node binds its port
  // only when it hosts or joins).
  uint16_t FreshUdpPort() const {
    for (;;) {
      const uint16_t port = FreeUdpPort();
      const bool taken =
          std::any_of(meshes_.begin(), meshes_.end(), [&](const auto& n) { return n->port == port; });
      if (port != 0 && !taken) return port;
    }
  }

  // Real UDP sockets, each with its own seeded impairment on the send side.
  struct RealSockets final : public IDatagramSocketFactory {
    explicit RealSockets(CVirtualClock& clock) : clock(clock) {}
    std::unique_ptr<IDatagramSocket> CreateSocket() override {
      return std::make_unique<CImpairedDatagramSocket>(std::make_unique<CPosixDatagramSocket>(), clock,
                                                       ++seed, settings);
    }
    CVirtualClock& clock;
    ImpairmentSettings settings;
    uint64_t seed = 0;
  };

  static uint64_t Counter(void* context) {
    auto* self = static_cast<CMeshHarness*>(context);
    self->counter_ += 0x9E3779B97F4A7C15ull;
    return self->counter_;
  }

  MeshKind kind_;
  CVirtualClock clock_;
  CVirtualSleeper sleeper_;
  CSeededRandom random_;
  CSimulatedNetwork network_;
  CUniverseTestNetwork online_;
  RealSockets realSockets_{clock_};
  MeshEnvironment environment_;
  uint64_t counter_ = 0;
  std::vector<std::unique_ptr<Node>> meshes_;
};

}  // namespace qv::test
