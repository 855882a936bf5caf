/*
 * Sends datagrams through an inner socket after an impairment model has decided their fate. SendTo
 * passes copies without delay on at once and puts the others in a map ordered by due time. No
 * thread drains that map: SendTo, ReceiveFrom, Wait and FlushDue send what is due. The methods
 * ending in Locked expect the caller to hold the mutex, which guards the map, the clock state, the
 * model and the counters.
 */
#include "engine/net/environment/ImpairedDatagramSocket.h"

#include <algorithm>
#include <utility>

namespace qv {

CImpairedDatagramSocket::CImpairedDatagramSocket(std::unique_ptr<IDatagramSocket> inner, INetClock& clock,
                                                 uint64_t seed, const ImpairmentSettings& settings)
    : inner_(std::move(inner)), clock_(clock), model_(seed), settings_(settings) {
  lastClock_ = clock_.NowMs();
}

CImpairedDatagramSocket::~CImpairedDatagramSocket() { Close(); }

void CImpairedDatagramSocket::SetImpairment(const ImpairmentSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
}

void CImpairedDatagramSocket::SetCorruptionFilter(CorruptionFilter filter) {
  std::lock_guard<std::mutex> lock(mutex_);
  model_.SetCorruptionFilter(std::move(filter));
}

NetLinkCounters CImpairedDatagramSocket::GetCounters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

// Extends the wrapping 32-bit clock to 64 bits by adding the signed step since the last call. From
// 0xfffffff0 to 0x10 the step is 32, so time moves on across the wrap; a step back adds nothing.
// Calls must be less than 2^31 ms apart.
uint64_t CImpairedDatagramSocket::NowLocked() {
  const uint32_t current = clock_.NowMs();
  const int32_t step = static_cast<int32_t>(current - lastClock_);
  if (step > 0) now64_ += static_cast<uint64_t>(step);
  lastClock_ = current;
  return now64_;
}

bool CImpairedDatagramSocket::SendCopyLocked(const std::vector<uint8_t>& bytes, const Ipv4Endpoint& to) {
  const bool ok = inner_->SendTo(bytes.data(), bytes.size(), to) >= 0;
  ++(ok ? counters_.delivered : counters_.lost);
  return ok;
}

void CImpairedDatagramSocket::FlushDueLocked() {
  const uint64_t now = NowLocked();
  // The map is sorted by due time, then send order, so the first entry not yet due ends the loop,
  // and copies due in the same millisecond leave in the order they were queued.
  while (!held_.empty() && held_.begin()->first.first <= now) {
    auto it = held_.begin();
    counters_.RemoveQueued(it->second.bytes.size());
    SendCopyLocked(it->second.bytes, it->second.to);
    held_.erase(it);
  }
}

void CImpairedDatagramSocket::FlushDue() {
  std::lock_guard<std::mutex> lock(mutex_);
  FlushDueLocked();
}

bool CImpairedDatagramSocket::OpenAndBind(const Ipv4Endpoint& local) { return inner_->OpenAndBind(local); }

int CImpairedDatagramSocket::SendTo(const void* data, size_t size, const Ipv4Endpoint& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inner_->IsOpen() || size > kMaxDatagramSize || (size && !data)) return -1;
  // Held copies that are already due leave first, so a new copy without delay doesn't overtake
  // them.
  FlushDueLocked();
  const uint64_t now = NowLocked();
  model_.Decide(settings_, static_cast<const uint8_t*>(data), size, &scratch_, &counters_, nullptr);
  bool ok = true;
  for (ImpairedCopy& copy : scratch_) {
    if (copy.delayMs == 0) {
      ok = SendCopyLocked(copy.bytes, to) && ok;
      continue;
    }
    counters_.AddQueued(copy.bytes.size());
    held_.emplace(std::make_pair(now + copy.delayMs, nextOrder_++), Held{to, std::move(copy.bytes)});
  }
  return ok ? static_cast<int>(size) : -1;
}

DatagramReceive CImpairedDatagramSocket::ReceiveFrom(void* buffer, size_t capacity, size_t* received,
                                                     Ipv4Endpoint* from) {
  FlushDue();
  return inner_->ReceiveFrom(buffer, capacity, received, from);
}

DatagramWait CImpairedDatagramSocket::Wait(uint32_t timeoutMs) {
  uint64_t deadline;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    deadline = NowLocked() + timeoutMs;
  }
  for (;;) {
    uint64_t slice;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      FlushDueLocked();
      const uint64_t now = now64_;
      slice = deadline > now ? deadline - now : 0;
      // The flush removed what was due by now, so the first key is later and the difference can't
      // underflow. With 50 ms left and a copy due in 20, the slice is 20.
      if (!held_.empty()) slice = std::min(slice, held_.begin()->first.first - now);
    }
    // The mutex is free during this wait, so another thread can still call SendTo.
    const DatagramWait result = inner_->Wait(static_cast<uint32_t>(slice));
    if (result != DatagramWait::kTimeout) return result;
    std::lock_guard<std::mutex> lock(mutex_);
    if (NowLocked() >= deadline) {
      FlushDueLocked();
      return DatagramWait::kTimeout;
    }
  }
}

void CImpairedDatagramSocket::Wake() { inner_->Wake(); }

bool CImpairedDatagramSocket::GetLocalAddress(Ipv4Endpoint* local) const {
  return inner_->GetLocalAddress(local);
}

void CImpairedDatagramSocket::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : held_) {
    counters_.RemoveQueued(entry.second.bytes.size());
    ++counters_.discarded;
  }
  held_.clear();
  inner_->Close();
}

bool CImpairedDatagramSocket::IsOpen() const { return inner_->IsOpen(); }

}  // namespace qv
