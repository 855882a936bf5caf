// The local user: identity and flags (users part), tickets (tickets part), voice (voice part).
#include "engine/online/local/universe/LocalClientParts.h"
#include "engine/online/local/voice/VoiceFormat.h"

namespace qv {

namespace {

// Runs `f` on the universe's parts with the universe's lock held.
template <typename F>
auto Locked(const LocalClientLink& link, F&& f) {
  // Answers one user's identity, ticket and voice calls by forwarding them to the universe's
  // parts. The user id comes from the link given at construction, so the methods need no user
  // argument. Calls on shared state go through Locked, which hands the lambda the state and passes
  // back its result. The lock is not recursive, so a lambda must not call Locked again.
  return link.universe.Locked([&](UniverseState& state, UniverseContext&) { return f(state); });
}

class LocalUser final : public PlatformUser {
 public:
  explicit LocalUser(const LocalClientLink& link) : link_(link) {}

  OnlineId GetUserId() override { return link_.user; }
  bool IsLoggedOn() override {
    return Locked(link_, [&](UniverseState& state) {
      // A user nobody created gives null and so reads as not logged on. The record is used only
      // inside the lambda, while the lock is held.
      const UniverseUser* user = state.users.Find(link_.user);
      return user != nullptr && user->loggedOn;
    });
  }
  bool IsBehindNat() override {
    return Locked(link_, [&](UniverseState& state) {
      const UniverseUser* user = state.users.Find(link_.user);
      return user != nullptr && user->behindNat;
    });
  }

  PlatformCallHandle RequestEncryptedAppTicket(const void* data, uint32_t size) override {
    const uint32_t appId = link_.universe.Config().appId;
    return Locked(link_, [&](UniverseState& state) {
      return state.tickets.RequestAppTicket(link_.user, appId, data, size);
    });
  }
  bool GetEncryptedAppTicket(void* ticket, uint32_t capacity, uint32_t* size) override {
    return Locked(link_, [&](UniverseState& state) {
      return state.tickets.GetAppTicket(link_.user, ticket, capacity, size);
    });
  }
  uint32_t GetAuthSessionTicket(void* ticket, uint32_t capacity, uint32_t* size) override {
    return Locked(link_, [&](UniverseState& state) {
      return state.tickets.MakeAuthSessionTicket(link_.user, ticket, capacity, size);
    });
  }

  void StartVoiceRecording() override {
    Locked(link_, [&](UniverseState& state) {
      // Samples left from an earlier recording stay queued, so new ones are added behind them.
      state.voice.Start(link_.user);
      return 0;
    });
  }
  void StopVoiceRecording() override {
    Locked(link_, [&](UniverseState& state) {
      state.voice.Stop(link_.user);
      return 0;
    });
  }
  PlatformVoiceResult GetAvailableVoice(uint32_t* compressedBytes) override {
    // The lock is released on return, so another client of this user may take the samples before
    // GetVoice runs.
    return Locked(link_,
                  [&](UniverseState& state) { return state.voice.Available(link_.user, compressedBytes); });
  }
  PlatformVoiceResult GetVoice(void* buffer, uint32_t capacity, uint32_t* written) override {
    return Locked(link_, [&](UniverseState& state) {
      return state.voice.TakeFrame(link_.user, buffer, capacity, written);
    });
  }
  PlatformVoiceResult DecompressVoice(const void* compressed, uint32_t size, void* buffer, uint32_t capacity,
                                      uint32_t* written, uint32_t sampleRate) override {
    // Decoding works on the caller's buffers alone and names no user, so it does not take the
    // lock.
    return DecodeVoiceFrame(compressed, size, buffer, capacity, written, sampleRate);
  }
  uint32_t GetVoiceOptimalSampleRate() override { return kVoiceSampleRate; }

 private:
  LocalClientLink link_;
};

}  // namespace

std::unique_ptr<PlatformUser> MakeLocalUserInterface(const LocalClientLink& link) {
  return std::make_unique<LocalUser>(link);
}

}  // namespace qv
