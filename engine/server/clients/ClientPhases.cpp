#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/message/Message.h"
#include "engine/server/clients/ServerClients.h"

namespace qv {

std::vector<CClientLink*> CServerClients::Snapshot() const {
  std::vector<CClientLink*> records;
  records.reserve(clients_.size());
  for (const auto& client : clients_) records.push_back(client.get());
  return records;
}

bool CServerClients::ForEachPlayerOf(CClientLink& client, void (IServerForClients::*callback)(PlayerEntry&)) {
  // A snapshot: the shell may add or remove players, or disconnect the client, from inside the
  // callback. A player removed meanwhile is skipped, and once the record is gone nothing more of
  // it is touched.
  std::vector<PlayerEntry*> players;
  for (const auto& player : players_) {
    if (player->client == &client) players.push_back(player.get());
  }
  for (PlayerEntry* player : players) {
    if (!IsClient(&client)) return false;
    if (!IsPlayer(player) || player->client != &client) continue;
    (server_.*callback)(*player);
  }
  return IsClient(&client);
}

bool CServerClients::TryEnterWorld(CClientLink& client) {
  if (client.worldInfoState != kWorldInfoReady && !client.local) return true;
  if (!ForEachPlayerOf(client, &IServerForClients::OnClientEnterWorld)) return false;
  client.phase = kPhaseInWorld;
  return true;
}

bool CServerClients::SetClientPhase(CClientLink* client, uint8_t phase) {
  if (client == nullptr) return false;
  if (client->phase == phase) return true;

  if (phase == kPhaseInWorld) {
    if (server_.IsPaused()) return false;
    if (client->worldInfoState == kWorldInfoNotSent) {
      CMessageWriter message;
      WriteWorldInfo(message, server_.GetGameTimeSeconds(), server_.GetWorldName());
      Send(*client, message, true);
      client->worldInfoState = kWorldInfoSent;
    }
    client->phase = kPhaseWaiting;
    TryEnterWorld(*client);
    return true;
  }

  if (client->phase != kPhaseInWorld) {
    // Not in the world yet: an exit waits until the client has entered.
    if (phase == kPhaseOutside) {
      client->pendingExit = true;
    } else {
      client->phase = phase;
    }
    return true;
  }

  if (!ForEachPlayerOf(*client, &IServerForClients::OnClientExitWorld)) return true;
  CMessageWriter signal;
  WriteServerSignal(signal);
  Send(*client, signal, true);
  if (client->replicationRow >= 0) server_.ReplResendAllToClient(client->replicationRow);
  client->worldInfoState = kWorldInfoNotSent;
  client->phase = phase;
  return true;
}

void CServerClients::StepClientPhases() {
  // A snapshot: a shell callback may add a client or disconnect any of them.
  for (CClientLink* client : Snapshot()) {
    if (!IsClient(client)) continue;
    if (client->phase == kPhaseAdmitted) {
      SetClientPhase(client, kPhaseInWorld);
    } else if (client->phase == kPhaseWaiting) {
      TryEnterWorld(*client);
    }
    if (IsClient(client) && client->pendingExit && client->phase == kPhaseInWorld) {
      client->pendingExit = false;
      SetClientPhase(client, kPhaseOutside);
    }
  }
}

int32_t CServerClients::AdmitClient(CClientLink* client) {
  if (client == nullptr) return 60;
  if (client->phase != kPhaseOutside) return 1;
  client->phase = kPhaseAdmitted;
  return 0;
}

void CServerClients::SetClientReady(CClientLink* client) {
  if (client != nullptr) client->worldInfoState = kWorldInfoReady;
}

void CServerClients::ResetAllPhases() {
  for (CClientLink* client : Snapshot()) {
    if (IsClient(client)) SetClientPhase(client, kPhaseOutside);
  }
}

}  // namespace qv
