// Join requests and replies from anyone: the input is a sequence of records {target: u8,
// length: u16, bytes}. Each record's bytes follow the protocol word as a connectionless message:
// to the host mesh (target bit 0 clear) from 127.0.0.1 and a port taken from the target byte, or
// to a mesh that is joining (bit 0 set) from the address it asked (bit 1 clear) or from another
// (bit 1 set). A frame of every mesh follows each record.
// Checks: the host's ids stay unique and never 254 or 255, it never holds more than its maximum,
// and its pending requests stay within their cap; a joining mesh that took a reply lists both
// itself and its host.
#include <cstddef>
#include <cstdint>
#include <set>

#include "fuzz/common/FuzzCheck.h"
#include "tests/net/mesh/harness/MeshHarness.h"

namespace {

constexpr uint32_t kMaxNodes = 6;

void CheckHost(qv::CNetMesh& host) {
  if (host.GetState() == qv::kMeshIdle) return;
  std::set<uint8_t> ids;
  for (const qv::MeshNode& node : host.GetNodes()) {
    qv::fuzz::Check(node.id != qv::kMeshAllNodes && node.id != qv::kMeshNoNode);
    ids.insert(node.id);
  }
  qv::fuzz::Check(ids.size() == host.GetNodes().size());
  qv::fuzz::Check(host.GetNodeCount() <= kMaxNodes);
  qv::fuzz::Check(host.GetPendingJoinCount() <= qv::kMeshPendingJoinLimit);
}

void CheckJoiner(qv::CNetMesh& joiner) {
  if (joiner.GetState() != qv::kMeshJoining || joiner.GetLocalNodeId() == qv::kMeshNoNode) return;
  qv::fuzz::Check(joiner.FindNode(joiner.GetLocalNodeId()) != nullptr);
  qv::fuzz::Check(joiner.FindNode(joiner.GetHostNodeId()) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::test::CMeshHarness h(5);
  auto& host = h.Add();
  auto& joiner = h.Add();
  auto& absent = h.Add();  // the address the joiner asks; nobody hosts there
  if (!h.Host(host, kMaxNodes)) return 0;
  h.Join(joiner, absent);
  size_t at = 0;
  int records = 0;
  while (at + 3 <= size && records++ < 64) {
    const uint8_t target = data[at];
    const uint32_t length = data[at + 1] | (uint32_t{data[at + 2]} << 8);
    at += 3;
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(length, size - at));
    qv::CMessageWriter writer;
    writer.WriteBits(qv::kMeshProtocolWord, 32);
    if (take > 0) writer.WriteData(data + at, take * 8);
    at += take;
    qv::CMessageReader message(writer);
    if ((target & 1) == 0) {
      const auto sender = qv::MeshAddress::FromSocket(qv::kMeshLocalIpv4, static_cast<uint16_t>(41000 + (target >> 1)));
      host.mesh->HandleConnectionlessMessage(message, sender);
    } else {
      const auto sender = (target & 2) == 0 ? qv::MeshAddress::FromSocket(qv::kMeshLocalIpv4, absent.port)
                                            : qv::MeshAddress::FromSocket(qv::kMeshLocalIpv4, 41999);
      joiner.mesh->HandleConnectionlessMessage(message, sender);
    }
    CheckJoiner(*joiner.mesh);
    h.Step();
    CheckHost(*host.mesh);
    CheckJoiner(*joiner.mesh);
  }
  h.RunFor(200);
  CheckHost(*host.mesh);
  return 0;
}
