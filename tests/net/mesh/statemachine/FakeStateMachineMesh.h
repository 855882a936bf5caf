// Small meshes for framework tests: each knows its node ids and hands id-14 messages to the
// other fake meshes of its group, which dispatch them when the test pumps. No connections, no
// admission: only what a state machine needs of its mesh.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "engine/net/mesh/statemachine/NetStateMachine.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv::test {

class CFakeMeshGroup;

// Node ids, clock and delivery all come from the owning group. Time stands still and messages wait
// in the inbox until the test moves them, so the test decides the order of events. Apart from
// these, the calls return fixed answers or do nothing.
class CFakeStateMachineMesh final : public INetStateMachineMesh, public INetMeshListener {
 public:
  CFakeStateMachineMesh(CFakeMeshGroup* group, uint8_t id) : group_(group), id_(id) {}
  // UpdateNetStateMachines takes no mesh, so machines left registered here would still be ticked
  // in a later test, with a pointer to a destroyed mesh.
  ~CFakeStateMachineMesh() override { UnregisterMeshStateMachines(this); }

  uint32_t GetState() override { return kMeshConnected; }
  void SetListener(INetMeshListener*) override {}
  void Tick() override {}
  void Update() override {}
  void ProcessMessages() override {}
  bool Host(uint32_t, uint16_t, bool, uint64_t) override { return false; }
  void Join(const MeshAddress&, uint16_t, CNetMessageRead*, bool, uint64_t) override {}
  void Leave() override {}
  void Close() override {}
  void KickNode(uint8_t, uint8_t) override {}
  void RequestHostVote() override {}
  void StartHostVote(bool) override {}
  bool SendToNode(uint8_t node, CNetMessageRead* message, bool, bool, bool) override;
  bool SendToHost(CNetMessageRead*, bool, bool, bool) override { return false; }
  bool SendToAll(CNetMessageRead*, bool, bool, bool) override { return false; }
  bool SendToOthers(CNetMessageRead*, bool, bool, bool) override { return false; }
  uint8_t GetLocalNodeId() override { return id_; }
  uint8_t GetHostNodeId() override { return 0; }
  bool IsHost() override { return id_ == 0; }
  uint32_t GetNodeCount() override;
  uint32_t GetMaxNodes() override { return 254; }
  uint32_t GetNodeIds(uint8_t* ids, uint32_t capacity) override;
  float GetNodePing(uint8_t) override { return 200.0f; }
  // A repeatable sequence, distinct within one mesh. Every mesh counts from 1, so two meshes give
  // the same first value.
  uint64_t NewRandomId() override { return ++randomCounter_ * 0x9E3779B97F4A7C15ull; }
  void ElectNewHost() override {}
  uint32_t GetNowMs() override;
  INetMeshListener* GetForwardingListener() override { return this; }

  struct Delivery {
    uint8_t sender;
    CMessageReader bits;  // after the 4-bit id
  };
  // Tests push hand-made messages here to choose the sender freely. That skips SendToNode, so
  // `unreachable` does not apply and the bits must start after the 4-bit id.
  std::deque<Delivery>& Inbox() { return inbox_; }
  // Hands every waiting message to the dispatch; returns how many.
  size_t Pump();

 private:
  CFakeMeshGroup* group_;
  uint8_t id_;
  uint64_t randomCounter_ = 0;
  std::deque<Delivery> inbox_;
};

// The meshes get ids 0 to count - 1, so group[i] is node i and node 0 is the host. Each mesh keeps
// a raw pointer back to the group, which must therefore stay at its address while they live.
class CFakeMeshGroup {
 public:
  explicit CFakeMeshGroup(uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) meshes_.push_back(std::make_unique<CFakeStateMachineMesh>(this, i));
  }
  CFakeStateMachineMesh& operator[](size_t index) { return *meshes_[index]; }
  size_t Size() const { return meshes_.size(); }
  CFakeStateMachineMesh* Find(uint8_t id) {
    for (auto& mesh : meshes_) {
      if (mesh->GetLocalNodeId() == id) return mesh.get();
    }
    return nullptr;
  }
  // Delivers until every inbox is empty, ticking nothing.
  void Settle() {
    for (bool any = true; any;) {
      any = false;
      // Pump stands before `|| any` so that it runs for each mesh; the other way round, the first
      // busy mesh would short-circuit the rest of the round. The loop ends after a round in which
      // no mesh handled a message.
      for (auto& mesh : meshes_) any = mesh->Pump() > 0 || any;
    }
  }
  // The clock of every mesh in the group, in milliseconds; it moves only when a test adds to it.
  uint32_t now = 1000;
  // Messages to these node ids vanish.
  std::vector<uint8_t> unreachable;

 private:
  std::vector<std::unique_ptr<CFakeStateMachineMesh>> meshes_;
};

// Queues the message for the target and never dispatches it here, so a send made inside a handler
// cannot re-enter a machine. A drop through `unreachable` works in both directions and still
// returns true: the sender sees a success, as with a message lost on the way.
inline bool CFakeStateMachineMesh::SendToNode(uint8_t node, CNetMessageRead* message, bool, bool, bool) {
  CFakeStateMachineMesh* target = group_->Find(node);
  if (target == nullptr || message == nullptr) return false;
  for (uint8_t gone : group_->unreachable) {
    if (gone == node || gone == id_) return true;
  }
  CMessageReader bits(message->GetReader());
  bits.Seek(0);
  if (bits.ReadBits(4) != kMeshMessageStateMachine) return false;
  target->inbox_.push_back(Delivery{id_, CMessageReader()});
  target->inbox_.back().bits.InitTail(bits, 4);
  target->inbox_.back().bits.Seek(0);
  return true;
}

inline uint32_t CFakeStateMachineMesh::GetNodeCount() { return static_cast<uint32_t>(group_->Size()); }

inline uint32_t CFakeStateMachineMesh::GetNodeIds(uint8_t* ids, uint32_t capacity) {
  uint32_t count = 0;
  for (size_t i = 0; i < group_->Size() && count < capacity; ++i) ids[count++] = (*group_)[i].GetLocalNodeId();
  return count;
}

inline uint32_t CFakeStateMachineMesh::GetNowMs() { return group_->now; }

inline size_t CFakeStateMachineMesh::Pump() {
  size_t handled = 0;
  while (!inbox_.empty()) {
    // Taken off the queue before the dispatch, because a handler may send and so append to an
    // inbox. What lands in this one meanwhile is handled in the same call.
    Delivery delivery = std::move(inbox_.front());
    inbox_.pop_front();
    DispatchNetStateMachineMessage(this, delivery.sender, delivery.bits);
    ++handled;
  }
  return handled;
}

}  // namespace qv::test
