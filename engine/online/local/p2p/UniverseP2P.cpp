#include "engine/online/local/p2p/UniverseP2P.h"

#include <algorithm>
#include <cstring>

#include "engine/online/platform/PlatformCallbacks.h"

namespace qv {

namespace {

bool IsReliable(P2PSendType type) {
  return type == P2PSendType::kReliable || type == P2PSendType::kReliableWithBuffering;
}

bool IsKnownType(P2PSendType type) { return static_cast<uint32_t>(type) <= 3; }

// `now` has reached `at` on a clock that wraps as a u32.
bool Reached(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }

}  // namespace

bool UniverseP2P::Send(OnlineId sender, OnlineId receiver, const void* data, uint32_t size, P2PSendType type,
                       int32_t channel) {
  ExpireWaiting();
  if (data == nullptr || size == 0 || channel < 0 || !IsKnownType(type)) return false;
  if (!receiver.IsValid() || !sender.IsValid()) return false;
  const bool reliable = IsReliable(type);
  if (size > (reliable ? kP2PReliableMaxBytes : kP2PUnreliableMaxBytes)) return false;

  const uint64_t from = sender.ToU64();
  const uint64_t to = receiver.ToU64();
  Session& mine = sessions_[{from, to}];
  mine.sent = true;
  mine.channels.insert(channel);
  if (!mine.accepted) {
    // Sending to a peer lets its packets in, including those already waiting.
    Accept(sender, receiver);
  }

  Packet packet;
  packet.sender = sender;
  packet.readyAtMs = context_.NowMs();
  packet.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);

  if (from == to) return Enqueue(receiver, channel, std::move(packet)) || !reliable;

  if (!context_.IsSignedIn(receiver)) {
    FailSend(mine, sender, receiver, P2PSessionError::kPeerNotConnected);
    return true;
  }
  mine.error = 0;

  if (!reliable) {
    if (knobs_.lossPercent > 0 && context_.NextRandom() % 100 < knobs_.lossPercent) return true;
    if (knobs_.maxDelayMs > 0) {
      packet.readyAtMs += static_cast<uint32_t>(context_.NextRandom() % (uint64_t{knobs_.maxDelayMs} + 1));
    }
  }

  Session& theirs = sessions_[{to, from}];
  theirs.channels.insert(channel);
  if (theirs.accepted) return Enqueue(receiver, channel, std::move(packet)) || !reliable;

  if (theirs.waitingBytes + size > kP2PQueueLimitBytes) return !reliable;
  theirs.waitingBytes += size;
  theirs.waiting.push_back(Waiting{channel, std::move(packet)});
  if (!theirs.requested) {
    theirs.requested = true;
    theirs.requestedAtMs = context_.NowMs();
    P2PSessionRequest request;
    request.remote = sender;
    context_.Post(receiver, UniverseItem::Callback(request));
  }
  return true;
}

bool UniverseP2P::Read(OnlineId reader, void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender,
                       int32_t channel) {
  ExpireWaiting();
  if (size == nullptr) return false;
  auto queue = queues_.find({reader.ToU64(), channel});
  if (queue == queues_.end()) return false;
  const uint32_t now = context_.NowMs();
  auto& packets = queue->second.packets;
  auto it = std::find_if(packets.begin(), packets.end(),
                         [now](const Packet& p) { return Reached(now, p.readyAtMs); });
  if (it == packets.end()) return false;

  Packet packet = std::move(*it);
  packets.erase(it);
  queue->second.bytes -= packet.bytes.size();
  if (packets.empty()) queues_.erase(queue);

  const auto full = static_cast<uint32_t>(packet.bytes.size());
  *size = full;
  if (sender != nullptr) *sender = packet.sender;
  if (buffer == nullptr || full > capacity) {
    ++oversize_[reader.ToU64()];
    return true;
  }
  std::memcpy(buffer, packet.bytes.data(), full);
  return true;
}

bool UniverseP2P::Accept(OnlineId user, OnlineId peer) {
  ExpireWaiting();
  if (!peer.IsValid()) return false;
  Session& session = sessions_[{user.ToU64(), peer.ToU64()}];
  session.accepted = true;
  session.requested = false;
  // Waiting packets were bounded on arrival; the queue takes them all, oldest first.
  for (Waiting& waiting : session.waiting) {
    Queue& queue = queues_[{user.ToU64(), waiting.channel}];
    queue.bytes += waiting.packet.bytes.size();
    queue.packets.push_back(std::move(waiting.packet));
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
  bool active = user.Equals(peer);
  if (!active && mine->second.accepted) {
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
    for (auto it = packets.begin(); it != packets.end();) {
      if (it->sender.Equals(peer)) {
        queue->second.bytes -= it->bytes.size();
        it = packets.erase(it);
      } else {
        ++it;
      }
    }
    if (packets.empty()) queues_.erase(queue);
  }
  std::erase_if(session.waiting, [&](const Waiting& w) {
    if (w.channel != channel) return false;
    session.waitingBytes -= w.packet.bytes.size();
    return true;
  });
  session.channels.erase(channel);
  if (session.channels.empty()) sessions_.erase(found);
  return true;
}

uint64_t UniverseP2P::OversizeDropped(OnlineId user) const {
  auto found = oversize_.find(user.ToU64());
  return found == oversize_.end() ? 0 : found->second;
}

void UniverseP2P::ExpireWaiting() {
  const uint32_t now = context_.NowMs();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    Session& session = it->second;
    if (!session.requested || now - session.requestedAtMs <= kP2PAcceptTimeoutMs) {
      ++it;
      continue;
    }
    const OnlineId owner = OnlineId::FromU64(it->first.first);
    const OnlineId peer = OnlineId::FromU64(it->first.second);
    auto theirs = sessions_.find({it->first.second, it->first.first});
    if (theirs != sessions_.end()) {
      FailSend(theirs->second, peer, owner, P2PSessionError::kTimeout);
    }
    it = sessions_.erase(it);
  }
}

bool UniverseP2P::Enqueue(OnlineId receiver, int32_t channel, Packet packet) {
  Queue& queue = queues_[{receiver.ToU64(), channel}];
  if (queue.bytes + packet.bytes.size() > kP2PQueueLimitBytes) {
    if (queue.packets.empty()) queues_.erase({receiver.ToU64(), channel});
    return false;
  }
  queue.bytes += packet.bytes.size();
  queue.packets.push_back(std::move(packet));
  return true;
}

void UniverseP2P::FailSend(Session& session, OnlineId sender, OnlineId receiver, P2PSessionError error) {
  if (session.error == static_cast<uint8_t>(error)) return;  // told once per failure
  session.error = static_cast<uint8_t>(error);
  P2PSessionConnectFailed failed;
  failed.remote = receiver;
  failed.error = error;
  context_.Post(sender, UniverseItem::Callback(failed));
}

}  // namespace qv
