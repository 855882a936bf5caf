// The reliability core behind every datagram link of the engine: reliable messages delivered once,
// in order and whole (split across datagrams when large), unreliable messages sent at most once
// and dropped when they wait too long, selective acknowledgements, resends, pings and round trip,
// pacing, and the statistics the net manager reads.
//
// The datagram format (one checksum byte, then ack, ping, pong, reliable and unreliable sections
// behind 1-bit flags) is the same for the client/server link and for the mesh; the rules that
// differ are a ReliablePolicy value (kUdpReliablePolicy, kMeshReliablePolicy).
//
// Pieces, each in its own file:
// - LengthCode.h: the length code in front of every message (at most 22 extension bits).
// - ChecksumByte.h: the CRC-32 of the payload folded to one byte.
// - PacingBucket.h: the bucket (64-bit rate arithmetic, clamped to 32 bits) and the charged size.
// - RoundTrip.h, Histories.h: the round-trip ring, bandwidth, delivery and drop histories.
// - ReliablePolicy.h: the rule choices.
// - ReliableCore.h: CReliableCore, the state and the build/parse loops; it sends through an
//   IDatagramSink and reads time from an INetClock. It never sleeps.
//
// Pacing: a datagram goes when the bucket holds it within two bursts, and an empty bucket takes
// any one datagram. A rate lowered under nodes in flight can leave a node larger than a burst; its
// resend waits for the bucket to drain empty, and meanwhile nothing else is sent (hold, no
// unreliable messages, a send budget of 0, no datagram for acknowledgements, pings or pongs: the
// resend carries the acknowledgement), so neither end's traffic can keep it out for good.
//
// Limits against a misbehaving peer (ReliableLimits): a reassembled message (32 MB of bits) and the
// memory the received queue holds (32 MB: each queued message's reader and slot, and each buffer
// one of them keeps alive) are capped; exceeding either asks for a close with
// kCloseReasonTooMuchData, and nothing more from that peer is read. At most 4096 nodes are in
// flight.
//
// Threads
// - A CReliableCore has no lock: its owner calls every function under its own lock (the UDP
//   connection) or on one thread only (the mesh).
#pragma once

#include "engine/net/reliable/ChecksumByte.h"
#include "engine/net/reliable/Histories.h"
#include "engine/net/reliable/LengthCode.h"
#include "engine/net/reliable/PacingBucket.h"
#include "engine/net/reliable/ReliableCore.h"
#include "engine/net/reliable/ReliablePolicy.h"
#include "engine/net/reliable/RoundTrip.h"
