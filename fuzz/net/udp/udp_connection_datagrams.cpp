// A stateful fuzzer of one UDP connection: the input is a sequence of records
// {clock step: u16, datagram length: u16, datagram bytes}, each handed to the connection followed by
// an update; the received queue is emptied after the steps whose clock step has bit 2 set, and at
// the end. The limits are narrow, so that a few datagrams reach them. Checks: every reliable node
// is committed in sequence order, so no reliable message is delivered twice; the window, the
// out-of-order store, the reassembly and the received queue stay within their limits, and the
// received queue's charge comes back to 0 whenever it is emptied.
#include <cstddef>
#include <cstdint>

#include "engine/net/environment/VirtualClock.h"
#include "engine/net/message/Message.h"
#include "engine/net/udp/UdpConnection.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

class DiscardSocket final : public qv::IDatagramSocket {
 public:
  bool OpenAndBind(const qv::Ipv4Endpoint&) override { return true; }
  int SendTo(const void*, size_t size, const qv::Ipv4Endpoint&) override { return static_cast<int>(size); }
  qv::DatagramReceive ReceiveFrom(void*, size_t, size_t*, qv::Ipv4Endpoint*) override {
    return qv::DatagramReceive::kNothing;
  }
  qv::DatagramWait Wait(uint32_t) override { return qv::DatagramWait::kTimeout; }
  void Wake() override {}
  bool GetLocalAddress(qv::Ipv4Endpoint*) const override { return false; }
  void Close() override {}
  bool IsOpen() const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  qv::CVirtualClock clock(0xFFFFF000u);
  DiscardSocket socket;
  qv::NetEnvironment environment;
  environment.clock = &clock;
  qv::ReliableLimits limits;
  limits.maxMessageBits = 1u << 20;
  limits.maxReceivedBytes = 64u * 1024;
  qv::CUDPConnection connection(nullptr, 1, qv::Ipv4Endpoint{0x7f000001, 4000}, &socket, environment, limits);
  qv::CReliableCore& core = connection.Core();
  uint32_t lastCommitted = 0;
  core.SetCommitObserver([&lastCommitted](uint32_t sequence) {
    qv::fuzz::Check(sequence == ((lastCommitted + 1) & qv::kSequenceMask));
    lastCommitted = sequence;
  });
  auto emptyReceivedQueue = [&] {
    qv::CMessageReader message;
    while (connection.PopReceived(&message)) {
    }
    // Everything charged for the received queue comes back when it is emptied.
    qv::fuzz::Check(core.GetReceivedCost() == 0 && core.GetReceivedBufferCount() == 0);
  };
  size_t at = 0;
  while (at + 4 <= size) {
    const uint32_t step = data[at] | (data[at + 1] << 8);
    const size_t length = data[at + 2] | (data[at + 3] << 8);
    at += 4;
    const size_t take = length < size - at ? length : size - at;
    clock.Advance(step);
    qv::CMessageReader datagram;
    datagram.InitFromBytes(data + at, static_cast<uint32_t>(take));
    at += take;
    connection.HandleDatagram(datagram);
    if (step & 1) connection.QueueMessage(datagram, (step & 2) != 0);  // traffic of our own
    connection.Update();
    qv::fuzz::Check(core.GetWindowSize() <= limits.maxWindowNodes);
    qv::fuzz::Check(core.GetOutOfOrderCount() <= qv::kOutOfOrderSlots);
    qv::fuzz::Check(core.GetReassemblyBits() <= limits.maxMessageBits);
    qv::fuzz::Check(core.GetReceivedCost() <= limits.maxReceivedBytes);
    if (step & 4) emptyReceivedQueue();
  }
  emptyReceivedQueue();
  return 0;
}
