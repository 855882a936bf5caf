/*
 * Moves peer-to-peer packets between the universe's users while tracking, for each ordered pair of
 * users, one side of a session. A send first updates the sender's side, then passes the sign-in,
 * loss and delay steps and lands on the receiver's side, where it is queued for reading or held
 * until the receiver accepts. In carried mode it stops in an outbox in between and lands through
 * Arrive. Byte totals exist per queue, per receiver and per waiting list, and pendingRequests_
 * counts the sessions flagged as requested, so any code that moves a packet or clears that flag
 * must adjust them together.
 */
#include "engine/online/local/p2p/UniverseP2P.h"

#include <algorithm>
#include <cstring>

#include "engine/online/platform/PlatformCallbacks.h"

namespace qv {

namespace {

bool IsReliable(P2PSendType type) {
  return type == P2PSendType::kReliable || type == P2PSendType::kReliableWithBuffering;
}

// The cast to unsigned also turns away enum values outside 0 to 3 that a caller may have cast from
// a raw number.
bool IsKnownType(P2PSendType type) { return static_cast<uint32_t>(type) <= 3; }

// `now` has reached `at` on a clock that wraps as a u32.
bool Reached(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }

}  // namespace

// Size and delay flag are read before the move, which would leave the packet's bytes unspecified.
void UniverseP2P::Queue::Push(Packet packet) {
  bytes += packet.bytes.size();
  if (packet.delayed) ++delayed;
  packets.push_back(std::move(packet));
}

void UniverseP2P::Queue::Erase(std::deque<Packet>::iterator at) {
  bytes -= at->bytes.size();
  if (at->delayed) --delayed;
  packets.erase(at);
}

// Checks only the larger reliable limit, so that no huge buffer is copied; the vector form then
// applies the limit of the actual type.
bool UniverseP2P::Send(OnlineId sender, OnlineId receiver, const void* data, uint32_t size, P2PSendType type,
                       int32_t channel) {
  if (data == nullptr || size == 0 || size > kP2PReliableMaxBytes) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  return Send(sender, receiver, std::vector<uint8_t>(bytes, bytes + size), type, channel);
}

bool UniverseP2P::Send(OnlineId sender, OnlineId receiver, std::vector<uint8_t> bytes, P2PSendType type,
                       int32_t channel) {
  // Overdue requests go first, so a send that comes too late starts a fresh session instead of
  // accepting packets whose time has run out.
  ExpireWaiting();
  const size_t size = bytes.size();
  if (size == 0 || channel < 0 || !IsKnownType(type)) return false;
  if (!receiver.IsValid() || !sender.IsValid()) return false;
  const bool reliable = IsReliable(type);
  if (size > (reliable ? kP2PReliableMaxBytes : kP2PUnreliableMaxBytes)) return false;

  const uint64_t from = sender.ToU64();
  const uint64_t to = receiver.ToU64();
  // The sender's side is created before the receiver's sign-in is checked, which gives a failed
  // send a session to record its error in.
  Session& mine = sessions_[{from, to}];
  mine.sent = true;
  mine.channels.insert(channel);
  if (!mine.accepted) {
    // Sending to a peer lets its packets in, including those already waiting.
    Accept(sender, receiver);
  }

  Packet packet;
  packet.sender = sender;
  packet.bytes = std::move(bytes);

  // A packet to oneself skips the sign-in check, the knobs and the outbox. Only a full queue can
  // stop it, and that answers false just for reliable types.
  if (from == to) return Enqueue(receiver, channel, std::move(packet)) || !reliable;

  if (!context_.IsSignedIn(receiver)) {
    FailSend(mine, sender, receiver, P2PSessionError::kPeerNotConnected);
    return true;
  }
  // Clearing the error makes the session eligible to be active again and lets FailSend report the
  // next failure, even one of the same kind.
  mine.error = 0;

  if (!reliable) {
    if (knobs_.lossPercent > 0 && context_.NextRandom() % 100 < knobs_.lossPercent) return true;
    // The modulus is widened to 64 bits so that adding 1 cannot overflow. With maxDelayMs 50 the
    // draw is taken modulo 51, giving 0 to 50 ms.
    if (knobs_.maxDelayMs > 0) {
      packet.delayed = true;
      packet.readyAtMs =
          context_.NowMs() + static_cast<uint32_t>(context_.NextRandom() % (uint64_t{knobs_.maxDelayMs} + 1));
    }
  }

  // Only the bytes and the stamp are parked; a delay drawn above is left behind. The type travels
  // along because Arrive needs it to tell reliable packets from unreliable ones.
  if (carried_) {
    outbox_.push_back(P2PCarriedPacket{sender, receiver, channel, type, std::move(packet.bytes)});
    return true;
  }
  return Land(sender, receiver, channel, reliable, std::move(packet));
}

// Works on the receiver's side of the pair, so the session key is (receiver, sender), the reverse
// of the one Send uses.
bool UniverseP2P::Land(OnlineId sender, OnlineId receiver, int32_t channel, bool reliable, Packet packet) {
  const size_t size = packet.bytes.size();
  Session& theirs = sessions_[{receiver.ToU64(), sender.ToU64()}];
  theirs.channels.insert(channel);
  if (theirs.accepted) return Enqueue(receiver, channel, std::move(packet)) || !reliable;

  if (theirs.waitingBytes + size > kP2PQueueLimitBytes) return !reliable;
  theirs.waitingBytes += size;
  theirs.waiting.push_back(Waiting{channel, std::move(packet)});
  // Only the first waiting packet starts the clock and posts the request. Later ones join the list
  // without extending the deadline.
  if (!theirs.requested) {
    theirs.requested = true;
    theirs.requestedAtMs = context_.NowMs();
    ++pendingRequests_;
    P2PSessionRequest request;
    request.remote = sender;
    context_.Post(receiver, UniverseItem::Callback(request));
  }
  return true;
}

void UniverseP2P::TakeCarried(std::vector<P2PCarriedPacket>& out) {
  for (P2PCarriedPacket& packet : outbox_) out.push_back(std::move(packet));
  outbox_.clear();
}

bool UniverseP2P::Arrive(P2PCarriedPacket carried) {
  ExpireWaiting();
  if (!carried.sender.IsValid() || !carried.receiver.IsValid() || carried.bytes.empty()) return false;
  // The receiver may have signed out while the packet was being carried, so the check made in Send
  // is repeated.
  if (!context_.IsSignedIn(carried.receiver)) return false;
  Packet packet;
  packet.sender = carried.sender;
  packet.bytes = std::move(carried.bytes);
  return Land(carried.sender, carried.receiver, carried.channel, IsReliable(carried.type), std::move(packet));
}

bool UniverseP2P::Take(OnlineId reader, int32_t channel, uint32_t capacity, OnlineId* sender,
                       std::vector<uint8_t>* bytes) {
  ExpireWaiting();
  auto found = queues_.find({reader.ToU64(), channel});
  if (found == queues_.end() || found->second.packets.empty()) return false;
  Queue& queue = found->second;
  auto it = queue.packets.begin();
  // Without delayed packets the front is the oldest readable one and no search is needed.
  // Otherwise the first packet that is undelayed or due is taken, which may overtake older ones
  // still held back.
  if (queue.delayed > 0) {
    const uint32_t now = context_.NowMs();
    it = std::find_if(queue.packets.begin(), queue.packets.end(),
                      [now](const Packet& p) { return !p.delayed || Reached(now, p.readyAtMs); });
    if (it == queue.packets.end()) return false;
  }
  if (sender != nullptr) *sender = it->sender;
  *bytes = std::move(it->bytes);
  // The bytes have already moved to the caller, so the totals are reduced by the size of the
  // caller's vector. Clearing the packet's own vector makes Erase subtract zero instead of
  // counting the packet twice.
  queue.bytes -= bytes->size();
  queuedBytes_[reader.ToU64()] -= bytes->size();
  it->bytes.clear();
  queue.Erase(it);
  if (bytes->size() > capacity) ++oversize_[reader.ToU64()];
  return true;
}

bool UniverseP2P::Read(OnlineId reader, void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender,
                       int32_t channel) {
  if (size == nullptr) return false;
  // With capacity 0 the copy below is never reached for a null buffer, since queued packets hold
  // at least one byte. The packet is still consumed and its size reported.
  if (buffer == nullptr) capacity = 0;
  std::vector<uint8_t> bytes;
  if (!Take(reader, channel, capacity, sender, &bytes)) return false;
  *size = static_cast<uint32_t>(bytes.size());
  if (bytes.size() <= capacity) std::memcpy(buffer, bytes.data(), bytes.size());
  return true;
}

bool UniverseP2P::Accept(OnlineId user, OnlineId peer) {
  ExpireWaiting();
  if (!peer.IsValid()) return false;
  // Creates the session when there is none, so a user can accept a peer before its first packet
  // arrives.
  Session& session = sessions_[{user.ToU64(), peer.ToU64()}];
  session.accepted = true;
  // Keeps pendingRequests_ equal to the number of requested sessions; ExpireWaiting relies on it
  // to know when it can skip its scan.
  if (session.requested) --pendingRequests_;
  session.requested = false;
  // Waiting packets were bounded on arrival; the queue takes them all, oldest first.
  for (Waiting& waiting : session.waiting) {
    queuedBytes_[user.ToU64()] += waiting.packet.bytes.size();
    queues_[{user.ToU64(), waiting.channel}].Push(std::move(waiting.packet));
  }
  session.waiting.clear();
  session.waitingBytes = 0;
  return true;
}

bool UniverseP2P::GetSessionState(OnlineId user, OnlineId peer, P2PSessionState* state) {
  ExpireWaiting();
  if (state == nullptr) return false;
  auto mine = sessions_.find({user.ToU64(), peer.ToU64()});
  if (mine == sessions_.end()) return false;
  // A session with oneself needs no second side. For others both sides must have accepted, and the
  // user's last send must not have failed.
  bool active = user.Equals(peer);
  // A session whose last send failed is not active, however it was before.
  if (!active && mine->second.accepted && mine->second.error == 0) {
    auto theirs = sessions_.find({peer.ToU64(), user.ToU64()});
    active = theirs != sessions_.end() && theirs->second.accepted;
  }
  state->active = active;
  state->error = mine->second.error;
  state->connecting = !active && mine->second.error == 0;
  return true;
}

bool UniverseP2P::CloseChannel(OnlineId user, OnlineId peer, int32_t channel) {
  ExpireWaiting();
  auto found = sessions_.find({user.ToU64(), peer.ToU64()});
  if (found == sessions_.end()) return false;
  Session& session = found->second;

  auto queue = queues_.find({user.ToU64(), channel});
  if (queue != queues_.end()) {
    auto& packets = queue->second.packets;
    // Walks backwards by index because erasing from a deque invalidates its iterators, while the
    // packets at lower indices keep their positions.
    for (size_t i = packets.size(); i-- > 0;) {
      if (!packets[i].sender.Equals(peer)) continue;
      queuedBytes_[user.ToU64()] -= packets[i].bytes.size();
      queue->second.Erase(packets.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::erase_if(session.waiting, [&](const Waiting& w) {
    if (w.channel != channel) return false;
    session.waitingBytes -= w.packet.bytes.size();
    return true;
  });
  session.channels.erase(channel);
  // Ending the session also forgets the acceptance. A session accepted before any packet has no
  // channels yet, so closing any channel ends it.
  if (session.channels.empty()) {
    if (session.requested) --pendingRequests_;
    sessions_.erase(found);
  }
  return true;
}

uint64_t UniverseP2P::OversizeDropped(OnlineId user) const {
  auto found = oversize_.find(user.ToU64());
  return found == oversize_.end() ? 0 : found->second;
}

void UniverseP2P::ExpireWaiting() {
  if (pendingRequests_ == 0) return;
  const uint32_t now = context_.NowMs();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    Session& session = it->second;
    // Unsigned subtraction gives the right age even when the clock has wrapped. A request made at
    // 5000 survives at 15000, with age 10000, and expires at 15001.
    if (!session.requested || now - session.requestedAtMs <= kP2PAcceptTimeoutMs) {
      ++it;
      continue;
    }
    const OnlineId owner = OnlineId::FromU64(it->first.first);
    const OnlineId peer = OnlineId::FromU64(it->first.second);
    // The sender's side may be gone if the sender closed its channels meanwhile; then nobody is
    // told.
    auto theirs = sessions_.find({it->first.second, it->first.first});
    if (theirs != sessions_.end()) {
      FailSend(theirs->second, peer, owner, P2PSessionError::kTimeout);
    }
    --pendingRequests_;
    it = sessions_.erase(it);
  }
}

bool UniverseP2P::Enqueue(OnlineId receiver, int32_t channel, Packet packet) {
  // Both limits are checked before either total changes, so a refused packet leaves the accounting
  // as it was.
  uint64_t& total = queuedBytes_[receiver.ToU64()];
  if (total + packet.bytes.size() > kP2PReceiverLimitBytes) return false;
  Queue& queue = queues_[{receiver.ToU64(), channel}];
  if (queue.bytes + packet.bytes.size() > kP2PQueueLimitBytes) return false;
  total += packet.bytes.size();
  queue.Push(std::move(packet));
  return true;
}

// Here `sender` is the user who gets the callback and `receiver` the peer named in it.
// ExpireWaiting therefore passes the waiting packets' sender first.
void UniverseP2P::FailSend(Session& session, OnlineId sender, OnlineId receiver, P2PSessionError error) {
  if (session.error == static_cast<uint8_t>(error)) return;  // told once per failure
  session.error = static_cast<uint8_t>(error);
  P2PSessionConnectFailed failed;
  failed.remote = receiver;
  failed.error = error;
  context_.Post(sender, UniverseItem::Callback(failed));
}

}  // namespace qv
