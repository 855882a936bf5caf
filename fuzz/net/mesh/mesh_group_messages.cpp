// Node messages delivered to net groups in session through their mesh listener. A group of two
// users (the host, node 0, and a member, node 1) is formed first. The input is a sequence of
// records {selector: u8, length: u8, bytes}: the bytes are a node message (4-bit MeshMessageId,
// then its body, as the mesh hands it on), delivered to group (selector & 1) as sent by node
// (selector >> 1) & 7: the other user's node, the group's own node, or a node that is no member.
// Every group and service then runs a frame; 100 more frames follow the last record.
// Checks: both groups stay in session; no node carries two members; every member has a valid
// platform identity and sits on the node whose platform id it names; the lock only ever changes by a message
// from the receiving group's host node.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>

#include "engine/net/mesh/core/NetMesh.h"
#include "fuzz/common/FuzzCheck.h"
#include "tests/net/mesh/group/GroupHarness.h"

namespace {

void CheckGroup(qv::CNetGroup& group) {
  using qv::fuzz::Check;
  Check(group.GetState() == qv::kNetGroupInSession && group.IsInSession());
  auto* mesh = dynamic_cast<qv::CNetMesh*>(group.GetMesh());
  Check(mesh != nullptr);
  std::set<uint8_t> nodes;
  for (const qv::MemberRef& member : group.GetMembers().Snapshot()) {
    if (member->node != qv::kMeshNoNode) Check(nodes.insert(member->node).second);
    Check(member->player.kind == qv::OnlinePlayerId::kKindPlatform && member->player.valid != 0);
    qv::CNetConnection* connection = mesh->GetNodeConnection(member->node);
    Check(connection != nullptr);
    Check(connection->GetRemoteAddress().ToU64() == member->player.GetPlatformUser().ToU64());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::test::CGroupHarness h(19);
  if (!h.FormGroup(2)) return 0;
  size_t at = 0;
  int records = 0;
  while (at + 2 <= size && records++ < 64) {
    const uint8_t selector = data[at];
    const uint32_t length = data[at + 1];
    at += 2;
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(length, size - at));
    qv::test::CGroupHarness::User& target = h[selector & 1];
    const uint8_t sender = static_cast<uint8_t>((selector >> 1) & 7);
    qv::CMessageWriter writer;
    if (take > 0) writer.WriteData(data + at, take * 8);
    at += take;
    qv::CNetMessageRead* message = qv::CNetMessageReadPlain::Make(qv::CMessageReader(writer));
    message->AddRef();
    const uint32_t id = message->ReadBits(4);
    const bool lockedBefore = target.group->IsLocked();
    target.group->OnNodeMessage(message, id, sender, target.group->GetMesh());
    message->Release();
    if (target.group->IsLocked() != lockedBefore) qv::fuzz::Check(sender == target.group->GetMesh()->GetHostNodeId());
    h.Step();
    CheckGroup(*h[0].group);
    CheckGroup(*h[1].group);
  }
  h.RunFor(1000);
  CheckGroup(*h[0].group);
  CheckGroup(*h[1].group);
  return 0;
}
