/*
 * Keeps the group's members as counted references to heap records, so a record taken off the list
 * survives while another MemberRef holds it. The finders scan from the front and return borrowed
 * pointers without adding a reference, and both removal methods end in RemoveAt.
 */
#include "engine/net/mesh/group/GroupMembers.h"

namespace qv {

// The record starts with a count of zero, and the MemberRef built in Add raises it to one. Calling
// Release before that would wrap the unsigned count instead of deleting the record.
CNetGroupMember* CNetGroupMember::Create(uint8_t node, const OnlinePlayerId& player, uint32_t userIndex) {
  CNetGroupMember* member = new CNetGroupMember();
  member->node = node;
  member->player = player;
  member->userIndex = userIndex;
  return member;
}

uint32_t CNetGroupMember::Release() {
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

bool CNetGroupMembers::Add(uint8_t node, const OnlinePlayerId& player, uint32_t userIndex) {
  // Records without a node id skip this check, so several may coexist.
  if (node != kMeshNoNode && FindByNode(node) != nullptr) return false;
  members_.emplace_back(CNetGroupMember::Create(node, player, userIndex));
  return true;
}

bool CNetGroupMembers::Remove(uint8_t node, uint32_t userIndex) {
  for (size_t i = 0; i < members_.size(); ++i) {
    const bool match = node != kMeshNoNode ? members_[i]->node == node : members_[i]->userIndex == userIndex;
    if (match) {
      RemoveAt(i);
      return true;
    }
  }
  return false;
}

bool CNetGroupMembers::RemoveRecord(const CNetGroupMember* member) {
  for (size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].get() == member) {
      RemoveAt(i);
      return true;
    }
  }
  return false;
}

CNetGroupMember* CNetGroupMembers::FindByNode(uint8_t node) const {
  for (const MemberRef& member : members_) {
    if (member->node == node) return member.get();
  }
  return nullptr;
}

CNetGroupMember* CNetGroupMembers::FindByPlayer(const OnlinePlayerId& player,
                                                const SamePlayerTest& same) const {
  for (const MemberRef& member : members_) {
    if (same(member->player, player)) return member.get();
  }
  return nullptr;
}

CNetGroupMember* CNetGroupMembers::FindUnregistering(
    const std::function<bool(const CNetGroupMember&)>& match) const {
  for (const MemberRef& member : members_) {
    if (member->unregistering && match(*member.get())) return member.get();
  }
  return nullptr;
}

void CNetGroupMembers::RemoveAt(size_t index) {
  // Removing index 1 from A, B, C, D leaves A, D, C, so indexes do not stay valid across a
  // removal.
  if (index + 1 != members_.size()) members_[index] = std::move(members_.back());
  members_.pop_back();
}

}  // namespace qv
