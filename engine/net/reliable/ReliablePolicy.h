// The rule choices that tell the client/server UDP link and the mesh link apart. Both speak the
// same datagram format through the same reliability core; only these rules differ.
#pragma once

#include <cstdint>

namespace qv {

enum class AckKindOneRule : uint8_t {
  kDisconnectWithReason,  // an 8-bit reason follows; the connection closes with it
  kIgnoredWithoutReason,  // nothing follows; the datagram goes on with the ping flag
};

enum class TimeoutRule : uint8_t {
  kSinceLastPong,     // 12000 ms since the last pong; creation counts as one
  kSinceLastReceive,  // 12000 ms since the last datagram of any kind; the first send starts it
};

struct ReliablePolicy {
  // Pacing bucket of 200 ms of the rate. Without it the reliable node limit is a flat 8800 bits,
  // acknowledgements need no budget and resends are not budgeted.
  bool pacing = true;
  AckKindOneRule ackKindOne = AckKindOneRule::kDisconnectWithReason;
  // An acknowledgement is also due when none was ever sent.
  bool ackWhenNeverSent = false;
  // When the acknowledgement timer runs out, an empty reliable node goes out with the ack.
  bool forceEmptyNodeOnAckTimer = true;
  // Unreliable messages are admitted only while the bucket accepts the datagram plus 1.5 x the
  // message (otherwise only the 8800-bit datagram limit applies).
  bool unreliableAdmissionByBucket = true;
  // Staleness and the resend timer use the integer part of the average round trip.
  bool integerRoundTrip = false;
  // Staleness drops are recorded in the drop history (the unreliable drop ratio).
  bool dropHistory = true;
  TimeoutRule timeout = TimeoutRule::kSinceLastPong;
  // An unreliable message too big for any datagram is queued as reliable instead of waiting
  // until it goes stale (the mesh's peer-to-peer kind).
  bool oversizeUnreliableAsReliable = false;
  // Outgoing and incoming bandwidth histories.
  bool statistics = true;
  // No new reliable node is opened while kHoldUnacknowledgedNodes or more sent nodes are
  // unacknowledged, also between the datagrams of one send pass. Without a pacing bucket nothing
  // else stops one large message from going out as hundreds of datagrams at once, which the
  // peer's 8-slot out-of-order store would mostly drop, and a window past 4096 nodes would let
  // the 13-bit sequences alias.
  bool holdAtUnacknowledgedNodes = false;
  // An unreliable message too big for any datagram is dropped when it is queued, instead of
  // waiting at the head of the queue until it goes stale and holding up everything behind it.
  // (With oversizeUnreliableAsReliable the message is queued as reliable first.)
  bool dropOversizeUnreliable = false;
};

// The hold rule's limit: sent nodes not yet acknowledged.
inline constexpr uint32_t kHoldUnacknowledgedNodes = 9;

// The client/server link over the UDP driver.
inline constexpr ReliablePolicy kUdpReliablePolicy{};

// A mesh link over a UDP socket (the socket kind).
inline constexpr ReliablePolicy kMeshReliablePolicy{
    .pacing = false,
    .ackKindOne = AckKindOneRule::kIgnoredWithoutReason,
    .ackWhenNeverSent = true,
    .forceEmptyNodeOnAckTimer = false,
    .unreliableAdmissionByBucket = false,
    .integerRoundTrip = true,
    .dropHistory = false,
    .timeout = TimeoutRule::kSinceLastReceive,
    .oversizeUnreliableAsReliable = false,
    .statistics = false,
    .holdAtUnacknowledgedNodes = true,
    .dropOversizeUnreliable = true,
};

// A mesh link over the online service's peer-to-peer packets: the mesh rules, but an unreliable
// message too big for any datagram is sent reliably.
inline constexpr ReliablePolicy kMeshP2PReliablePolicy = [] {
  ReliablePolicy policy = kMeshReliablePolicy;
  policy.oversizeUnreliableAsReliable = true;
  return policy;
}();

}  // namespace qv
