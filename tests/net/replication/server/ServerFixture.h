// A server replication over real engine objects and one world, a fake clock, scriptable hooks and
// a batch reader built on the record decoders (what a client would read).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/net/message/Message.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/net/replication/server/ReplicationServer.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"

namespace qv::test {

// An inline variable, so all test files in one binary share this clock. SetUp puts it back to
// 1000; a test without the fixture sees whatever time the one before it left.
inline uint32_t gFakeNow = 1000;
inline uint32_t FakeClock() { return gFakeNow; }

struct TestHooks : IReplServerHooks {
  std::set<const CEngineObject*> waiters;  // wait until `waitFor` is on the client
  const CEngineObject* waitFor = nullptr;
  std::map<uint32_t, std::string> bundleNames;
  bool ShouldWaitForCreation(CEngineObject* object, uint32_t, const IReplObjectPresence& presence) override {
    // Objects outside `waiters` never wait. The others wait on each pass until `waitFor` is on
    // that client, so a test sets both fields together.
    return waiters.count(object) != 0 && !presence.IsOnClient(waitFor);
  }
  bool GetBundleName(uint32_t key, char* buffer, uint32_t size) override {
    auto it = bundleNames.find(key);
    // The size must also hold the terminator: a name of 3 characters needs 4 bytes. An unknown key
    // or a short buffer returns false and leaves the buffer untouched.
    if (it == bundleNames.end() || it->second.size() + 1 > size) return false;
    std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return true;
  }
  const char* GetModelFile(CEngineObject*) override { return "models\\box.mdl"; }
  uint16_t GetClassFlags(CEngineObject* object) override { return ReplicationNodeClassFlags(object); }
  bool GetClassData(CEngineObject* object, CMessageReader& data) override {
    return ReplicationNodeClassData(object, data);
  }
};

// What one batch held, decoded as a client would.
struct DecodedBatch {
  // True only if each section decoded and no bits were left over. After a failure the lists still
  // hold what was read before it, so check this first.
  bool ok = false;
  std::vector<uint32_t> removals, worldRemovals, bundleRemovals, worldUpdates;
  std::vector<std::string> bundleAdditions;
  std::vector<WorldAdditionRecord> worldAdditions;
  // Runs parallel to creationRecords and initialRecords: entry i of all three is the same object,
  // added only once its whole record has decoded.
  std::vector<uint32_t> creations;  // handles in order
  std::vector<ObjectCreationRecord> creationRecords;
  std::vector<ReplObjectUpdate> initialRecords;
  std::vector<uint32_t> updates;  // handles in order
  std::vector<ReplObjectUpdate> updateRecords;
  uint32_t bits = 0;
};

// Client-side knowledge the update records depend on.
struct MirrorState {
  // Also the set of handles the client knows: an update for a handle missing here fails the batch.
  std::map<uint32_t, uint8_t> kinds;
  std::map<uint32_t, uint32_t> engineFlags;
};

// The sections are read in the fixed order of the && chain, and the first failure stops the rest.
// The mirror carries over from batch to batch, so the batches of one client must be decoded in the
// order they were written, with none left out.
inline DecodedBatch DecodeBatch(CMessageWriter& writer, MirrorState& mirror, bool remote) {
  DecodedBatch out;
  out.bits = writer.GetBitCount();
  CMessageReader r(writer);
  bool more = false;
  // A marker comes before each record and one more, with `more` false, ends the section, so even
  // an empty section takes up a marker.
  auto section = [&](auto&& body) {
    for (;;) {
      if (!ReadRecordMarker(r, more)) return false;
      if (!more) return true;
      if (!body()) return false;
    }
  };
  auto simple = [&](std::vector<uint32_t>& list, bool (*decode)(CMessageReader&, uint32_t&)) {
    return section([&] {
      uint32_t v = 0;
      if (!decode(r, v)) return false;
      list.push_back(v);
      return true;
    });
  };
  auto updateContext = [&](uint32_t h) {
    ObjectUpdateDecodeContext c;
    // operator[] adds a missing handle with kind 0, so callers must set or check the kind before
    // they ask for a context.
    c.objectKind = mirror.kinds[h];
    c.engineFlags = mirror.engineFlags[h];
    c.remote = remote;
    return c;
  };
  auto track = [&](uint32_t h, const ReplObjectUpdate& u) {
    if ((u.flags & kReplFlagWords) != 0) mirror.engineFlags[h] = u.engineFlags;
  };
  out.ok = simple(out.removals, DecodeObjectRemoval) && simple(out.worldRemovals, DecodeWorldRemoval) &&
           simple(out.bundleRemovals, DecodeBundleRemoval) && section([&] {
             BundleAdditionRecord b;
             if (!DecodeBundleAddition(r, b)) return false;
             out.bundleAdditions.push_back(b.name);
             return true;
           }) &&
           section([&] {
             WorldAdditionRecord w;
             if (!DecodeWorldAddition(r, w)) return false;
             out.worldAdditions.push_back(w);
             return true;
           }) &&
           simple(out.worldUpdates, DecodeWorldUpdate) && section([&] {
             CreationHead head;
             if (!DecodeCreationHead(r, head) || head.kind != kReplHandleKindObject) return false;
             ObjectCreationRecord c;
             if (!DecodeObjectCreation(r, c) || c.hasGameData) return false;
             mirror.kinds[head.handle] = c.objectKind;
             // A reused handle may still have the flags of its former object; a new object starts
             // from 0 until its initial record brings flag words.
             mirror.engineFlags[head.handle] = 0;
             ReplObjectUpdate u;
             if (!DecodeObjectUpdate(r, updateContext(head.handle), u) || u.hasGameData) return false;
             track(head.handle, u);
             out.creations.push_back(head.handle);
             out.creationRecords.push_back(c);
             out.initialRecords.push_back(u);
             return true;
           }) &&
           section([&] {
             uint32_t h = 0;
             // The lookup must come before updateContext, which would itself add the handle and
             // hide the error.
             if (!DecodeUpdateHead(r, h) || mirror.kinds.count(h) == 0) return false;
             ReplObjectUpdate u;
             if (!DecodeObjectUpdate(r, updateContext(h), u) || u.hasGameData) return false;
             track(h, u);
             out.updates.push_back(h);
             out.updateRecords.push_back(u);
             return true;
           });
  for (uint32_t h : out.removals) mirror.kinds.erase(h);
  out.ok = out.ok && r.GetBitsLeft() == 0;
  return out;
}

class ReplServerFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kWorldId = 0x5151;

  void SetUp() override {
    gFakeNow = 1000;
    world_ = std::make_unique<CWorld>(kWorldId, nullptr, 0);
    world_->AttachReplication(&server_);
  }
  void TearDown() override {
    // The nodes are freed while their objects still exist; objects_ itself is destroyed after
    // TearDown.
    for (auto& o : objects_) FreeReplicationNode(GetReplicationNode(o.get()));
  }

  // A null world means the fixture's own. The handle is allocated last, when the object has its
  // world, id and node. The object lives behind a unique_ptr, so the returned pointer stays valid
  // as objects_ grows.
  CEngineObject* MakeObject(uint8_t kind = kObjectKindPlain, CWorld* world = nullptr) {
    objects_.push_back(std::make_unique<CEngineObject>(kind));
    CEngineObject* object = objects_.back().get();
    object->SetWorld(world != nullptr ? world : world_.get());
    object->objectId = static_cast<uint16_t>(objects_.size() - 1);
    object->replicationNode = AllocReplicationNode();
    object->stateHandle = static_cast<int32_t>(server_.AllocHandle(kReplHandleObject, object));
    return object;
  }
  static uint32_t HandleOf(const CEngineObject* object) { return static_cast<uint32_t>(object->stateHandle); }

  // Each call is a real pass that moves the server's state for this row on, so calling it twice
  // gives two different batches, not the same one again. A direct WriteClientUpdate would leave
  // the row's mirror behind.
  DecodedBatch Batch(uint32_t row, uint32_t budget = 0xFFFFFFFFu) {
    CMessageWriter writer;
    server_.WriteClientUpdate(row, writer, budget);
    return DecodeBatch(writer, mirrors_[row], remote_[row]);
  }
  uint32_t AddClient(bool local) {
    const int32_t row = server_.AddClient(local);
    EXPECT_GE(row, 0);
    remote_[static_cast<uint32_t>(row)] = !local;
    // Rows are reused after RemoveClient, and a new client must not inherit what the former one
    // knew.
    mirrors_[static_cast<uint32_t>(row)] = MirrorState{};
    return static_cast<uint32_t>(row);
  }

  // Members are destroyed in reverse order: the objects go before their world, the world before
  // the server it is attached to, and the hooks outlive the server that holds a pointer to them.
  TestHooks hooks_;
  CObjectReplServer server_{&hooks_, &FakeClock};
  std::unique_ptr<CWorld> world_;
  std::vector<std::unique_ptr<CEngineObject>> objects_;
  std::map<uint32_t, MirrorState> mirrors_;
  std::map<uint32_t, bool> remote_;
};

}  // namespace qv::test
