// State machine messages (id 14) from a listed node: the input is a sequence of records
// {selector: u8, length: u8, bytes}. A mesh of three nodes is formed first and a host vote is
// started on it by the host, so machines are live. Each record's bytes are dispatched into mesh
// (selector % 3) as sent by another node of it ((selector / 3) % 2 picks which), then every mesh
// and the machines tick a frame; 100 more frames follow the last record.
// Checks: no mesh ever holds more than 32 machines; node ids stay unique; a connected mesh's host
// is one of its nodes.
#include <cstddef>
#include <cstdint>
#include <set>

#include "fuzz/common/FuzzCheck.h"
#include "tests/net/mesh/harness/MeshHarness.h"

namespace {

void CheckMesh(qv::CNetMesh& mesh) {
  qv::fuzz::Check(qv::CountMeshStateMachines(&mesh) <= qv::kNSMMachinesPerMesh);
  std::set<uint8_t> ids;
  for (const qv::MeshNode& node : mesh.GetNodes()) ids.insert(node.id);
  qv::fuzz::Check(ids.size() == mesh.GetNodes().size());
  if (mesh.GetState() == qv::kMeshConnected) qv::fuzz::Check(mesh.FindNode(mesh.GetHostNodeId()) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::test::CMeshHarness h(11);
  if (!h.Host(h.Add())) return 0;
  for (int i = 0; i < 2; ++i) {
    auto& node = h.Add();
    h.Join(node, h[0]);
    if (!h.RunUntil([&] { return h.CountConnected() == h.Size(); }, 20000)) return 0;
  }
  h[0].mesh->StartHostVote(true);  // the host calls it, so every node takes part
  size_t at = 0;
  int records = 0;
  while (at + 2 <= size && records++ < 64) {
    const uint8_t selector = data[at];
    const uint32_t length = data[at + 1];
    at += 2;
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(length, size - at));
    auto& target = h[selector % 3];
    auto& from = h[(selector % 3 + 1 + (selector / 3) % 2) % 3];
    qv::CMessageWriter writer;
    if (take > 0) writer.WriteData(data + at, take * 8);
    at += take;
    qv::CMessageReader message(writer);
    if (target.mesh->GetState() != qv::kMeshIdle && from.mesh->GetLocalNodeId() != qv::kMeshNoNode) {
      qv::DispatchNetStateMachineMessage(target.mesh.get(), from.mesh->GetLocalNodeId(), message);
    }
    h.Step();
    for (size_t i = 0; i < h.Size(); ++i) CheckMesh(*h[i].mesh);
  }
  h.RunFor(1000);
  for (size_t i = 0; i < h.Size(); ++i) CheckMesh(*h[i].mesh);
  return 0;
}
