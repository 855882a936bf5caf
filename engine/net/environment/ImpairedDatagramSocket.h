// Impairment on the send side of any socket (usually a real one), for transport tests on real
// sockets: every SendTo goes through the impairment model (loss, duplication, truncation,
// corruption, delay, jitter, reordering). Delayed copies are held and sent by later calls of
// SendTo, ReceiveFrom or Wait once the clock says they are due; Wait shortens its timeout to the
// next due copy so they leave on time. Receiving is not impaired.
//
// Counters: sent = datagrams given to SendTo; delivered = copies the inner socket accepted;
// lost = dropped by the model or refused by the inner socket; queued = copies held now;
// discarded = copies still held at Close.
//
// Threads: as IDatagramSocket (Wake from any thread). The settings, the filter and the counters
// may also be used from another thread while the socket is in use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/net/environment/Impairment.h"
#include "engine/net/environment/NetEnvironment.h"

namespace qv {

class CImpairedDatagramSocket final : public IDatagramSocket {
 public:
  CImpairedDatagramSocket(std::unique_ptr<IDatagramSocket> inner, INetClock& clock, uint64_t seed,
                          const ImpairmentSettings& settings = {});
  ~CImpairedDatagramSocket() override;

  void SetImpairment(const ImpairmentSettings& settings);
  void SetCorruptionFilter(CorruptionFilter filter);
  NetLinkCounters GetCounters() const;
  // Sends the held copies that are due now.
  void FlushDue();

  bool OpenAndBind(const Ipv4Endpoint& local) override;
  // The datagram's size whatever the model did with it; -1 when the inner socket is closed or
  // refused a copy that was due at once.
  int SendTo(const void* data, size_t size, const Ipv4Endpoint& to) override;
  DatagramReceive ReceiveFrom(void* buffer, size_t capacity, size_t* received, Ipv4Endpoint* from) override;
  DatagramWait Wait(uint32_t timeoutMs) override;
  void Wake() override;
  bool GetLocalAddress(Ipv4Endpoint* local) const override;
  void Close() override;
  bool IsOpen() const override;
  int GetDescriptor() const override { return inner_->GetDescriptor(); }

 private:
  struct Held {
    Ipv4Endpoint to;
    std::vector<uint8_t> bytes;
  };
  uint64_t NowLocked();
  void FlushDueLocked();
  bool SendCopyLocked(const std::vector<uint8_t>& bytes, const Ipv4Endpoint& to);

  std::unique_ptr<IDatagramSocket> inner_;
  INetClock& clock_;
  mutable std::mutex mutex_;
  CImpairmentModel model_;
  ImpairmentSettings settings_;
  NetLinkCounters counters_;
  // (due time on an unwrapped clock, send order) -> copy
  std::map<std::pair<uint64_t, uint64_t>, Held> held_;
  uint64_t nextOrder_ = 0;
  uint32_t lastClock_ = 0;
  uint64_t now64_ = 0;
  std::vector<ImpairedCopy> scratch_;
};

}  // namespace qv
