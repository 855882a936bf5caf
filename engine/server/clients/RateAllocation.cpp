/*
 * Divides the server's total sending rate among the remote clients that have players. The setters
 * only mark the shares as outdated; ReallocateRates then computes them all in one go and passes
 * each to its connection.
 */
#include <algorithm>
#include <limits>
#include <numeric>

#include "engine/net/driver/NetDriver.h"
#include "engine/server/clients/ServerClients.h"

namespace qv {

std::vector<uint32_t> AllocateClientRates(const std::vector<RateRequest>& requests, uint32_t totalRate) {
  std::vector<uint32_t> rates(requests.size(), 0);
  std::vector<size_t> order(requests.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Small requests go first so that what they leave unused raises the later shares. With a total
  // of 256000 and one player each, requests of 40000, 100000 and 200000 get 40000, 100000 and
  // 116000.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return requests[a].requestedRate < requests[b].requestedRate; });

  // 64-bit throughout: budget × players can pass 2^31 for a large total rate.
  int64_t players = 0;
  for (const RateRequest& request : requests) {
    if (!request.local) players += request.playerCount;
  }
  int64_t budget = totalRate;
  for (size_t i : order) {
    const RateRequest& request = requests[i];
    if (request.local || request.playerCount == 0) continue;
    if (players <= 0 || budget <= 0) break;
    const int64_t n = request.playerCount;
    // Rounding down loses nothing overall: for the last record n equals players, so its share is
    // the whole remaining budget.
    const int64_t share = budget * n / players;
    // A requested rate of 0 means no cap, not no rate; such a record takes its full share.
    const int64_t given = (request.requestedRate != 0 && request.requestedRate < share)
                              ? int64_t{request.requestedRate}
                              : share;
    rates[i] = static_cast<uint32_t>(std::min<int64_t>(given, std::numeric_limits<uint32_t>::max()));
    players -= n;
    budget -= given;
  }
  return rates;
}

void CServerClients::SetTotalRate(uint32_t bitsPerSecond) {
  if (bitsPerSecond != totalRate_) reallocate_ = true;
  totalRate_ = bitsPerSecond;
}

void CServerClients::SetRequestedRate(CClientLink* client, uint32_t bitsPerSecond) {
  if (client == nullptr) return;
  if (client->requestedRate != bitsPerSecond) reallocate_ = true;
  client->requestedRate = bitsPerSecond;
}

void CServerClients::ReallocateRates() {
  if (!reallocate_) return;
  std::vector<RateRequest> requests;
  requests.reserve(clients_.size());
  for (const auto& client : clients_) {
    requests.push_back({client->requestedRate, client->playerCount, client->local});
  }
  const std::vector<uint32_t> rates = AllocateClientRates(requests, totalRate_);
  // rates[i] belongs to clients_[i] because the requests were built in list order. Clients skipped
  // here keep the maximum rate they had.
  for (size_t i = 0; i < clients_.size(); ++i) {
    CClientLink& client = *clients_[i];
    if (client.local || client.playerCount == 0 || client.connection == nullptr) continue;
    client.connection->SetMaxRate(rates[i]);
  }
  reallocate_ = false;
}

}  // namespace qv
