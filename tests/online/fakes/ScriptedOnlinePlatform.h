// ScriptedOnlinePlatform: an online platform for tests of the services and the provider. It is the
// absent platform with a scripted user, friends, utilities, apps and networking interface: a test
// sets what they answer, queues callbacks and call results that RunCallbacks delivers on the
// calling thread, and reads what was asked of it (overlay calls, ticket requests, accepted
// sessions, live registrations).
//
// - Init succeeds unless `initFails`; Shutdown ends the client (the interfaces answer null again).
// - Each interface can be taken away (`hasUser`, `hasFriends`, ...).
// - RunCallbacks delivers what was queued before it started, in order; a call result's
//   registration ends before its handler runs; items for nobody are dropped.
//
// Threads: every call from any thread (one mutex; handlers run without it).
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/online/platform/AbsentPlatform.h"

namespace qv {

// The interface objects are members that hold a reference back to the platform, so they share its
// one mutex and its scripted fields. A changed field therefore shows at the next call, even
// through an interface pointer obtained earlier.
class ScriptedOnlinePlatform : public AbsentPlatform {
 public:
  // ---- What the test scripts (set before the code under test runs, or under Lock()) ----
  bool initFails = false;
  // Checked each time an accessor is called, together with the state of the client. Clearing one
  // makes the next accessor call answer null but does not disable a pointer that was already
  // handed out.
  bool hasUser = true, hasFriends = true, hasUtils = true, hasApps = true, hasNetworking = true;
  OnlineId userId{7, (1u << 24) | (1u << 20) | 1u};  // an individual account
  bool loggedOn = true;
  bool behindNat = false;
  PersonaState personaState = PersonaState::kOnline;
  std::string personaName = "Local";
  // Names by 64-bit id. This is independent of `friends`: a name here does not make the user a
  // friend, and a friend without an entry has no name.
  std::map<uint64_t, std::string> friendNames;
  std::vector<uint64_t> friends;
  uint32_t restrictions = 0;
  bool overlayEnabled = true;
  bool antiCheatBanned = false;
  // The parentheses matter: they make 200 equal bytes, where braces would make a list of two
  // elements.
  std::vector<uint8_t> ticket = std::vector<uint8_t>(200, 0xAB);

  // ---- What the code under test did ----
  int initCalls = 0, shutdownCalls = 0;
  // One line for each overlay request, in call order: "overlay <dialog>", "user <dialog> <low half
  // of the id>" or "store <app> <flag>".
  std::vector<std::string> overlayCalls;
  std::vector<std::vector<uint8_t>> ticketRequests;  // the data of each request
  std::vector<OnlineId> acceptedSessions;

  // Hold this only around direct access to the fields. Nearly all methods here lock the same
  // non-recursive mutex, so calling one, such as LastTicketCall, while holding it would deadlock.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

  // Queues a notification for every callback of its id.
  template <typename Result>
  void QueueCallback(const Result& result) {
    // The result is copied as bytes, so the caller's object may go away at once. Who receives it
    // is decided when RunCallbacks reaches it, not here.
    std::lock_guard<std::mutex> lock(mutex_);
    Item item{true, static_cast<uint32_t>(Result::kId), 0, false, Bytes(result)};
    items_.push_back(std::move(item));
  }

  // Queues the result of call `handle`.
  template <typename Result>
  void QueueCallResult(PlatformCallHandle handle, const Result& result, bool ioFailure = false) {
    // May be queued before the result is registered, because the handle is looked up only on
    // delivery. For a ticket request, LastTicketCall gives the handle to use.
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(Item{false, static_cast<uint32_t>(Result::kId), handle, ioFailure, Bytes(result)});
  }

  // The last handle RequestEncryptedAppTicket answered (0: none yet).
  PlatformCallHandle LastTicketCall() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastTicketCall_;
  }

  // Callbacks and call results registered now.
  size_t RegisteredCallbacks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return callbacks_.size();
  }
  size_t RegisteredCallbacks(PlatformCallbackId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::count_if(callbacks_.begin(), callbacks_.end(),
                         [id](PlatformCallback* c) { return c->GetId() == id; });
  }
  size_t RegisteredCallResults() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_.size();
  }

  // ---- OnlinePlatform ----
  bool Init() override {
    // Failed attempts count too. The state follows initFails on every call, so a failing Init
    // after a good one also ends the client.
    std::lock_guard<std::mutex> lock(mutex_);
    ++initCalls;
    present_ = !initFails;
    return present_;
  }
  // Ends only the client state. Registrations, queued items and loopback packets stay, so a test
  // can check what the code under test forgot to unregister.
  void Shutdown() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++shutdownCalls;
    present_ = false;
  }
  // True even before Init and after a failed one, which lets a test have a running service without
  // a client.
  bool IsRunning() override { return true; }
  bool IsClientPresent() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return present_;
  }
  // Stores the pointer without owning it or checking for duplicates: a callback registered twice
  // runs twice for each item. It must be unregistered before it is destroyed.
  void RegisterCallback(PlatformCallback* callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_.push_back(callback);
  }
  // Removes every entry of this callback; one that is not registered is ignored.
  void UnregisterCallback(PlatformCallback* callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_.erase(std::remove(callbacks_.begin(), callbacks_.end(), callback), callbacks_.end());
  }
  void RegisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.emplace(handle, result);
  }
  // The pointer is compared as well as the handle, so an object cannot end another one's
  // registration. After delivery the entry is already gone and this does nothing.
  void UnregisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = results_.find(handle);
    if (it != results_.end() && it->second == result) results_.erase(it);
  }

  void RunCallbacks() override {
    std::deque<Item> items;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Taking the whole queue means that items queued by a handler wait for the next
      // RunCallbacks. A handler that queues a new item each time therefore cannot keep this loop
      // running forever.
      items.swap(items_);
    }
    for (Item& item : items) {
      if (item.isCallback) {
        // The receivers are copied under the lock and run without it, so a handler may register or
        // unregister without a deadlock or a broken iteration. One registered by a handler is not
        // called for the current item.
        std::vector<PlatformCallback*> targets;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          for (PlatformCallback* c : callbacks_)
            if (static_cast<uint32_t>(c->GetId()) == item.id) targets.push_back(c);
        }
        for (PlatformCallback* c : targets)
          c->Run(item.bytes.data(), static_cast<uint32_t>(item.bytes.size()));
      } else {
        PlatformCallResult* target = nullptr;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          auto it = results_.find(item.handle);
          // The handle and the result id must both match. On a wrong id the item is dropped, but
          // the registration stays and can still receive a later result.
          if (it != results_.end() && static_cast<uint32_t>(it->second->GetId()) == item.id) {
            target = it->second;
            results_.erase(it);
          }
        }
        // A result that found no receiver is not put back, so registering for its handle
        // afterwards does not bring it.
        if (target != nullptr)
          target->Run(item.bytes.data(), static_cast<uint32_t>(item.bytes.size()), item.ioFailure,
                      item.handle);
      }
    }
  }

  PlatformUser* User() override { return Available(hasUser) ? &user_ : nullptr; }
  PlatformFriends* Friends() override { return Available(hasFriends) ? &friends_ : nullptr; }
  PlatformUtils* Utils() override { return Available(hasUtils) ? &utils_ : nullptr; }
  PlatformApps* Apps() override { return Available(hasApps) ? &apps_ : nullptr; }
  PlatformNetworking* Networking() override { return Available(hasNetworking) ? &networking_ : nullptr; }

 private:
  struct Item {
    bool isCallback;
    uint32_t id;
    PlatformCallHandle handle;
    bool ioFailure;
    std::vector<uint8_t> bytes;
  };

  // Copies the object's memory, padding included, so T must be a plain struct that can be read
  // back from its bytes, without strings or other owning members.
  template <typename T>
  static std::vector<uint8_t> Bytes(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof(T));
  }

  // Locks for itself, so the accessors above must not be called while Lock() is held.
  bool Available(bool has) {
    std::lock_guard<std::mutex> lock(mutex_);
    return present_ && has;
  }

  // Cuts the text to fit and always terminates it: "Local" with a capacity of 5 becomes "Loca".
  // The check for 0 has to come first, since capacity - 1 would wrap to a huge count.
  static void CopyText(const std::string& text, char* out, uint32_t capacity) {
    if (out == nullptr || capacity == 0) return;
    const size_t n = std::min<size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }

  class ScriptedUser final : public PlatformUser {
   public:
    explicit ScriptedUser(ScriptedOnlinePlatform& p) : p_(p) {}
    OnlineId GetUserId() override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      return p_.userId;
    }
    bool IsLoggedOn() override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      return p_.loggedOn;
    }
    bool IsBehindNat() override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      return p_.behindNat;
    }
    // Only hands out a handle; the first is 101. No result follows by itself: the test queues one
    // with QueueCallResult, and RunCallbacks delivers it.
    PlatformCallHandle RequestEncryptedAppTicket(const void* data, uint32_t size) override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      const auto* bytes = static_cast<const uint8_t*>(data);
      p_.ticketRequests.emplace_back(bytes, bytes + size);
      return p_.lastTicketCall_ = ++p_.nextHandle_;
    }
    bool GetEncryptedAppTicket(void* ticket, uint32_t capacity, uint32_t* size) override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      // A ticket that does not fit writes neither buffer nor size. The default 200 bytes fail with
      // a capacity of 128 and succeed with exactly 200.
      if (p_.ticket.size() > capacity) return false;
      std::memcpy(ticket, p_.ticket.data(), p_.ticket.size());
      *size = static_cast<uint32_t>(p_.ticket.size());
      return true;
    }
    uint32_t GetAuthSessionTicket(void*, uint32_t, uint32_t*) override { return 0; }
    void StartVoiceRecording() override {}
    void StopVoiceRecording() override {}
    PlatformVoiceResult GetAvailableVoice(uint32_t*) override { return PlatformVoiceResult::kNoData; }
    PlatformVoiceResult GetVoice(void*, uint32_t, uint32_t*) override { return PlatformVoiceResult::kNoData; }
    PlatformVoiceResult DecompressVoice(const void*, uint32_t, void*, uint32_t, uint32_t*,
                                        uint32_t) override {
      return PlatformVoiceResult::kDataCorrupted;
    }
    uint32_t GetVoiceOptimalSampleRate() override { return 16000; }

   private:
    ScriptedOnlinePlatform& p_;
  };

  class ScriptedFriends final : public PlatformFriends {
   public:
    explicit ScriptedFriends(ScriptedOnlinePlatform& p) : p_(p) {}
    bool GetPersonaName(char* name, uint32_t capacity) override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      CopyText(p_.personaName, name, capacity);
      return true;
    }
    PersonaState GetPersonaState() override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      return p_.personaState;
    }
    // Fixed at 0 whatever `friends` holds; that list answers HasFriend only.
    uint32_t GetFriendCount(FriendFlags) override { return 0; }
    OnlineId GetFriendByIndex(uint32_t, FriendFlags) override { return OnlineId{}; }
    // An unknown user gives false and an empty text, so the buffer is a valid string in both cases
    // if it has room for the terminator.
    bool GetFriendPersonaName(OnlineId user, char* name, uint32_t capacity) override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      auto it = p_.friendNames.find(user.ToU64());
      CopyText(it != p_.friendNames.end() ? it->second : std::string(), name, capacity);
      return it != p_.friendNames.end();
    }
    PersonaState GetFriendPersonaState(OnlineId) override { return PersonaState::kOffline; }
    bool GetFriendGamePlayed(OnlineId, FriendGameInfo*) override { return false; }
    bool GetFriendRichPresence(OnlineId, const char*, char* value, uint32_t capacity) override {
      CopyText("", value, capacity);
      return false;
    }
    bool SetRichPresence(const char*, const char*) override { return false; }
    FriendRelationship GetFriendRelationship(OnlineId) override { return FriendRelationship::kNone; }
    bool HasFriend(OnlineId user, FriendFlags) override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      return std::find(p_.friends.begin(), p_.friends.end(), user.ToU64()) != p_.friends.end();
    }
    int32_t GetMediumFriendAvatar(OnlineId) override { return 0; }
    uint32_t GetUserRestrictions() override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      return p_.restrictions;
    }
    void SetInGameVoiceSpeaking(OnlineId, bool) override {}
    void SetPlayedWith(OnlineId) override {}
    bool InviteUserToLobby(OnlineId, OnlineId) override { return false; }
    void ActivateGameOverlay(const char* dialog) override { Log(std::string("overlay ") + dialog); }
    void ActivateGameOverlayToUser(const char* dialog, OnlineId user) override {
      Log(std::string("user ") + dialog + " " + std::to_string(user.low));
    }
    void ActivateGameOverlayToStore(uint32_t appId, uint32_t flag) override {
      Log("store " + std::to_string(appId) + " " + std::to_string(flag));
    }

   private:
    void Log(std::string text) {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      p_.overlayCalls.push_back(std::move(text));
    }
    ScriptedOnlinePlatform& p_;
  };

  class ScriptedUtils final : public PlatformUtils {
   public:
    explicit ScriptedUtils(ScriptedOnlinePlatform& p) : p_(p) {}
    uint32_t GetAppId() override { return 480; }
    bool GetImageRgba(int32_t, uint8_t*, uint32_t) override { return false; }
    bool IsOverlayEnabled() override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      return p_.overlayEnabled;
    }

   private:
    ScriptedOnlinePlatform& p_;
  };

  class ScriptedApps final : public PlatformApps {
   public:
    explicit ScriptedApps(ScriptedOnlinePlatform& p) : p_(p) {}
    bool IsAntiCheatBanned() override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      return p_.antiCheatBanned;
    }

   private:
    ScriptedOnlinePlatform& p_;
  };

  // Peer-to-peer: every packet loops back to this user, stamped with the user's own id.
  class ScriptedNetworking final : public PlatformNetworking {
   public:
    explicit ScriptedNetworking(ScriptedOnlinePlatform& p) : p_(p) {}
    // The peer and the send type are ignored; only the channel decides which queue the packet
    // joins, so a read on another channel will not find it.
    bool SendP2PPacket(OnlineId, const void* data, uint32_t size, P2PSendType, int32_t channel) override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      const auto* bytes = static_cast<const uint8_t*>(data);
      p_.packets_[channel].emplace_back(bytes, bytes + size);
      return true;
    }
    bool ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender,
                       int32_t channel) override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      auto& queue = p_.packets_[channel];
      if (queue.empty()) return false;
      std::vector<uint8_t> packet = std::move(queue.front());
      queue.pop_front();
      *size = static_cast<uint32_t>(packet.size());
      *sender = p_.userId;
      // A packet larger than the buffer is still taken off the queue and reported as true with its
      // full size, but nothing is copied. With 1200 bytes and a capacity of 1000, the caller sees
      // *size as 1200 and has to compare.
      if (packet.size() <= capacity) std::memcpy(buffer, packet.data(), packet.size());
      return true;
    }
    bool AcceptP2PSessionWithUser(OnlineId peer) override {
      std::lock_guard<std::mutex> lock(p_.mutex_);
      p_.acceptedSessions.push_back(peer);
      return true;
    }
    // Sets only `active`; the other fields keep the caller's values.
    bool GetP2PSessionState(OnlineId, P2PSessionState* state) override {
      state->active = true;
      return true;
    }
    // Leaves the channel's queue alone, so packets sent before the close can still be read.
    bool CloseP2PChannelWithUser(OnlineId, int32_t) override { return true; }
    uint64_t GetOversizePacketsDropped() override { return 0; }

   private:
    ScriptedOnlinePlatform& p_;
  };

  std::mutex mutex_;
  bool present_ = false;
  // Raised before use and never 0, so a LastTicketCall of 0 stays free to mean that no request was
  // made.
  PlatformCallHandle nextHandle_ = 100;
  PlatformCallHandle lastTicketCall_ = 0;
  std::vector<PlatformCallback*> callbacks_;
  std::multimap<PlatformCallHandle, PlatformCallResult*> results_;
  std::deque<Item> items_;
  std::map<int32_t, std::deque<std::vector<uint8_t>>> packets_;
  // The interface objects only store the reference while the platform is being built. The mutex
  // makes the platform non-copyable, so these references cannot end up pointing at a different
  // instance.
  ScriptedUser user_{*this};
  ScriptedFriends friends_{*this};
  ScriptedUtils utils_{*this};
  ScriptedApps apps_{*this};
  ScriptedNetworking networking_{*this};
};

}  // namespace qv
