// Test kit of the facade: a real core over an ArgumentRecordingProvider, driven by manual worker
// passes on a fake clock, under a facade that also notes the kind and list of every request it
// queues; named records and listeners the provider prints by name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/online/core/OnlineService.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"
#include "tests/online/fakes/ArgumentRecordingProvider.h"

namespace qv::test {

// Time moves only when a test assigns `now`, so timeouts and intervals can be stepped exactly. The
// field is a plain integer, so change it while no other thread can be reading the clock.
class ManualClock : public IOnlineClock {
 public:
  uint32_t NowMilliseconds() override { return now; }
  // The requested length is ignored and `now` is not advanced: a loop that pauses gets a brief
  // wait on the event, or an early return when it is signalled.
  void Pause(uint32_t /*milliseconds*/, CEvent& wake) override { wake.Wait(1); }
  uint32_t now = 1000;
};

struct QueuedRow {
  uint32_t kind;
  int list;
};

// The facade with its queueing seen from outside.
class NotingFacade : public CNetOnlineService {
 public:
  using CNetOnlineService::CNetOnlineService;
  // One row per attempt in call order, including attempts the base class then refuses.
  std::vector<QueuedRow> queued;

 protected:
  bool QueueRequest(std::unique_ptr<OnlineRequest> request, bool secondList) override {
    // Must come before the base call, because the move hands the request away and its kind could
    // no longer be read from here.
    queued.push_back(QueuedRow{request->GetKind(), secondList ? 1 : 0});
    return CNetOnlineService::QueueRequest(std::move(request), secondList);
  }
};

inline OnlinePlayerId TestPlayer(uint32_t account) {
  // The cast to 64 bits comes before the shift, since shifting a 32-bit value by 32 is undefined.
  // Account 5 gives 0x0110000100000005.
  return OnlinePlayerId::ForPlatformUser(OnlineId::FromU64((uint64_t{0x01100001} << 32) | account));
}

// Listeners that note what they are told.
struct NotedSessionListener : ISessionListener {
  std::vector<std::string> told;
  void OnInviteSent(uint8_t user, const OnlinePlayerId& player, bool ok) override {
    // The user is widened to a number by to_string, so user 0 and low word 5 read "invite 0 5 ok".
    told.push_back("invite " + std::to_string(user) + " " + std::to_string(player.GetStoredUser().low) +
                   (ok ? " ok" : " failed"));
  }
};
struct NotedFriendsListener : IFriendsListener {
  explicit NotedFriendsListener(uint32_t side = kAnySide) : side(side) {}
  uint32_t GetSide() const override { return side; }
  uint32_t side;
  std::vector<std::string> told;
  std::vector<FriendRecord> infos;
  void OnFriendsList(const FriendRecord* records, uint32_t count) override {
    // Looks at the pointer and the count without reading a record, so a null list with a nonzero
    // count can be noted too.
    told.push_back(std::string("friends ") + (records == nullptr ? "null " : "list ") +
                   std::to_string(count));
  }
  void OnWatchedPlayersSet(bool ok) override { told.push_back(ok ? "watched ok" : "watched failed"); }
  void OnPlayerInfo(bool found, const FriendRecord& record) override {
    told.push_back(found ? "info found" : "info missing");
    // The record is kept even when nothing was found, so `infos` has one entry for each "info"
    // text, in the same order.
    infos.push_back(record);
  }
  void OnAvatar(uint32_t tag, const OnlinePlayerId& player, const uint8_t* pixels, uint32_t width,
                uint32_t height) override {
    told.push_back("avatar " + std::to_string(tag) + " " + std::to_string(player.GetStoredUser().low) +
                   (pixels == nullptr ? " none " : " pixels ") + std::to_string(width) + "x" +
                   std::to_string(height));
  }
  void OnAvatarsDone(uint8_t tag, const OnlinePlayerId* players, uint32_t count, bool ok) override {
    told.push_back("avatars " + std::to_string(tag) + (players == nullptr ? " none " : " list ") +
                   std::to_string(count) + (ok ? " ok" : " failed"));
  }
};
struct NotedStatusListener : IStatusListener {
  std::vector<uint32_t> statuses;
  void OnStatus(uint32_t value) override { statuses.push_back(value); }
};

// A core over the recording provider, the facade over it, and the records the calls name.
struct FacadeFixture {
  // The body uses `provider` at once, so the core has to run its factory while it is being
  // constructed. Naming is by address, which is why the arrays are passed without an ampersand.
  FacadeFixture() {
    Name(&session, "session");
    Name(&sessionListener, "sessionListener");
    Name(&friendsListener, "friends");
    Name(&ticketListener, "ticket");
    Name(&boardListener, "board");
    Name(&requestListener, "request");
    Name(&serviceListener, "service");
    Name(&query, "query");
    Name(&purchase, "purchase");
    Name(&installed, "installed");
    Name(&contentValues, "values");
    Name(&flag, "flag");
    Name(&flag2, "flag2");
    Name(&word, "word");
    Name(&word16, "word16");
    Name(&byte, "byte");
    Name(text16, "text16");
    Name(text8, "text8");
    Name(&property, "propertyOut");
    Name(&playerOut, "playerOut");
    Name(&onlineIdOut, "idOut");
    Name(&ticketData, "ticketData");
    Name(friendRecords, "friendRecords");
    Name(&column, "column");
    Name(&voiceListener, "voice");
    Name(&presence, "presence");
    Name(&settingsFiller, "filler");
    Name(address, "address");
    Name(voiceBuffer, "voiceBuffer");
    Name(MessageWriter(), "writer");
    // Drops the calls made while the core and facade were set up, so a test starts with an empty
    // record. The names stay.
    provider->Clear();
  }

  void Name(const void* pointer, const char* name) { provider->Name(pointer, name); }
  // Gives a pointer with a distinct address and no writer object behind it. It may be passed
  // along, compared and named, but must not be dereferenced.
  CNetMessageWrite* MessageWriter() { return reinterpret_cast<CNetMessageWrite*>(&writerStandIn); }
  uint32_t Pending() {
    // Starts at zero, so a query that writes nothing reads as no pending requests.
    uint32_t count = 0;
    core.GetPendingRequestCount(&count, true);
    return count;
  }

  ManualClock clock;
  // Borrowed from the core, which owns the provider. It has to be declared before `core`: members
  // initialise in declaration order, and a later `= nullptr` would wipe out the pointer the
  // factory stored.
  ArgumentRecordingProvider* provider = nullptr;
  COnlineService core{[this](IOnlineEventSink& sink) {
                        auto made = std::make_unique<ArgumentRecordingProvider>(sink);
                        provider = made.get();
                        return made;
                      },
                      &clock};
  // Declared after the core it refers to, so it is built later and destroyed earlier.
  NotingFacade facade{core};

  SessionRecord session;
  NotedSessionListener sessionListener;
  NotedFriendsListener friendsListener;
  ITicketListener ticketListener;
  ILeaderboardListener boardListener;
  IProviderRequestListener requestListener;
  IOnlineServiceListener serviceListener;
  IOnlineVoiceListener voiceListener;
  OfferQueryRecord query;
  OfferPurchaseRecord purchase;
  InstalledContentRecord installed;
  ContentValueRecord contentValues;
  bool flag = false;
  bool flag2 = false;
  uint32_t word = 0;
  uint16_t word16 = 0;
  uint8_t byte = 0;
  char16_t text16[64] = {};
  char text8[64] = {};
  SessionProperty property;
  OnlinePlayerId playerOut;
  OnlineId onlineIdOut;
  const uint8_t* ticketData = nullptr;
  FriendRecord friendRecords[2];
  StatsColumn column;
  struct : IPresenceTextSource {
    bool WriteText(char*, uint32_t) override { return false; }
  } presence;
  struct : ISessionSettingsSource {
    // Gives the settings a name to recognise: once handed to the provider they print as
    // settings(Arena).
    void FillSettings(SessionSettings& settings) override { std::strcpy(settings.name, "Arena"); }
  } settingsFiller;
  uint8_t address[4] = {1, 0, 0, 127};
  uint8_t voiceBuffer[8] = {};
  int writerStandIn = 0;
};

}  // namespace qv::test
