// A stateful fuzzer of one mesh connection: the input is a sequence of records
// {clock step: u16, datagram length: u16, datagram bytes}. Each datagram goes to the connection
// (then an update) and to ExtractConnectionlessMessage; the received queue is emptied after the
// steps whose clock step has bit 2 set, and at the end. Checks: reliable nodes are committed in
// sequence order (nothing is delivered twice); the hold rule keeps at most 9 sent nodes
// unacknowledged; the window, the out-of-order store and the received queue stay within their
// limits; a connectionless message found lies within the datagram.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/net/environment/VirtualClock.h"
#include "engine/net/mesh/connection/NetConnection.h"
#include "engine/net/message/Message.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

class DiscardSocket final : public qv::IDatagramSocket {
 public:
  bool OpenAndBind(const qv::Ipv4Endpoint&) override { return open_ = true; }
  int SendTo(const void*, size_t size, const qv::Ipv4Endpoint&) override { return static_cast<int>(size); }
  qv::DatagramReceive ReceiveFrom(void*, size_t, size_t*, qv::Ipv4Endpoint*) override {
    return qv::DatagramReceive::kNothing;
  }
  qv::DatagramWait Wait(uint32_t) override { return qv::DatagramWait::kTimeout; }
  void Wake() override {}
  bool GetLocalAddress(qv::Ipv4Endpoint* local) const override {
    *local = qv::Ipv4Endpoint{0, 27888};
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }

 private:
  bool open_ = false;
};

class DiscardFactory final : public qv::IDatagramSocketFactory {
 public:
  std::unique_ptr<qv::IDatagramSocket> CreateSocket() override { return std::make_unique<DiscardSocket>(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  qv::CVirtualClock clock(0xFFFFF000u);
  DiscardFactory sockets;
  qv::MeshTransport transport;
  transport.net.clock = &clock;
  transport.net.sockets = &sockets;
  qv::CNetConnection* connection = qv::CreateNetConnection(0, 0, true, transport);
  connection->AddRef();
  connection->Open(0, nullptr);
  connection->SetRemoteAddress(qv::MeshAddress::FromSocket(0x7f000001, 4000));
  qv::CReliableCore& core = connection->Core();
  uint32_t lastCommitted = 0;
  core.SetCommitObserver([&lastCommitted](uint32_t sequence) {
    qv::fuzz::Check(sequence == ((lastCommitted + 1) & qv::kSequenceMask));
    lastCommitted = sequence;
  });
  auto emptyReceivedQueue = [&] {
    qv::CMessageReader message;
    while (connection->PopReceived(&message)) {
    }
    qv::fuzz::Check(core.GetReceivedCount() == 0);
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
    qv::CMessageReader found = qv::ExtractConnectionlessMessage(datagram);
    qv::fuzz::Check(found.GetLength() + 8 <= datagram.GetLength() || found.IsEmpty());
    if (found.GetLength() >= 32) found.ReadBits(32);
    connection->HandleDatagram(datagram);
    if (step & 1) connection->QueueMessage(datagram, (step & 2) != 0);  // traffic of our own
    connection->Update();
    qv::fuzz::Check(core.GetUnacknowledgedCount() <= qv::kHoldUnacknowledgedNodes);
    qv::fuzz::Check(core.GetWindowSize() < 4096);
    qv::fuzz::Check(core.GetOutOfOrderCount() <= qv::kOutOfOrderSlots);
    if (step & 4) emptyReceivedQueue();
  }
  emptyReceivedQueue();
  connection->Release();
  return 0;
}
