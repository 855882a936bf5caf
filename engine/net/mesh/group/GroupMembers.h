// The net group's member records: one per player, {node id, identity, user index}.
//
// Records are counted: the group hands a record to its listener (OnMemberLeft, OnMessage) and
// to the online service while it walks the list, and a listener may make the group drop members
// from inside those calls, so walks hold a reference on each record (Snapshot) instead of
// iterating the live list.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/net/mesh/NetMeshFace.h"
#include "engine/net/online/NetOnlineService.h"

namespace qv {

inline constexpr uint32_t kRemoteMemberUserIndex = 255;

class CNetGroupMember {
 public:
  static CNetGroupMember* Create(uint8_t node, const OnlinePlayerId& player, uint32_t userIndex);
  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();

  uint8_t node = kMeshNoNode;
  OnlinePlayerId player;
  // The local user's index for the local member, 255 for the others.
  uint32_t userIndex = kRemoteMemberUserIndex;
  // Its unregistration from the session was requested and the record waits for the service's
  // answer. Answers concern only such records: one that arrives after the player left and came
  // back must not take the new record.
  bool unregistering = false;

 private:
  CNetGroupMember() = default;
  ~CNetGroupMember() = default;
  uint32_t refs_ = 0;
};

// One counted reference to a member record.
class MemberRef {
 public:
  MemberRef() = default;
  explicit MemberRef(CNetGroupMember* member) : member_(member) {
    if (member_ != nullptr) member_->AddRef();
  }
  MemberRef(const MemberRef& other) : MemberRef(other.member_) {}
  MemberRef(MemberRef&& other) noexcept : member_(other.member_) { other.member_ = nullptr; }
  MemberRef& operator=(MemberRef other) noexcept {
    std::swap(member_, other.member_);
    return *this;
  }
  ~MemberRef() {
    if (member_ != nullptr) member_->Release();
  }
  CNetGroupMember* get() const { return member_; }
  CNetGroupMember* operator->() const { return member_; }

 private:
  CNetGroupMember* member_ = nullptr;
};

// Tells whether two identities name the same player (the online service decides).
using SamePlayerTest = std::function<bool(const OnlinePlayerId&, const OnlinePlayerId&)>;

class CNetGroupMembers {
 public:
  // False (nothing added) when `node` is a node id and a member with it exists already: a node
  // carries one player.
  bool Add(uint8_t node, const OnlinePlayerId& player, uint32_t userIndex);
  // The first member with that node id, or with node id 255 the first with that user index.
  // Removal moves the last member into the freed place.
  bool Remove(uint8_t node, uint32_t userIndex);
  bool RemoveRecord(const CNetGroupMember* member);
  CNetGroupMember* FindByNode(uint8_t node) const;
  CNetGroupMember* FindByPlayer(const OnlinePlayerId& player, const SamePlayerTest& same) const;
  // The first record waiting for its unregistration that `match` accepts.
  CNetGroupMember* FindUnregistering(const std::function<bool(const CNetGroupMember&)>& match) const;
  std::vector<MemberRef> Snapshot() const { return members_; }
  uint32_t Count() const { return static_cast<uint32_t>(members_.size()); }
  bool IsEmpty() const { return members_.empty(); }
  void Clear() { members_.clear(); }

 private:
  void RemoveAt(size_t index);
  std::vector<MemberRef> members_;
};

}  // namespace qv
