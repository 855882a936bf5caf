#include <algorithm>

#include "engine/net/driver/NetDriver.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/message/Message.h"
#include "engine/server/clients/ServerClients.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"

namespace qv {

namespace {

// The pending bits the movement writer acts on.
constexpr uint32_t kMovementPendingBits = kPendingFieldBits | kPendingPositionSentOnce;

// A client's entries are indexed by the server's object index (the object id the engine gives
// every server object); the movement records carry the same id, by which the client finds its
// mirror.
ClientObjectEntry* EntryOf(CClientLink& client, const CEngineObject& object) {
  const uint16_t index = object.objectId;
  return index < client.entries.size() ? &client.entries[index] : nullptr;
}

}  // namespace

void CServerClients::SendAllClientUpdates() {
  for (size_t i = 0; i < clients_.size(); ++i) SendClientUpdates(*clients_[i]);
}

void CServerClients::SendClientUpdates(CClientLink& client) {
  CNetDriverConnection* connection = client.connection;
  if (connection == nullptr || connection->IsTimedOut() || client.worldInfoState == kWorldInfoNotSent) return;

  const uint32_t gameMs = server_.GetGameTimeMs();
  CMessageWriter replication;
  CMessageWriter updates;
  WriteServerTimeHeader(replication, kServerMsgReplication, gameMs);
  WriteServerTimeHeader(updates, kServerMsgObjectUpdates, gameMs);

  const uint32_t now = server_.GetNowMs();
  const float seconds = static_cast<float>(now - client.lastPassStamp) / 1000.0f;
  // Three intervals smooth the budget over frames of uneven length.
  const uint32_t budget = connection->GetSendBudget(3.0f * seconds) / 3;
  client.lastPassStamp = now;
  if (budget == 0) return;

  bool replicationWritten = false;
  if (client.replicationRow >= 0 && server_.ReplClientNeedsUpdate(client.replicationRow)) {
    replicationWritten = server_.ReplWriteClientUpdate(client.replicationRow, replication, budget / 2);
  }
  const bool updatesWritten = WriteObjectUpdates(client, updates, budget, now);
  const bool sendUpdates = updatesWritten || now - client.lastUpdateMessageStamp > kObjectUpdateKeepAliveMs;
  if (sendUpdates) client.lastUpdateMessageStamp = now;

  if (replicationWritten) Send(client, replication, true);
  if (sendUpdates) Send(client, updates, false);
}

int CServerClients::WriteObjectUpdate(CClientLink& client, CEngineObject& object, bool force,
                                      CMessageWriter& writer) {
  trackers_.clear();
  if (object.GetKind() == kObjectKindModelInstance) server_.GetObjectTrackers(object, trackers_);
  const ObjectUpdateSource source =
      MakeObjectUpdateSource(object, object.objectId, server_.GetReplicationFlags(object), trackers_);
  uint32_t pending = server_.GetClientPendingFlags(client, object);
  const RotationEncoding encoding = client.local ? RotationEncoding::Full : RotationEncoding::Compressed;
  const int result = qv::WriteObjectUpdate(source, pending, force, encoding, writer);
  if (result != kObjectUpdateNothing) server_.SetClientPendingFlags(client, object, pending);
  return result;
}

bool CServerClients::WriteObjectUpdates(CClientLink& client, CMessageWriter& writer, uint32_t budgetBits,
                                        uint32_t nowMs) {
  updateList_.clear();
  server_.CollectUpdateObjects(updateList_);

  playerPositions_.clear();
  for (const auto& player : players_) playerPositions_.push_back(player->position);

  const bool lossy = client.connection != nullptr && client.connection->GetLossRatio() != 0.0f &&
                     client.connection->GetUnreliableDropRatio() != 0.0f;
  std::vector<UpdateCandidate> candidates = candidates_.Release();
  candidates.reserve(updateList_.size());
  for (CEngineObject* object : updateList_) {
    if (object == nullptr || (object->GetState() & kCandidateObjectStates) == 0) continue;
    const ClientObjectEntry* entry = EntryOf(client, *object);
    if (entry == nullptr) continue;
    const uint32_t sinceSent = nowMs - entry->lastSent;
    if (sinceSent < kClientReofferMs) continue;
    // An unforced object without pending bits (and without children that may have some) writes
    // nothing wherever it is ranked: leaving it out keeps the sort to the objects that changed.
    const bool force = lossy || nowMs - entry->lastComplete > kForcedCompleteUpdateMs;
    if (!force && object->attachments == nullptr &&
        (server_.GetClientPendingFlags(client, *object) & kMovementPendingBits) == 0) {
      continue;
    }
    const float distance = NearestPlayerDistance(object->GetPosition(), playerPositions_);
    candidates.push_back(
        {UpdateCandidatePriority(object->velocity, object->GetHalfExtents(), sinceSent, distance),
         object->objectId, object});
  }
  candidates_.Assign(std::move(candidates));

  bool written = false;
  std::vector<CEngineObject*> group;
  std::vector<uint32_t> savedPending;
  UpdateCandidate candidate;
  while (candidates_.Pop(&candidate)) {
    CEngineObject& object = *candidate.object;
    // A child written behind its parent earlier in this pass is no longer due.
    if (nowMs - EntryOf(client, object)->lastSent < kClientReofferMs) continue;
    const bool force = lossy || nowMs - EntryOf(client, object)->lastComplete > kForcedCompleteUpdateMs;

    // The object and its replicated children, right behind it.
    group.assign(1, &object);
    for (const ObjectAttachment* attachment = object.attachments; attachment != nullptr;
         attachment = attachment->next) {
      CEngineObject* child = server_.FindObjectById(attachment->childId);
      if (child != nullptr && child != &object &&
          (server_.GetReplicationFlags(*child) & kUpdateListReplicationFlags) != 0) {
        group.push_back(child);
      }
    }
    savedPending.clear();
    for (CEngineObject* member : group)
      savedPending.push_back(server_.GetClientPendingFlags(client, *member));

    // Written apart first, so a group that would reach the budget leaves the message untouched.
    CMessageWriter records;
    int best = kObjectUpdateNothing;
    for (CEngineObject* member : group)
      best = std::max(best, WriteObjectUpdate(client, *member, force, records));

    if (writer.GetBitCount() + records.GetBitCount() >= budgetBits) {
      // Neither sent nor marked: its pending bits wait for the next pass.
      for (size_t i = 0; i < group.size(); ++i)
        server_.SetClientPendingFlags(client, *group[i], savedPending[i]);
      break;
    }
    if (best == kObjectUpdateNothing) continue;
    CMessageReader recordBits(records);
    writer.WriteMessage(recordBits);
    written = true;
    for (CEngineObject* member : group) {
      ClientObjectEntry* entry = EntryOf(client, *member);
      if (entry == nullptr) continue;
      entry->lastSent = nowMs;
      if (best == kObjectUpdateComplete) entry->lastComplete = nowMs;
    }
  }
  return written;
}

}  // namespace qv
