// The reliability core: everything one end of a reliable/unreliable datagram link keeps and does,
// for any transport and either rule set (see ReliablePolicy.h). Not thread-safe: the owner locks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/message/Message.h"
#include "engine/net/reliable/Histories.h"
#include "engine/net/reliable/PacingBucket.h"
#include "engine/net/reliable/ReliablePolicy.h"
#include "engine/net/reliable/RoundTrip.h"

namespace qv {

// Where the core's datagrams go: checksum byte first. False when the transport refused it.
class IDatagramSink {
 public:
  virtual ~IDatagramSink() = default;
  virtual bool SendDatagram(const uint8_t* bytes, size_t size) = 0;
};

// Closes a connection whose peer sends more than the limits below allow.
inline constexpr uint32_t kCloseReasonTooMuchData = 7;

inline constexpr uint32_t kSequenceMask = 8191;  // sequences are 13-bit and wrap at 8192
inline constexpr uint32_t kMaxDatagramPayloadBits = 8800;
inline constexpr uint32_t kOutOfOrderSlots = 8;

struct ReliableLimits {
  // One reassembled reliable message (32 MB).
  uint32_t maxMessageBits = 32u * 1024 * 1024 * 8;
  // Memory held by delivered messages waiting to be taken (32 MB): each message's reader and
  // queue slot, and once each buffer that one of them keeps alive. A datagram full of tiny
  // messages costs far more than its bits.
  uint64_t maxReceivedBytes = 32u * 1024 * 1024;
  // Unacknowledged nodes in flight; half the sequence space keeps acknowledgements unambiguous.
  uint32_t maxWindowNodes = 4096;
};

struct ReliableCounters {
  uint64_t datagramsSent = 0;     // handed to the sink (failed ones included)
  uint64_t datagramsRefused = 0;  // dropped because the bucket refused them at sending time
  uint64_t sendFailures = 0;
  uint64_t chargedBitsSent = 0;  // charged size of every datagram handed to the sink
  uint64_t datagramsReceived = 0;
  uint64_t badChecksums = 0;
  uint64_t malformedSections = 0;
  uint64_t nodesSent = 0;  // new window nodes
  uint64_t nodesResent = 0;
  uint64_t unreliableDropped = 0;          // went stale before sending
  uint64_t unreliableOversizeDropped = 0;  // could never fit a datagram; dropped when queued
};

class CReliableCore {
 public:
  CReliableCore(const ReliablePolicy& policy, INetClock* clock, IDatagramSink* sink,
                const ReliableLimits& limits = ReliableLimits{});
  ~CReliableCore();
  CReliableCore(const CReliableCore&) = delete;
  CReliableCore& operator=(const CReliableCore&) = delete;

  // Queues a copy of the message's range (shares its bits). An empty message is dropped: as a
  // length code of 0 it would end an unreliable section or read as an empty node.
  void QueueMessage(const CMessageReader& message, bool reliable);
  // A whole received datagram, checksum byte first.
  void HandleDatagram(const CMessageReader& datagram);
  // Resends, builds and sends datagrams; false when the sink refused a datagram.
  bool SendPending();
  // SendPending, then UpdateWithoutSending.
  void Update();
  // Gives up a ping unanswered for 1500 ms and takes the new round-trip average; sends nothing
  // (for a link that cannot send).
  void UpdateWithoutSending();
  // The oldest delivered message (position 0); false (and an empty reader) when none.
  bool PopReceived(CMessageReader* message);
  // The disconnect notice {ack 1, kind 1, reason}, checksum byte first, charged to the bucket.
  bool BuildDisconnectNotice(uint32_t reason, std::vector<uint8_t>* bytes);
  // True once after the peer sent a disconnect notice or exceeded a limit.
  bool TakeCloseRequest(uint32_t* reason);

  bool IsTimedOut();
  uint32_t GetSendBudget(float seconds);
  uint32_t GetMaxRate() const { return maxRate_; }
  void SetMaxRate(uint32_t bitsPerSecond);
  void SetPeerRate(uint32_t bitsPerSecond);
  uint32_t GetPacingRate() const { return bucket_.GetRate(); }
  uint32_t GetSendRate();
  uint32_t GetReceiveRate();
  float GetLossRatio() const { return delivery_.GetLossRatio(); }
  float GetUnreliableDropRatio() const { return drops_.GetMean(); }
  float GetRoundTripTime() const { return previousAverage_; }
  float GetAverageRoundTrip() const { return roundTrip_.GetAverage(); }
  uint32_t GetTimeSinceReceive();
  uint32_t GetTimeSinceSend();
  uint32_t GetLastPongTime() const { return lastPong_; }
  // Pongs taken into the round-trip average (at most the ring's size).
  uint32_t GetRoundTripSampleCount() const { return roundTrip_.GetSampleCount(); }
  bool IsInResendMode() const { return resendMode_; }
  bool IsHolding() const { return hold_; }
  // A due resend larger than a burst waits for the bucket to drain empty; meanwhile nothing else
  // is sent (not even an acknowledgement on its own) and the send budget is 0.
  bool IsWaitingForRoom() const { return waitingForRoom_; }

  // Inspection (tests, fuzzing, diagnostics).
  const ReliableCounters& Counters() const { return counters_; }
  const CPacingBucket& Bucket() const { return bucket_; }
  uint32_t GetWindowSize() const { return static_cast<uint32_t>(window_.size()); }
  // Sent nodes not yet acknowledged (the window less the nodes a mask acknowledged).
  uint32_t GetUnacknowledgedCount() const;
  uint32_t GetReliableQueueCount() const { return static_cast<uint32_t>(reliableQueue_.size()); }
  uint32_t GetUnreliableQueueCount() const { return static_cast<uint32_t>(unreliableQueue_.size()); }
  uint32_t GetOutOfOrderCount() const { return outOfOrderCount_; }
  uint32_t GetReassemblyBits() const { return reassembly_.GetBitCount(); }
  uint32_t GetReceivedCount() const { return static_cast<uint32_t>(received_.size()); }
  // What the received queue is charged against ReliableLimits::maxReceivedBytes.
  uint64_t GetReceivedCost() const { return receivedCost_; }
  // Buffers that queued received messages keep alive.
  uint32_t GetReceivedBufferCount() const { return static_cast<uint32_t>(receivedBuffers_.size()); }
  uint32_t GetLastSequenceReceived() const { return lastReceived_; }
  uint32_t GetLastSequenceSent() const { return lastSent_; }
  // Called with each reliable sequence as it is committed in order.
  void SetCommitObserver(std::function<void(uint32_t)> observer) { commitObserver_ = std::move(observer); }

 private:
  struct WindowNode;
  struct QueuedMessage {
    CMessageReader reader;
    uint32_t queuedAt = 0;
  };
  struct OutOfOrderSlot {
    CMessageReader section;
    uint32_t sequence = 0;
    bool used = false;
  };
  struct ParsedSection {
    uint32_t sequence = 0;
    bool continues = false;
    std::vector<CMessageReader> messages;  // empty messages are left out: they deliver nothing
  };
  enum class SendResult { kSent, kRefused, kFailed };

  uint32_t Now() { return clock_->NowMs(); }
  float ResendTimer() const;
  bool AckTimerRunOut(uint32_t now) const;
  bool AckDue(uint32_t now);
  bool PingDue(uint32_t now) const;
  // Writes kind 0, L and the mask; true when it cleared a pending acknowledgement.
  bool WriteAck(CMessageWriter& w, uint32_t now);
  void WriteNodeMessages(CMessageWriter& w, const std::vector<CMessageReader>& messages);
  void BuildReliableSection(CMessageWriter& w, uint32_t now, bool force);
  void BuildUnreliableSection(CMessageWriter& w, uint32_t now);
  void BuildDatagrams(uint32_t now);
  void ResendStep(uint32_t now);
  void ResendNode(WindowNode& node, uint32_t now);
  // Whether the bucket refuses a resend of `bits`; starts waiting for room when it is larger
  // than a burst.
  bool BucketRefusesResend(uint32_t now, uint64_t bits);
  SendResult SendPayload(CMessageWriter& w, uint32_t now);

  void ParsePayload(CMessageReader& p, uint32_t now);
  void HandleAck(uint32_t last, bool maskPresent, uint32_t mask, uint32_t now);
  bool ParseReliable(CMessageReader& r, ParsedSection* out);
  bool ReceiveReliable(CMessageReader& p);
  void ReceiveUnreliable(CMessageReader& p);
  void Commit(const ParsedSection& section);
  void ReplayStored();
  void Deliver(CMessageReader message);
  // Gives back what a message taken from the received queue was charged.
  void ReleaseReceived(const CMessageReader& message);
  void RequestClose(uint32_t reason);
  // The peer sent more than the limits allow: close, and read nothing more from it.
  void ExceedLimit();

  std::unique_ptr<WindowNode> AllocNode();
  void RecycleNode(std::unique_ptr<WindowNode> node);
  WindowNode* FindNode(uint32_t sequence);

  ReliablePolicy policy_;
  ReliableLimits limits_;
  INetClock* clock_;
  IDatagramSink* sink_;

  struct HeldBuffer {
    uint32_t messages = 0;  // queued received messages over it
    uint64_t bytes = 0;     // what it was charged
  };
  std::deque<CMessageReader> received_;
  std::unordered_map<const MessageChunk*, HeldBuffer> receivedBuffers_;
  uint64_t receivedCost_ = 0;
  bool overLimit_ = false;
  bool hold_ = false;
  std::deque<QueuedMessage> reliableQueue_;
  uint64_t reliableTotal_ = 0;
  std::deque<QueuedMessage> unreliableQueue_;
  uint64_t unreliableTotal_ = 0;
  uint32_t lastSent_ = 0;
  CMessageWriter reassembly_;
  bool reassembling_ = false;
  uint32_t lastReceived_ = 0;
  uint32_t lastAckTime_;
  bool ackEverSent_ = false;
  bool ackPending_ = false;
  std::deque<std::unique_ptr<WindowNode>> window_;
  std::vector<std::unique_ptr<WindowNode>> freeNodes_;
  CRoundTripRing roundTrip_;
  float previousAverage_ = 0.0f;
  bool pingOutstanding_ = false;
  bool pingEverSent_ = false;
  uint32_t pingSentAt_ = 0;
  uint32_t lastPong_;
  uint32_t peerPingStamp_ = 0;
  uint32_t peerPingArrival_ = 0;
  bool pongOwed_ = false;
  bool resendMode_ = false;
  uint32_t resendModeStart_ = 0;
  bool waitingForRoom_ = false;
  uint32_t maxRate_ = 2147483647;
  uint32_t peerRate_ = 2147483647;
  uint32_t lastSend_;
  uint32_t lastReceive_;
  bool receiveStarted_;
  CBandwidthHistory outgoing_;
  CBandwidthHistory incoming_;
  CDeliveryHistory delivery_;
  CDropHistory drops_;
  OutOfOrderSlot outOfOrder_[kOutOfOrderSlots];
  uint32_t outOfOrderCount_ = 0;
  CPacingBucket bucket_{2147483647};
  bool sendFailed_ = false;
  bool closeRequested_ = false;
  uint32_t closeReason_ = 0;
  ReliableCounters counters_;
  std::vector<uint8_t> buffer_;
  std::function<void(uint32_t)> commitObserver_;
};

// The datagram bytes of a payload: the checksum byte, then the payload padded to whole bytes.
std::vector<uint8_t> EncodeDatagram(CMessageWriter& payload);

}  // namespace qv
