// UniverseP2P: the universe's peer-to-peer packets: one queue per (receiver, channel), the
// sessions between users and their accept rules.
//
// Contract
// - Who sent a packet is the universe's word, never the packet's: Send takes the sender from the
//   signed-in client that calls it, and Read hands that id back.
// - A session from A's side with B exists once A sent to B, accepted B, or B's packets wait for A.
//   Packets from a peer A has not accepted wait, and A receives P2PSessionRequest (1202) once; they
//   become readable when A calls Accept. A has accepted B implicitly once A itself sent to B. When
//   no accept comes within kP2PAcceptTimeoutMs of the first waiting packet (on the universe's
//   clock; accepting at exactly that age still succeeds), the waiting packets are dropped, the
//   request is forgotten and the sender receives P2PSessionConnectFailed (1203, kTimeout). A time-out is
//   noticed by the next peer-to-peer call of any user.
// - A send to a valid user who is not signed in answers true (as a network would), and the sender
//   receives 1203 (kPeerNotConnected); its session with that user then reports the error and is not active.
// - Send types 0/1 (unreliable) carry at most kP2PUnreliableMaxBytes, 2/3 (reliable) at most
//   kP2PReliableMaxBytes; a larger, empty or otherwise malformed send answers false.
//   Reliable packets are never delayed or lost and keep their order per (sender, receiver,
//   channel). Unreliable packets may be lost or delayed by the knobs (off by default, drawn from
//   the universe's seeded NextRandom), and then may be read out of order.
// - Each (receiver, channel) queue and each peer's waiting packets hold at most
//   kP2PQueueLimitBytes, and one receiver's queues on all channels together at most
//   kP2PReceiverLimitBytes (the sender picks the channel): an unreliable packet beyond either is
//   dropped (the send answers true), a reliable one is refused (the send answers false, nothing is
//   queued). Accepting a peer moves its waiting packets in even past that bound (they were
//   bounded on arrival).
// - A send to oneself loops back at once (no session request).
// - Read takes the oldest readable packet of the channel; one larger than the reader's capacity
//   is consumed and dropped (answer true with its full size; OversizeDropped counts it).
// - Packets are read by polling; only 1202 and 1203 go through the receiver's pump.
// - Carried mode (tests that put packets on an impaired network): while SetCarried(true), a send
//   checks and stamps its packet as always (sizes, the sender's session, a receiver not signed
//   in, the loss knob; delay is the carrier's) but parks it in an outbox instead of the receiver's side.
//   Whoever carries takes the outbox (TakeCarried) and hands each packet back with Arrive when it lands: from
//   there the accept rules, waiting packets and queue limits apply as to a direct send. A carried packet may
//   be lost, duplicated or reordered by its carrier; Arrive trusts the stamp, so a carrier must only hand
//   back packets it took from the outbox. Self-sends never leave.
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/net/online/NetOnlineService.h"
#include "engine/online/local/context/UniverseContext.h"

namespace qv {

// Packets from a peer nobody accepted wait this long (universe clock) before they are dropped.
inline constexpr uint32_t kP2PAcceptTimeoutMs = 10000;
// Largest payload of an unreliable send (types 0 and 1): what fits one datagram.
inline constexpr uint32_t kP2PUnreliableMaxBytes = 1200;
// Largest payload of a reliable send (types 2 and 3).
inline constexpr uint32_t kP2PReliableMaxBytes = 1u << 20;
// Bytes one (receiver, channel) queue, or one peer's waiting packets, may hold.
inline constexpr uint64_t kP2PQueueLimitBytes = 16ull << 20;
// Bytes one receiver's queues may hold on all channels together.
inline constexpr uint64_t kP2PReceiverLimitBytes = 64ull << 20;

// Loss and delay of unreliable sends (tests and play-testing bad links). Off by default.
// A stamped packet between its send and its arrival (carried mode).
struct P2PCarriedPacket {
  OnlineId sender;
  OnlineId receiver;
  int32_t channel = 0;
  P2PSendType type = P2PSendType::kReliable;
  std::vector<uint8_t> bytes;
};

struct P2PLinkKnobs {
  uint32_t lossPercent = 0;  // 0-100: share of unreliable packets lost
  uint32_t maxDelayMs = 0;   // an unreliable packet becomes readable 0..maxDelayMs after its send
};

class UniverseP2P {
 public:
  explicit UniverseP2P(UniverseContext& context) : context_(context) {}

  void SetKnobs(const P2PLinkKnobs& knobs) { knobs_ = knobs; }
  const P2PLinkKnobs& Knobs() const { return knobs_; }

  // Carried mode (see the contract); turning it off leaves packets already taken to Arrive.
  void SetCarried(bool carried) { carried_ = carried; }
  bool IsCarried() const { return carried_; }
  // Moves the packets sent since the last call to the end of `out`, oldest first.
  void TakeCarried(std::vector<P2PCarriedPacket>& out);
  // A carried packet lands at its receiver now. False when the receiver's side refuses it (a
  // full queue for a reliable packet, a receiver signed out since).
  bool Arrive(P2PCarriedPacket packet);

  // `sender` is the signed-in client's own id, stamped by the caller of the part. The vector
  // form lets a client build the packet before it takes the universe's lock.
  bool Send(OnlineId sender, OnlineId receiver, std::vector<uint8_t> bytes, P2PSendType type,
            int32_t channel);
  bool Send(OnlineId sender, OnlineId receiver, const void* data, uint32_t size, P2PSendType type,
            int32_t channel);
  // Takes the oldest readable packet of `channel` for `reader` into `bytes` (its sender in
  // `sender`); one larger than `capacity` is counted as dropped but still handed out, so that
  // the caller frees it after the lock. False when none is readable.
  bool Take(OnlineId reader, int32_t channel, uint32_t capacity, OnlineId* sender,
            std::vector<uint8_t>* bytes);
  bool Read(OnlineId reader, void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender,
            int32_t channel);
  // Lets the waiting and future packets of `peer` in; false for an invalid peer.
  bool Accept(OnlineId user, OnlineId peer);
  // False when `user` has no session with `peer` (`state` left).
  bool GetSessionState(OnlineId user, OnlineId peer, P2PSessionState* state);
  // Drops `user`'s queued packets from `peer` on `channel`; when the session then uses no
  // channel the session ends (a later packet from the peer asks again). False without a session.
  bool CloseChannel(OnlineId user, OnlineId peer, int32_t channel);
  uint64_t OversizeDropped(OnlineId user) const;

 private:
  struct Packet {
    OnlineId sender;
    bool delayed = false;  // readable only from readyAtMs on
    uint32_t readyAtMs = 0;
    std::vector<uint8_t> bytes;
  };
  struct Waiting {
    int32_t channel = 0;
    Packet packet;
  };
  // One side of a session: what `owner` knows about `peer`.
  struct Session {
    bool accepted = false;       // owner lets the peer's packets in
    bool sent = false;           // owner has sent to the peer
    bool requested = false;      // the peer's packets wait; 1202 went to the owner
    uint32_t requestedAtMs = 0;  // when the first of them arrived
    uint8_t error = 0;           // P2PSessionError of the owner's last failure with the peer
    std::set<int32_t> channels;  // channels used with the peer
    std::vector<Waiting> waiting;
    uint64_t waitingBytes = 0;
  };
  struct Queue {
    std::deque<Packet> packets;
    uint64_t bytes = 0;
    uint32_t delayed = 0;  // packets not readable at once (the common case has none)

    void Push(Packet packet);
    void Erase(std::deque<Packet>::iterator at);
  };
  using Pair = std::pair<uint64_t, uint64_t>;     // (owner, peer)
  using QueueKey = std::pair<uint64_t, int32_t>;  // (receiver, channel)

  void ExpireWaiting();
  // The receiver's side of a send: queued when accepted, else waiting behind a session request.
  bool Land(OnlineId sender, OnlineId receiver, int32_t channel, bool reliable, Packet packet);
  // Queues a packet for reading; false when the queue is full.
  bool Enqueue(OnlineId receiver, int32_t channel, Packet packet);
  void FailSend(Session& session, OnlineId sender, OnlineId receiver, P2PSessionError error);

  UniverseContext& context_;
  P2PLinkKnobs knobs_;
  std::map<Pair, Session> sessions_;
  std::map<QueueKey, Queue> queues_;
  std::unordered_map<uint64_t, uint64_t> queuedBytes_;  // by receiver, on all channels
  std::unordered_map<uint64_t, uint64_t> oversize_;
  uint32_t pendingRequests_ = 0;
  bool carried_ = false;
  std::vector<P2PCarriedPacket> outbox_;  // sessions whose packets wait for an accept
};

}  // namespace qv
