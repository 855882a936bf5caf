#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/message/Message.h"
#include "engine/server/clients/ServerClients.h"

namespace qv {

void CServerClients::ForEachPlayerOf(CClientLink& client, void (IServerForClients::*callback)(PlayerEntry&)) {
  // A snapshot: the shell may add or remove players from inside the callback.
  std::vector<PlayerEntry*> players;
  for (const auto& player : players_) {
    if (player->client == &client) players.push_back(player.get());
  }
  for (PlayerEntry* player : players) (server_.*callback)(*player);
}

void CServerClients::TryEnterWorld(CClientLink& client) {
  if (client.worldInfoState != kWorldInfoReady && !client.local) return;
  ForEachPlayerOf(client, &IServerForClients::OnClientEnterWorld);
  client.phase = kPhaseInWorld;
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

  ForEachPlayerOf(*client, &IServerForClients::OnClientExitWorld);
  CMessageWriter signal;
  WriteServerSignal(signal);
  Send(*client, signal, true);
  if (client->replicationRow >= 0) server_.ReplResendAllToClient(client->replicationRow);
  client->worldInfoState = kWorldInfoNotSent;
  client->phase = phase;
  return true;
}

void CServerClients::StepClientPhases() {
  // By index: a shell callback may add a client.
  for (size_t i = 0; i < clients_.size(); ++i) {
    CClientLink* client = clients_[i].get();
    if (client->phase == kPhaseAdmitted) {
      SetClientPhase(client, kPhaseInWorld);
    } else if (client->phase == kPhaseWaiting) {
      TryEnterWorld(*client);
    }
    if (client->pendingExit && client->phase == kPhaseInWorld) {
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
  for (size_t i = 0; i < clients_.size(); ++i) SetClientPhase(clients_[i].get(), kPhaseOutside);
}

}  // namespace qv
