#include "engine/net/driver/NetDriver.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/reliable/LengthCode.h"
#include "engine/net/reliable/ReliableCore.h"

namespace qv {
namespace {

// Ahead of the first unreliable message a datagram holds at least the ack section's 2 bits and
// the section's 1-bit marker.
constexpr uint64_t kUnreliableDatagramOverheadBits = 3;

}  // namespace

bool FitsOnConnection(const CNetDriverConnection& connection, uint64_t bits, bool guaranteed) {
  if (bits > ReliableLimits{}.maxMessageBits) return false;
  if (guaranteed || connection.IsLocal()) return true;
  const uint64_t cost = bits + LengthCodeBits(static_cast<uint32_t>(bits)) + kUnreliableDatagramOverheadBits;
  return cost <= kMaxDatagramPayloadBits;
}

}  // namespace qv
