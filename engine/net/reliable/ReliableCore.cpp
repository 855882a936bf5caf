/*
 * Turns queued messages into checksummed datagrams, and arriving datagrams back into whole,
 * ordered messages. SendPending drives the outgoing side: it resends waiting window nodes first,
 * which sets hold_ and waitingForRoom_, and the building of new datagrams then obeys those flags.
 * HandleDatagram drives the incoming side: sections are read in the order they were written,
 * acknowledgements shrink the window, reliable sections pass through sequence order and
 * reassembly, and Deliver fills the queue that PopReceived empties. The two sides meet in
 * lastReceived_, ackPending_ and the out-of-order slots, which receiving changes and the next
 * acknowledgement reports.
 */
#include "engine/net/reliable/ReliableCore.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/net/reliable/ChecksumByte.h"
#include "engine/net/reliable/LengthCode.h"

namespace qv {

namespace {

constexpr uint32_t kAckTimerMs = 200;
constexpr uint32_t kAckTimerCapMs = 1000;
constexpr uint32_t kPingIntervalMs = 400;
// An unanswered ping blocks the next one until this much time has passed; without the limit one
// lost ping would stop round-trip sampling.
constexpr uint32_t kPingGiveUpMs = 1500;
constexpr uint32_t kTimeoutMs = 12000;
constexpr uint32_t kMaxFreeNodes = 64;
// What a delivered message waiting to be taken costs besides its buffer: its reader and its slot
// in the queue.
constexpr uint64_t kQueuedMessageBytes = 64;
static_assert(sizeof(CMessageReader) <= kQueuedMessageBytes);
// The bookkeeping of one buffer kept alive by queued messages.
constexpr uint64_t kHeldBufferBytes = 64;
// The fewest bits in front of an unreliable message: the acknowledgement, ping, pong and reliable
// flags, and the unreliable section's own flag.
constexpr uint32_t kUnreliableOverheadBits = 5;
// Sequences are 13-bit: past this many nodes in flight an old node could be taken for a new one.
constexpr uint32_t kSequenceAliasNodes = 4096;

// True when `time` lies after `now` on the wrapping clock.
bool IsFuture(uint32_t time, uint32_t now) { return static_cast<int32_t>(time - now) > 0; }

void EncodePayloadInto(CMessageWriter& payload, std::vector<uint8_t>* bytes) {
  CMessageReader reader(payload);
  const uint32_t bits = reader.GetLength();
  // The checksum takes byte 0 and the payload starts at byte 1, rounded up to whole bytes: 12 bits
  // give 1 + 2 = 3 bytes. The zero fill also clears what a reused buffer held before.
  bytes->assign(1 + (bits + 7) / 8, 0);
  (*bytes)[0] = ComputeChecksumByte(reader);
  reader.ReadData(bytes->data() + 1, bits);
}

}  // namespace

std::vector<uint8_t> EncodeDatagram(CMessageWriter& payload) {
  std::vector<uint8_t> bytes;
  EncodePayloadInto(payload, &bytes);
  return bytes;
}

// One reliable section in flight, kept with its messages until it is acknowledged, so that a
// resend can write the same sequence and content again. New nodes join only at the back of the
// window, which keeps it in sequence order.
struct CReliableCore::WindowNode {
  uint32_t sequence = 0;
  // Counts the messages, their length codes and the bits between them, but not the section header.
  // Resends are checked against the bucket with it.
  uint32_t payloadBits = 0;
  uint32_t sentAt = 0;
  // The moment the resend wait is measured from, not the moment a resend is due. A new node has it
  // one timer ahead: sent at 0 with a 200 ms timer it holds 200, so the first resend comes no
  // earlier than 400 unless a selective acknowledgement moves it back.
  uint32_t resendAt = 0;
  bool acknowledged = false;
  bool continues = false;
  // Above 2 it holds back new reliable data; above 10 it turns on resend mode.
  uint32_t resendCount = 0;
  std::vector<CMessageReader> messages;
};

CReliableCore::CReliableCore(const ReliablePolicy& policy, INetClock* clock, IDatagramSink* sink,
                             const ReliableLimits& limits)
    : policy_(policy), limits_(limits), clock_(clock), sink_(sink) {
  // The clocks start at the present, so a new link has its full timeout ahead of it.
  const uint32_t now = Now();
  lastAckTime_ = now;
  lastPong_ = now;
  lastSend_ = now;
  lastReceive_ = now;
  // The mesh rule starts its receive clock with the first datagram sent.
  receiveStarted_ = policy_.timeout == TimeoutRule::kSinceLastPong;
}

CReliableCore::~CReliableCore() = default;

// ---- Queries --------------------------------------------------------------------------------

bool CReliableCore::IsTimedOut() {
  // Unsigned differences stay right when the millisecond clock wraps between the two times.
  const uint32_t now = Now();
  if (policy_.timeout == TimeoutRule::kSinceLastPong) return now - lastPong_ > kTimeoutMs;
  return receiveStarted_ && now - lastReceive_ > kTimeoutMs;
}

uint32_t CReliableCore::GetTimeSinceReceive() { return Now() - lastReceive_; }

uint32_t CReliableCore::GetTimeSinceSend() { return Now() - lastSend_; }

uint32_t CReliableCore::GetUnacknowledgedCount() const {
  // Nodes acknowledged through the mask stay in the window until the front reaches them, so the
  // window can be larger than this count.
  uint32_t count = 0;
  for (const auto& node : window_)
    if (!node->acknowledged) ++count;
  return count;
}

uint32_t CReliableCore::GetSendRate() { return policy_.statistics ? outgoing_.GetRate(Now()) : 0; }

uint32_t CReliableCore::GetReceiveRate() { return policy_.statistics ? incoming_.GetRate(Now()) : 0; }

void CReliableCore::SetMaxRate(uint32_t bitsPerSecond) {
  if (bitsPerSecond == maxRate_) return;
  maxRate_ = bitsPerSecond;
  // The bucket runs at 90 percent of the maximum or at the peer's rate, whichever is lower: 100000
  // gives at most 90000. The product is taken in 64 bits because 32 would overflow above about
  // 47.7 million bits per second.
  const uint32_t ninety = ClampToU32(uint64_t{bitsPerSecond} * 90 / 100);
  bucket_.SetRate(std::min(peerRate_, ninety));
}

void CReliableCore::SetPeerRate(uint32_t bitsPerSecond) {
  peerRate_ = bitsPerSecond;
  // The peer's rate can lower the maximum but not raise it.
  SetMaxRate(std::min(bitsPerSecond, maxRate_));
}

// Estimates how many more bits may be queued for the coming `seconds`: what the rate and the
// bucket allow, less what is queued already and an allowance for headers. A time that is not
// finite counts as 0. At a rate of 100000 for 1 second, without pacing and with empty queues, the
// reserve is 14 + 14 * 5 = 84 and the result 99916.
uint32_t CReliableCore::GetSendBudget(float seconds) {
  if (resendMode_ || waitingForRoom_) return 0;
  const double x = std::isfinite(seconds) ? std::clamp(static_cast<double>(seconds), 0.0, 1.0e6) : 0.0;
  const uint32_t now = Now();
  double budget = x * maxRate_;
  if (policy_.pacing) {
    // The allowance is one burst per 200 ms, counted from the drain time: a burst of 20000 over 50
    // ms allows 5000 bits, from which the fill and the backlog are taken.
    bucket_.Drain(now);
    const double allowed =
        (x * 1000.0 + static_cast<double>(now - bucket_.GetDrainTime())) * bucket_.GetBurstSize() / 200.0;
    const double used = static_cast<double>(bucket_.GetFill()) + bucket_.GetBacklog();
    if (used >= allowed) return 0;
    budget = std::min(budget, allowed - used);
  }
  const double reserve = static_cast<double>(reliableTotal_) + static_cast<double>(unreliableTotal_) +
                         14.0 * std::max<uint64_t>(1, reliableTotal_ / kMaxDatagramPayloadBits) +
                         14.0 * std::max(1.0, std::floor(5.0 * x));
  if (budget <= reserve) return 0;
  return ClampToU32(static_cast<uint64_t>(budget - reserve));
}

// Hands a request out once; without one, `reason` is left untouched.
bool CReliableCore::TakeCloseRequest(uint32_t* reason) {
  if (!closeRequested_) return false;
  closeRequested_ = false;
  *reason = closeReason_;
  return true;
}

void CReliableCore::RequestClose(uint32_t reason) {
  closeRequested_ = true;
  closeReason_ = reason;
}

// ---- Queues ---------------------------------------------------------------------------------

void CReliableCore::QueueMessage(const CMessageReader& message, bool reliable) {
  const uint32_t bits = message.GetLength();
  // An empty message has no form on the wire: a length of 0 stands for an empty node in a reliable
  // section and ends an unreliable one.
  if (bits == 0) return;
  // The queue totals count the length code too, so whatever takes a message off a queue must
  // subtract this same sum.
  const uint32_t cost = bits + LengthCodeBits(bits);
  // Only the reliable section can split a message, so one too large for a datagram has to travel
  // there.
  if (!reliable && policy_.oversizeUnreliableAsReliable && cost > kMaxDatagramPayloadBits) reliable = true;
  // Left in the queue, such a message would fit no datagram and would block those behind it until
  // it went stale.
  if (!reliable && policy_.dropOversizeUnreliable &&
      cost + kUnreliableOverheadBits > kMaxDatagramPayloadBits) {
    ++counters_.unreliableOversizeDropped;
    return;
  }
  QueuedMessage entry{message, Now()};
  entry.reader.Seek(0);
  if (reliable) {
    reliableQueue_.push_back(std::move(entry));
    reliableTotal_ += cost;
  } else {
    unreliableQueue_.push_back(std::move(entry));
    unreliableTotal_ += cost;
  }
}

bool CReliableCore::PopReceived(CMessageReader* message) {
  if (received_.empty()) {
    message->InitEmpty();
    return false;
  }
  *message = std::move(received_.front());
  received_.pop_front();
  // The cost is given back while the reader still refers to the buffer it was charged for.
  ReleaseReceived(*message);
  message->Seek(0);
  return true;
}

std::unique_ptr<CReliableCore::WindowNode> CReliableCore::AllocNode() {
  if (freeNodes_.empty()) return std::make_unique<WindowNode>();
  // A reused node has no messages but still carries its old numbers; BuildReliableSection sets
  // every field before the node joins the window.
  std::unique_ptr<WindowNode> node = std::move(freeNodes_.back());
  freeNodes_.pop_back();
  return node;
}

void CReliableCore::RecycleNode(std::unique_ptr<WindowNode> node) {
  // Cleared at once, so a pooled node does not hold on to readers of messages that are already
  // acknowledged.
  node->messages.clear();
  if (freeNodes_.size() < kMaxFreeNodes) freeNodes_.push_back(std::move(node));
}

CReliableCore::WindowNode* CReliableCore::FindNode(uint32_t sequence) {
  for (auto& node : window_)
    if (node->sequence == sequence) return node.get();
  return nullptr;
}

// ---- Sending --------------------------------------------------------------------------------

float CReliableCore::ResendTimer() const {
  float average = roundTrip_.GetAverage();
  if (policy_.integerRoundTrip) average = std::floor(average);
  return std::clamp(average, 200.0f, 1000.0f);
}

// The wait between acknowledgements follows the average round trip within 200 and 1000 ms: an
// average of 80 waits 200, 350 waits 350 and 3000 waits 1000. Under ackWhenNeverSent the timer
// counts as run out until the first acknowledgement is written.
bool CReliableCore::AckTimerRunOut(uint32_t now) const {
  if (policy_.ackWhenNeverSent && !ackEverSent_) return true;
  const uint32_t since = now - lastAckTime_;
  return since >= kAckTimerMs &&
         static_cast<float>(since) >= std::min(roundTrip_.GetAverage(), static_cast<float>(kAckTimerCapMs));
}

bool CReliableCore::AckDue(uint32_t now) {
  if (policy_.pacing && bucket_.Refuses(now, 55)) return false;
  // A pending acknowledgement goes early when queued messages need a datagram anyway; otherwise it
  // waits for the timer.
  if (ackPending_ && (!reliableQueue_.empty() || !unreliableQueue_.empty())) return true;
  return AckTimerRunOut(now);
}

bool CReliableCore::PingDue(uint32_t now) const {
  return !pingOutstanding_ && (!pingEverSent_ || now - pingSentAt_ > kPingIntervalMs);
}

// Writes the last sequence received in order and, when later sections are stored, a mask of them.
// Returns whether a pending acknowledgement was cleared, so that a caller whose datagram is
// refused can set ackPending_ again.
bool CReliableCore::WriteAck(CMessageWriter& w, uint32_t now) {
  w.WriteBits(0, 1);
  w.WriteBits(lastReceived_, 13);
  uint32_t mask = 0;
  for (auto& slot : outOfOrder_) {
    if (!slot.used) continue;
    // Bit d stands for lastReceived_ + 2 + d, since lastReceived_ + 1 is the missing one. With 100
    // received and 102 and 104 stored, bits 0 and 2 give a mask of 5. A slot at 100 itself wraps
    // to 8190 and is freed.
    const uint32_t d = (slot.sequence - lastReceived_ - 2) & kSequenceMask;
    if (d <= 7) {
      mask |= 1u << d;
    } else {  // at or behind L already
      slot.used = false;
      slot.section.InitEmpty();
      --outOfOrderCount_;
    }
  }
  if (outOfOrderCount_ != 0) {
    w.WriteBits(1, 1);
    w.WriteBits(mask, 8);
  } else {
    w.WriteBits(0, 1);
  }
  const bool cleared = ackPending_;
  ackPending_ = false;
  ackEverSent_ = true;
  lastAckTime_ = now;
  return cleared;
}

void CReliableCore::WriteNodeMessages(CMessageWriter& w, const std::vector<CMessageReader>& messages) {
  // ParseReliable expects at least one length code, so a node without messages writes a length of
  // 0.
  if (messages.empty()) WriteLengthCode(0, w);
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i != 0) w.WriteBits(1, 1);
    WriteLengthCode(messages[i].GetLength(), w);
    w.WriteMessage(messages[i]);
  }
  w.WriteBits(0, 1);
}

// Writes either a single 0 flag or one new node, filled from the reliable queue and appended to
// the window. `force` lets the node go out empty, which still makes the peer owe an
// acknowledgement.
void CReliableCore::BuildReliableSection(CMessageWriter& w, uint32_t now, bool force) {
  const uint32_t bits = w.GetBitCount();
  if (hold_ || (reliableQueue_.empty() && !force) || window_.size() >= limits_.maxWindowNodes ||
      (policy_.holdAtUnacknowledgedNodes && GetUnacknowledgedCount() >= kHoldUnacknowledgedNodes) ||
      (policy_.pacing && bucket_.Refuses(now, ChargedDatagramBits(bits)))) {
    w.WriteBits(0, 1);
    return;
  }
  // Under pacing a datagram is kept to half a burst, so a burst of 4000 bits limits it to 2000.
  const uint32_t limit = policy_.pacing ? std::min(bucket_.GetBurstSize() / 2, kMaxDatagramPayloadBits)
                                        : kMaxDatagramPayloadBits;
  // The section's flag, sequence and continues bit, and the closing more bit and unreliable flag
  // behind it, count as written so the datagram stays within the limit.
  const uint64_t base = uint64_t{bits} + 15 + 2;
  std::unique_ptr<WindowNode> node = AllocNode();
  uint64_t payload = 0;
  bool continues = false;
  while (!reliableQueue_.empty()) {
    QueuedMessage& head = reliableQueue_.front();
    const uint32_t size = head.reader.GetLength();
    const uint32_t code = LengthCodeBits(size);
    const uint32_t more = node->messages.empty() ? 0 : 1;
    const uint32_t e = ChargedDatagramBits(base + payload + more + code + size);
    if (e > limit) {
      // Splitting waits until the bucket can take a datagram filled to the limit; messages under
      // 256 bits are not split and wait for a later datagram.
      if (policy_.pacing && bucket_.Refuses(now, limit)) break;
      if (size < 256) break;
      const uint32_t excess = e - limit;
      if (excess >= size) break;  // an empty first piece could not be told from no piece
      // The piece is what is left after cutting the overshoot: with a limit of 2000, a charged
      // size of 3000 and a message of 2500 bits, the excess is 1000 and the piece 1500.
      const uint32_t piece = size - excess;
      CMessageReader first;
      first.InitRange(head.reader, 0, piece);
      CMessageReader rest;
      rest.InitTail(head.reader, piece);
      node->messages.push_back(std::move(first));
      // The whole message's cost is replaced by that of the rest, which stays at the head of the
      // queue and opens the next node.
      reliableTotal_ -= uint64_t{size} + code;
      reliableTotal_ += uint64_t{excess} + LengthCodeBits(excess);
      head.reader = std::move(rest);
      payload += more + LengthCodeBits(piece) + piece;
      continues = true;
      // The continues bit speaks for the last message of a node, so nothing may follow a piece.
      break;
    }
    if (policy_.pacing && bucket_.Refuses(now, e)) break;
    node->messages.push_back(std::move(head.reader));
    payload += more + code + size;
    reliableTotal_ -= uint64_t{size} + code;
    reliableQueue_.pop_front();
  }
  if (node->messages.empty() && !force) {
    RecycleNode(std::move(node));
    w.WriteBits(0, 1);
    return;
  }
  if (node->messages.empty()) payload = 8;
  // The sequence wraps from 8191 to 0.
  const uint32_t sequence = (lastSent_ + 1) & kSequenceMask;
  w.WriteBits(1, 1);
  w.WriteBits(sequence, 13);
  w.WriteBits(continues ? 1 : 0, 1);
  WriteNodeMessages(w, node->messages);
  node->sequence = sequence;
  node->payloadBits = static_cast<uint32_t>(payload);
  node->sentAt = now;
  node->resendAt = now + static_cast<uint32_t>(ResendTimer());
  node->acknowledged = false;
  node->continues = continues;
  node->resendCount = 0;
  window_.push_back(std::move(node));
  assert(!policy_.holdAtUnacknowledgedNodes || window_.size() < kSequenceAliasNodes);
  lastSent_ = sequence;
  ++counters_.nodesSent;
}

// Drops stale messages first, then fills the room left in the datagram. Both new datagrams and
// resends pass through here, so the drop history gains an entry for each datagram built, sent or
// not.
void CReliableCore::BuildUnreliableSection(CMessageWriter& w, uint32_t now) {
  float average = roundTrip_.GetAverage();
  if (policy_.integerRoundTrip) average = std::floor(average);
  // An average of 150 ms makes a message stale after 400 ms, one of 300 after 600. Messages are
  // queued in time order, so checking the front is enough.
  const float staleAfter = 2.0f * std::max(average, 200.0f);
  uint32_t dropped = 0;
  while (!unreliableQueue_.empty() &&
         static_cast<float>(now - unreliableQueue_.front().queuedAt) >= staleAfter) {
    const uint32_t size = unreliableQueue_.front().reader.GetLength();
    unreliableTotal_ -= uint64_t{size} + LengthCodeBits(size);
    unreliableQueue_.pop_front();
    ++dropped;
  }
  counters_.unreliableDropped += dropped;
  if (policy_.dropHistory)
    drops_.Push(dropped != 0 ? static_cast<float>(unreliableQueue_.size()) / static_cast<float>(dropped)
                             : 0.0f);
  // Nothing needs to be written here, not even a 0 flag: the receiver reads a 0 past the end of
  // the data.
  if (unreliableQueue_.empty() || waitingForRoom_) return;
  if (policy_.pacing && bucket_.Refuses(now, ChargedDatagramBits(w.GetBitCount()))) return;
  bool first = true;
  while (!unreliableQueue_.empty()) {
    const CMessageReader& message = unreliableQueue_.front().reader;
    const uint32_t size = message.GetLength();
    const uint32_t code = LengthCodeBits(size);
    const uint32_t bits = w.GetBitCount();
    // Under this rule the bucket must have room for one and a half times the message: 400 bits
    // with its length code are checked as 600.
    if (policy_.pacing && policy_.unreliableAdmissionByBucket &&
        bucket_.Refuses(now, ChargedDatagramBits(bits) + (3 * (uint64_t{size} + code)) / 2))
      break;
    if (uint64_t{bits} + (first ? 1 : 0) + code + size > kMaxDatagramPayloadBits && bits > 2) break;
    if (first) w.WriteBits(1, 1);
    first = false;
    WriteLengthCode(size, w);
    w.WriteMessage(message);
    unreliableTotal_ -= uint64_t{size} + code;
    // `message` refers to the front entry, so it is removed only after it has been written.
    unreliableQueue_.pop_front();
  }
}

// Checks and charges the bucket, then encodes and sends. A refusal changes only the writer and a
// counter; a failure in the sink comes after the charge and sets sendFailed_, which stops the
// sending loops for the rest of this pass.
CReliableCore::SendResult CReliableCore::SendPayload(CMessageWriter& w, uint32_t now) {
  const uint32_t charged = ChargedDatagramBits(w.GetBitCount());
  if (policy_.pacing) {
    if (bucket_.Refuses(now, charged)) {
      w.Reset();
      ++counters_.datagramsRefused;
      return SendResult::kRefused;
    }
    bucket_.Charge(charged);
  }
  EncodePayloadInto(w, &buffer_);
  if (!receiveStarted_) {
    receiveStarted_ = true;
    lastReceive_ = now;
  }
  lastSend_ = now;
  if (policy_.statistics) outgoing_.Add(charged, now);
  ++counters_.datagramsSent;
  counters_.chargedBitsSent += charged;
  if (!sink_->SendDatagram(buffer_.data(), buffer_.size())) {
    ++counters_.sendFailures;
    sendFailed_ = true;
    return SendResult::kFailed;
  }
  return SendResult::kSent;
}

// Writes the node again under its old sequence, with a fresh acknowledgement if one is due and
// unreliable messages in the room left. The caller updates the resend time and count.
void CReliableCore::ResendNode(WindowNode& node, uint32_t now) {
  CMessageWriter w;
  bool cleared = false;
  if (AckDue(now)) {
    w.WriteBits(1, 1);
    cleared = WriteAck(w, now);
  } else {
    w.WriteBits(0, 1);
  }
  w.WriteBits(0, 2);  // no ping, no pong
  w.WriteBits(1, 1);
  w.WriteBits(node.sequence, 13);
  w.WriteBits(node.continues ? 1 : 0, 1);
  WriteNodeMessages(w, node.messages);
  BuildUnreliableSection(w, now);
  delivery_.Push(false);
  ++counters_.nodesResent;
  // WriteAck has cleared the flag, but nothing went out, so the acknowledgement is still owed.
  if (SendPayload(w, now) == SendResult::kRefused && cleared) ackPending_ = true;
}

void CReliableCore::ResendStep(uint32_t now) {
  // Starting from the previous pass's mode keeps new reliable data held for the pass in which
  // resend mode ends.
  hold_ = resendMode_;
  waitingForRoom_ = false;
  const float timer = ResendTimer();
  // After this the front node, if there is one, is unacknowledged, which the resend mode branch
  // relies on.
  while (!window_.empty() && window_.front()->acknowledged) {
    RecycleNode(std::move(window_.front()));
    window_.pop_front();
  }
  bool overTen = false;
  bool overTwo = false;
  for (auto& node : window_) {
    if (node->acknowledged) continue;
    overTen |= node->resendCount > 10;
    overTwo |= node->resendCount > 2;
  }
  auto waited = [now](const WindowNode& node) {
    // A time still ahead counts as no wait. With now at 1000 and resendAt at 1200, a plain
    // unsigned difference would give 4294967096 and resend at once.
    const uint32_t from = IsFuture(node.resendAt, now) ? now : node.resendAt;
    return static_cast<float>(now - from);
  };
  // In resend mode only the oldest node goes out, at least 500 ms apart. Its count is pinned at
  // 11, so the mode lasts until an acknowledgement removes the node or lowers the count.
  if (overTen) {
    if (!resendMode_) {
      resendMode_ = true;
      resendModeStart_ = now;
    }
    WindowNode& head = *window_.front();
    head.resendCount = 11;
    if (waited(head) >= std::max(timer, 500.0f)) {
      // A payload of 1000 bits is checked as 1064 + 224 = 1288.
      if (!BucketRefusesResend(now, ((uint64_t{head.payloadBits} + 70) & ~uint64_t{7}) + 224)) {
        ResendNode(head, now);
        head.resendAt = now;
      }
    }
    return;
  }
  resendMode_ = false;
  if (window_.size() > 8 || overTwo) hold_ = true;
  for (auto& node : window_) {
    if (sendFailed_) return;
    if (node->acknowledged) continue;
    if (waited(*node) < timer) continue;
    if (BucketRefusesResend(now, uint64_t{node->payloadBits} + 288)) {
      if (waitingForRoom_) break;  // the later nodes wait behind it
      // This node fits once the bucket has drained somewhat, and a smaller one behind it may fit
      // now.
      continue;
    }
    ResendNode(*node, now);
    node->resendAt = now;
    ++node->resendCount;
  }
}

bool CReliableCore::BucketRefusesResend(uint32_t now, uint64_t bits) {
  if (!policy_.pacing || !bucket_.Refuses(now, bits)) return false;
  // A node sized at a higher rate than today's can be larger than a burst: it only goes once the
  // bucket has drained empty, and traffic of the same rate or more would keep it from ever doing
  // so. Until it is resent, no new data goes out.
  if (bits > bucket_.GetBurstSize()) {
    waitingForRoom_ = true;
    hold_ = true;
  }
  return true;
}

// Builds datagrams until the queues are empty, the bucket is full or a send does not succeed.
// Acknowledgement, ping and pong ride only in the first; later ones carry messages alone.
void CReliableCore::BuildDatagrams(uint32_t now) {
  // The resend waiting for the bucket to drain empty carries the acknowledgement, ping and pong
  // when it goes. A datagram of its own for them would charge the bucket again, and a peer that
  // keeps asking for acknowledgements would keep it from ever draining.
  if (waitingForRoom_) return;
  bool first = true;
  while (!sendFailed_) {
    const bool queued = !reliableQueue_.empty() || !unreliableQueue_.empty();
    bool timer = false;
    bool ackDue = false;
    if (first) {
      timer = AckTimerRunOut(now);
      ackDue = AckDue(now);
      // While held, only a due acknowledgement justifies a datagram; otherwise queued messages or
      // the run-out timer do too.
      if (!ackDue && !(!hold_ && (queued || timer))) return;
    } else if (hold_ || !queued || (policy_.pacing && bucket_.Refuses(now, 256))) {
      return;
    }
    CMessageWriter w;
    bool cleared = false;
    if (ackDue) {
      w.WriteBits(1, 1);
      cleared = WriteAck(w, now);
    } else {
      w.WriteBits(0, 1);
    }
    if (first && PingDue(now)) {
      w.WriteBits(1, 1);
      w.WriteBits(now, 32);
      pingOutstanding_ = true;
      pingEverSent_ = true;
      pingSentAt_ = now;
    } else {
      w.WriteBits(0, 1);
    }
    if (first && pongOwed_) {
      w.WriteBits(1, 1);
      // Adding the time the ping waited here keeps that wait out of the peer's sample: a stamp of
      // 5000 that arrived at 900 and is answered at 930 returns as 5030.
      w.WriteBits(peerPingStamp_ + (now - peerPingArrival_), 32);
      pongOwed_ = false;
    } else {
      w.WriteBits(0, 1);
    }
    BuildReliableSection(w, now, first && timer && policy_.forceEmptyNodeOnAckTimer && !hold_);
    BuildUnreliableSection(w, now);
    const uint32_t bits = w.GetBitCount();
    if (bits <= 5) return;  // flags only
    // Checked before SendPayload because WriteAck has already cleared the flag, which must be set
    // again if the datagram stays here.
    if (cleared && policy_.pacing && bucket_.Refuses(now, ChargedDatagramBits(bits))) {
      ackPending_ = true;
      return;
    }
    // A datagram that did not go out ends the loop: a head message that never fits must not
    // spin it forever.
    if (SendPayload(w, now) != SendResult::kSent) return;
    first = false;
    if (reliableQueue_.empty() && unreliableQueue_.empty()) {
      reliableTotal_ = 0;
      unreliableTotal_ = 0;
    }
  }
}

// The order matters: draining first lets every bucket check see the current fill, and resends come
// before new data so they claim the room first and set the flags BuildDatagrams reads. Returns
// false only when the sink failed; a refusal by the bucket is not a failure.
bool CReliableCore::SendPending() {
  const uint32_t now = Now();
  sendFailed_ = false;
  if (policy_.pacing) bucket_.Drain(now);
  ResendStep(now);
  BuildDatagrams(now);
  return !sendFailed_;
}

void CReliableCore::Update() {
  SendPending();
  UpdateWithoutSending();
}

void CReliableCore::UpdateWithoutSending() {
  const uint32_t now = Now();
  if (pingOutstanding_ && now - pingSentAt_ > kPingGiveUpMs) pingOutstanding_ = false;
  previousAverage_ = roundTrip_.GetAverage();
}

// Fills `bytes` for the caller to send: the acknowledgement flag, kind 1 and an 8-bit reason make
// 10 bits, or 3 bytes with the checksum. When the bucket refuses, it returns false and leaves
// `bytes` alone.
bool CReliableCore::BuildDisconnectNotice(uint32_t reason, std::vector<uint8_t>* bytes) {
  const uint32_t now = Now();
  CMessageWriter w;
  w.WriteBits(1, 1);
  w.WriteBits(1, 1);
  w.WriteBits(reason, 8);
  const uint32_t charged = ChargedDatagramBits(w.GetBitCount());
  if (policy_.pacing) {
    if (bucket_.Refuses(now, charged)) return false;
    bucket_.Charge(charged);
  }
  EncodePayloadInto(w, bytes);
  if (policy_.statistics) outgoing_.Add(charged, now);
  lastSend_ = now;
  return true;
}

// ---- Receiving ------------------------------------------------------------------------------

void CReliableCore::HandleDatagram(const CMessageReader& datagram) {
  const uint32_t now = Now();
  lastReceive_ = now;
  receiveStarted_ = true;
  ++counters_.datagramsReceived;
  // The checksum byte is left out of the count, as it is on the sending side; the test keeps a
  // datagram under 8 bits from wrapping below zero.
  if (policy_.statistics)
    incoming_.Add(ChargedDatagramBits(datagram.GetLength() >= 8 ? datagram.GetLength() - 8 : 0), now);
  // A peer past the limits is being closed; reading more of its data would only cost time under
  // the driver's lock.
  if (overLimit_) return;
  if (datagram.GetLength() < 8) {
    ++counters_.badChecksums;
    return;
  }
  CMessageReader header(datagram);
  header.Seek(0);
  const uint32_t checksum = header.ReadBits(8);
  CMessageReader payload;
  payload.InitTail(datagram, 8);
  payload.Seek(0);
  if (ComputeChecksumByte(payload) != checksum) {
    ++counters_.badChecksums;
    return;
  }
  ParsePayload(payload, now);
}

// Every section's fixed fields must be present whole: a section cut short by the end of the
// datagram stops the parse instead of being read as zeros.
void CReliableCore::ParsePayload(CMessageReader& p, uint32_t now) {
  if (p.ReadBit()) {
    if (p.GetBitsLeft() < 1) return;
    if (!p.ReadBit()) {
      if (p.GetBitsLeft() < 14) return;
      const uint32_t last = p.ReadBits(13);
      const bool maskPresent = p.ReadBit();
      uint32_t mask = 0;
      if (maskPresent) {
        if (p.GetBitsLeft() < 8) return;
        mask = p.ReadBits(8);
      }
      HandleAck(last, maskPresent, mask, now);
    } else if (policy_.ackKindOne == AckKindOneRule::kDisconnectWithReason) {
      if (p.GetBitsLeft() < 8) return;
      RequestClose(p.ReadBits(8));
    }
  }
  if (p.ReadBit()) {
    if (p.GetBitsLeft() < 32) return;
    // A newer ping replaces one not yet answered, so at most one pong is owed.
    peerPingStamp_ = p.ReadBits(32);
    peerPingArrival_ = now;
    pongOwed_ = true;
  }
  if (p.ReadBit()) {
    if (p.GetBitsLeft() < 32) return;
    const uint32_t echoed = p.ReadBits(32);
    // An echo ahead of our clock counts as 0 instead of wrapping to a huge round trip.
    const uint32_t sample = static_cast<int32_t>(now - echoed) < 0 ? 0 : now - echoed;
    roundTrip_.AddSample(sample);
    pingOutstanding_ = false;
    lastPong_ = now;
  }
  // After a malformed reliable section the start of the next one is unknown, so parsing ends
  // there.
  if (p.ReadBit() && !ReceiveReliable(p)) return;
  if (p.ReadBit()) ReceiveUnreliable(p);
}

// Takes every node up to `last` off the window, then marks those named in the mask. A `last` that
// is not in the window, as in a repeated acknowledgement, removes nothing, but its mask is still
// applied.
void CReliableCore::HandleAck(uint32_t last, bool maskPresent, uint32_t mask, uint32_t now) {
  for (size_t i = 0; i < window_.size(); ++i) {
    if (window_[i]->sequence != last) continue;
    for (size_t j = 0; j <= i; ++j) {
      // A node marked through an earlier mask has already been entered in the delivery history.
      if (!window_.front()->acknowledged) delivery_.Push(true);
      RecycleNode(std::move(window_.front()));
      window_.pop_front();
    }
    // Lowering 11 to 3 ends resend mode, yet 3 is still above 2, so new reliable data stays held
    // while such a node is unacknowledged.
    for (auto& node : window_) node->resendCount = std::min(node->resendCount, 3u);
    break;
  }
  if (!maskPresent) return;
  bool fresh = false;
  for (uint32_t k = 0; k < 8; ++k) {
    if ((mask & (1u << k)) == 0) continue;
    WindowNode* node = FindNode((last + 2 + k) & kSequenceMask);
    if (node == nullptr || node->acknowledged) continue;
    node->acknowledged = true;
    delivery_.Push(true);
    fresh = true;
  }
  if (!fresh) return;
  for (auto& node : window_) {
    if (node->acknowledged) continue;
    // Later nodes arrived, so the first one still open is probably lost. Its wait is moved back by
    // the round trip: with an average of 300 it becomes now - 300, and the next pass can resend it
    // without a further wait.
    const uint32_t due = now - static_cast<uint32_t>(std::max(roundTrip_.GetAverage(), 200.0f));
    if (IsFuture(node->resendAt, due)) node->resendAt = due;
    break;
  }
  ackPending_ = true;
}

bool CReliableCore::ParseReliable(CMessageReader& r, ParsedSection* out) {
  out->messages.clear();
  if (r.GetBitsLeft() < 14) return false;
  out->sequence = r.ReadBits(13);
  out->continues = r.ReadBit();
  for (;;) {
    uint32_t size = 0;
    if (ReadLengthCode(r, &size) != LengthCodeRead::kOk) return false;
    if (size > r.GetBitsLeft()) return false;
    // A length of 0 adds no message; this is how an empty node arrives.
    if (size != 0) {
      CMessageReader message;
      message.InitRange(r, r.GetPosition(), size);
      out->messages.push_back(std::move(message));
      r.Skip(size);
    }
    if (!r.ReadBit()) return true;  // the end of the data reads as the closing 0
  }
}

bool CReliableCore::ReceiveReliable(CMessageReader& p) {
  // The start is kept so that an early section can be stored whole, sequence included, and parsed
  // again when its turn comes.
  const uint32_t start = p.GetPosition();
  ParsedSection section;
  if (!ParseReliable(p, &section)) {
    // Neither acknowledged nor delivered: the sender resends it.
    ++counters_.malformedSections;
    return false;
  }
  const uint32_t expected = (lastReceived_ + 1) & kSequenceMask;
  if (section.sequence == expected) {
    Commit(section);
    ReplayStored();
    return true;
  }
  // With 101 expected, 103 is 2 ahead and is stored, while a repeated 100 wraps to 8191 and is
  // ignored. Returning true lets the unreliable section behind it still be read.
  const uint32_t ahead = (section.sequence - expected) & kSequenceMask;
  if (ahead < 1 || ahead > kOutOfOrderSlots) return true;
  ackPending_ = true;
  OutOfOrderSlot* freeSlot = nullptr;
  for (auto& slot : outOfOrder_) {
    if (slot.used && slot.sequence == section.sequence) return true;
    if (!slot.used && freeSlot == nullptr) freeSlot = &slot;
  }
  // With the slots full the section is dropped unacknowledged, and the sender resends it.
  if (freeSlot == nullptr) return true;
  freeSlot->section.InitRange(p, start, p.GetPosition() - start);
  freeSlot->section.Seek(0);
  freeSlot->sequence = section.sequence;
  freeSlot->used = true;
  ++outOfOrderCount_;
  return true;
}

// Takes in the next section in order and joins split messages. A message cut into 1500 and 1000
// bits arrives as the last message of one section, marked as continuing, and the first of the
// next, where it is completed and delivered.
void CReliableCore::Commit(const ParsedSection& section) {
  lastReceived_ = section.sequence;
  ackPending_ = true;
  if (commitObserver_) commitObserver_(section.sequence);
  const size_t count = section.messages.size();
  for (size_t i = 0; i < count; ++i) {
    const CMessageReader& message = section.messages[i];
    const bool continuing = i + 1 == count && section.continues;
    if (i == 0 && reassembling_) {
      // Checked before the piece is added, so the reassembly buffer does not grow past the limit.
      if (uint64_t{reassembly_.GetBitCount()} + message.GetLength() > limits_.maxMessageBits) {
        reassembly_.Reset();
        reassembling_ = false;
        ExceedLimit();
        return;
      }
      reassembly_.WriteMessage(message);
      if (continuing) continue;
      reassembling_ = false;
      Deliver(CMessageReader(reassembly_));
    } else if (continuing) {
      reassembly_.WriteMessage(message);
      reassembling_ = true;
    } else {
      Deliver(message);
    }
  }
}

// Each commit moves lastReceived_ on by one and may make another stored section the next in line,
// so the search repeats until there is a gap.
void CReliableCore::ReplayStored() {
  for (;;) {
    const uint32_t next = (lastReceived_ + 1) & kSequenceMask;
    OutOfOrderSlot* found = nullptr;
    for (auto& slot : outOfOrder_)
      if (slot.used && slot.sequence == next) found = &slot;
    if (found == nullptr) return;
    CMessageReader stored = std::move(found->section);
    found->section.InitEmpty();
    found->used = false;
    --outOfOrderCount_;
    ParsedSection section;
    stored.Seek(0);
    if (!ParseReliable(stored, &section)) return;  // parsed cleanly when stored
    Commit(section);
  }
}

void CReliableCore::ReceiveUnreliable(CMessageReader& p) {
  // Messages are gathered first and delivered only once the section has been read to its end, so a
  // malformed one delivers none of them.
  std::vector<CMessageReader> messages;
  for (;;) {
    uint32_t size = 0;
    const LengthCodeRead read = ReadLengthCode(p, &size);
    // The section has no closing mark: too few bits for another length code, or a length of 0,
    // ends it.
    if (read == LengthCodeRead::kShort) break;
    if (read == LengthCodeRead::kMalformed) return;
    if (size == 0) break;
    if (size > p.GetBitsLeft()) return;
    CMessageReader message;
    message.InitRange(p, p.GetPosition(), size);
    messages.push_back(std::move(message));
    p.Skip(size);
  }
  for (auto& message : messages) Deliver(std::move(message));
}

void CReliableCore::Deliver(CMessageReader message) {
  if (overLimit_) return;
  // A buffer is charged with the first queued message over it and given back with the last.
  const MessageChunk* buffer = message.GetChunk();
  auto held = buffer != nullptr ? receivedBuffers_.find(buffer) : receivedBuffers_.end();
  const bool newBuffer = buffer != nullptr && held == receivedBuffers_.end();
  // Three messages over one buffer cost 3 * 64 bytes plus that buffer once: its footprint and 64
  // more.
  const uint64_t bufferBytes = newBuffer ? buffer->FootprintBytes() + kHeldBufferBytes : 0;
  if (receivedCost_ + kQueuedMessageBytes + bufferBytes > limits_.maxReceivedBytes) {
    ExceedLimit();
    return;
  }
  receivedCost_ += kQueuedMessageBytes + bufferBytes;
  if (newBuffer) held = receivedBuffers_.emplace(buffer, HeldBuffer{0, bufferBytes}).first;
  if (buffer != nullptr) ++held->second.messages;
  message.Seek(0);
  received_.push_back(std::move(message));
}

void CReliableCore::ReleaseReceived(const CMessageReader& message) {
  receivedCost_ -= kQueuedMessageBytes;
  // A message without a charged buffer gives back only its fixed cost; the buffer's share returns
  // when its count reaches 0.
  auto held = receivedBuffers_.find(message.GetChunk());
  if (held == receivedBuffers_.end() || --held->second.messages != 0) return;
  receivedCost_ -= held->second.bytes;
  receivedBuffers_.erase(held);
}

// From here on HandleDatagram and Deliver turn new data away, while messages already queued can
// still be taken.
void CReliableCore::ExceedLimit() {
  overLimit_ = true;
  RequestClose(kCloseReasonTooMuchData);
}

}  // namespace qv
