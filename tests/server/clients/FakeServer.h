// A fake engine server for the client records: records what is sent and called, and keeps a
// 16-row replication and per-object pending bits of its own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/driver/NetDriver.h"
#include "engine/net/message/Message.h"
#include "engine/server/clients/ServerClients.h"
#include "engine/world/object/EngineObject.h"

namespace qv::test {

// Stands in for a network connection in tests: each override answers from a public field or
// records its argument there, so a test sets the fields before the call and reads them after it.
// The base class gets a null pointer, and whether the connection counts as local is fixed by the
// constructor's argument.
class FakeConnection final : public CNetDriverConnection {
 public:
  explicit FakeConnection(bool local = false) : CNetDriverConnection(nullptr) { SetLocal(local); }

  bool IsTimedOut() override { return timedOut; }
  // budgetPerPass: what one pass gets (the pass asks for three intervals and divides by 3).
  uint32_t GetSendBudget(float seconds) override {
    // Starts at -1, which no real interval gives, so a test can tell a pass that asked for a
    // budget from one that never did.
    lastBudgetSeconds = seconds;
    // With the default, 100000 * 3 = 300000 goes out and the division by 3 gives back exactly
    // 100000. Values above 1431655765 would wrap the 32-bit product.
    return budgetPerPass * 3;
  }
  bool SetMaxRate(uint32_t bitsPerSecond) override {
    maxRate = bitsPerSecond;
    // The count tells a rate that was never set from one that was set again to the same value.
    ++maxRateCalls;
    return true;
  }
  float GetLossRatio() override { return lossRatio; }
  float GetUnreliableDropRatio() override { return dropRatio; }

  bool timedOut = false;
  uint32_t budgetPerPass = 100000;
  float lastBudgetSeconds = -1.0f;
  uint32_t maxRate = 0;
  int maxRateCalls = 0;
  float lossRatio = 0.0f;
  float dropRatio = 0.0f;
};

struct SentMessage {
  CNetDriverConnection* connection;
  CMessageReader message;
  bool guaranteed;
  // Reads the first four bits, where the message id is. It reads from a copy, so the stored
  // message keeps its read position and can still be parsed from the start, however often the id
  // is asked for.
  uint32_t Id() const {
    CMessageReader copy(message);
    return copy.ReadBits(4);
  }
};

class FakeServer : public IServerForClients {
 public:
  uint32_t GetNowMs() override { return nowMs; }
  double GetGameTimeSeconds() override { return gameSeconds; }
  // Derived from the game clock, not from nowMs: 12.5 s gives 12500 while GetNowMs gives 10000, so
  // mixing up the two clocks shows in a test.
  uint32_t GetGameTimeMs() override { return static_cast<uint32_t>(gameSeconds * 1000.0); }
  bool IsPaused() override { return paused; }
  const char* GetWorldName() override { return worldName.c_str(); }
  uint32_t GetClientCapacity() override { return capacity; }

  bool SendToClient(CNetDriverConnection* connection, const CMessageReader& message,
                    bool guaranteed) override {
    // Keeps its own copy of the reader along with the connection and delivery flag, in sending
    // order. The answer is true in each case, so this fake cannot act out a failed send.
    sent.push_back({connection, message, guaranteed});
    return true;
  }

  void OnClientAdded(CClientLink& client) override { added.push_back(&client); }
  void OnClientRemoved(CClientLink& client) override { removed.push_back(&client); }
  void OnClientEnterWorld(PlayerEntry& player) override { entered.push_back(player.id); }
  void OnClientExitWorld(PlayerEntry& player) override { exited.push_back(player.id); }

  // Hands out the lowest free row: with rows 0, 1 and 3 taken (mask 0b1011) the next client gets
  // row 2. A full table gives -1 and leaves the mask alone.
  int32_t ReplAddClient(CClientLink&) override {
    for (int32_t row = 0; row < kMaxClientRows; ++row) {
      if ((rowMask & (1u << row)) == 0) {
        rowMask |= 1u << row;
        return row;
      }
    }
    return -1;
  }
  // Needs a row that ReplAddClient returned; shifting by the -1 of a full table would be
  // undefined.
  void ReplRemoveClient(int32_t row) override { rowMask &= ~(1u << row); }
  void ReplResendAllToClient(int32_t row) override { resent.push_back(row); }
  bool ReplClientNeedsUpdate(int32_t) override { return replicationNews; }
  bool ReplWriteClientUpdate(int32_t, CMessageWriter& writer, uint32_t budgetBits) override {
    // The budget is recorded and one bit is written even when replicationWrites is false, so the
    // caller has to cope with a writer that moved although nothing was reported as written.
    replicationBudgets.push_back(budgetBits);
    writer.WriteBits(0, 1);  // an empty section
    return replicationWrites;
  }
  void MaskObjectClientBits() override { ++maskCalls; }

  void CollectUpdateObjects(std::vector<CEngineObject*>& out) override {
    for (CEngineObject* object : updateList) out.push_back(object);
  }
  // An object that was never registered reads as 0, because the map's operator[] adds a zero entry
  // for it.
  uint32_t GetReplicationFlags(CEngineObject& object) override { return replicationFlags[&object]; }
  CEngineObject* FindObjectById(uint16_t objectId) override {
    for (CEngineObject* object : allObjects) {
      if (object->objectId == objectId) return object;
    }
    return nullptr;
  }
  uint32_t GetClientPendingFlags(CClientLink& client, CEngineObject& object) override {
    // Keyed by row and object together, so one client's bits never show in another row. A pair
    // that was never set reads as 0.
    return pending[{client.replicationRow, &object}];
  }
  void SetClientPendingFlags(CClientLink& client, CEngineObject& object, uint32_t flags) override {
    pending[{client.replicationRow, &object}] = flags;
  }
  void GetObjectTrackers(CEngineObject&, std::vector<TrackerState>&) override {}

  // A live object on the update list with the object id `index` (what the server's index pool
  // gives), replicated with `flags`.
  CEngineObject* AddObject(uint16_t index, uint32_t flags, const Vec3& halfExtents = {1.0f, 1.0f, 1.0f}) {
    auto object = std::make_unique<CEngineObject>();
    object->SetState(kObjectStateLive);
    object->objectId = index;
    object->SetExtents(halfExtents);
    replicationFlags[object.get()] = flags;
    // Only flags that overlap kUpdateListReplicationFlags put the object on the update list;
    // without them it can still be found by id but is not collected for updates.
    if ((flags & kUpdateListReplicationFlags) != 0) updateList.push_back(object.get());
    allObjects.push_back(object.get());
    objects.push_back(std::move(object));
    // The unique_ptr was moved from just above, so the result comes from allObjects. The pointer
    // stays valid as objects grows, since growing moves the owners and not the objects.
    return allObjects.back();
  }

  std::vector<SentMessage> SentWithId(uint32_t id) const {
    std::vector<SentMessage> out;
    for (const SentMessage& message : sent) {
      if (message.Id() == id) out.push_back(message);
    }
    return out;
  }

  uint32_t nowMs = 10000;
  double gameSeconds = 12.5;
  bool paused = false;
  std::string worldName = "maps\\arena.bndl";
  uint32_t capacity = 200;
  bool replicationNews = false;
  bool replicationWrites = false;
  uint32_t rowMask = 0;
  int maskCalls = 0;

  std::vector<SentMessage> sent;
  std::vector<CClientLink*> added, removed;
  // Ids rather than pointers, so they can still be read after the player entries are gone.
  std::vector<uint8_t> entered, exited;
  std::vector<int32_t> resent;
  std::vector<uint32_t> replicationBudgets;
  std::vector<CEngineObject*> updateList, allObjects;
  std::map<CEngineObject*, uint32_t> replicationFlags;
  std::map<std::pair<int32_t, CEngineObject*>, uint32_t> pending;
  // Owns what updateList, allObjects and the map keys point to; removing an entry here means
  // removing it from those as well.
  std::vector<std::unique_ptr<CEngineObject>> objects;
};

}  // namespace qv::test
