// Queued operations keep their own copies: the caller frees every buffer right after the call
// returns (ASan reports any later read), and the request still hands the provider what the caller
// passed, cut to the buffer sizes the operations keep.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/online/facade/FacadeTestKit.h"

namespace qv::test {
namespace {

// Queues facade calls whose arguments die at once, then checks what reaches the provider. The
// cases with buffers free them as their lambda returns; only then does RunWorkerPass run the
// waiting request, and the provider's record of the call is compared with the expected text.
// Further tests follow a reference-counted session source through its request and look at the
// settings records the provider keeps. The order matters: a pass made while the buffers were still
// alive would prove nothing about copies.
std::unique_ptr<char16_t[]> HeapText(size_t characters, char16_t fill) {
  auto text = std::make_unique<char16_t[]>(characters + 1);
  for (size_t i = 0; i < characters; ++i) text[i] = fill;
  text[characters] = 0;
  return text;
}

// Spells a UTF-16 argument the way the provider's texts show it: Quoted(3, 'n') gives u"nnn",
// quotes included.
std::string Quoted(size_t characters, char fill) { return "u\"" + std::string(characters, fill) + "\""; }

struct CaptureCase {
  const char* name;
  // Calls the facade with heap buffers it frees before returning.
  std::function<bool(FacadeFixture&)> call;
  std::string expected;
};

std::vector<CaptureCase> Cases() {
  const std::string p = "id:110000100000042";
  const std::string q = "id:110000100000043";
  return {
      {"search name cut to 64 characters",
       [](FacadeFixture& f) {
         auto name = HeapText(100, u'n');
         return f.facade.SearchSessionsByName(1, name.get(), 8, &f.sessionListener);
       },
       "SearchSessionsByName(1, " + Quoted(64, 'n') + ", 8, sessionListener)"},
      {"invitation texts cut to 17 and 254 characters",
       [](FacadeFixture& f) {
         // Each text overshoots its own limit, 40 against 17 and 300 against 254, so mixed-up
         // limits would show in the result.
         auto a = HeapText(40, u'a');
         auto b = HeapText(300, u'b');
         return f.facade.InviteToSession(0, TestPlayer(0x42), TestPlayer(0x43), a.get(), b.get(),
                                         &f.sessionListener);
       },
       "InviteToSession(0, &" + p + ", &" + q + ", " + Quoted(17, 'a') + ", " + Quoted(254, 'b') +
           ", sessionListener)"},
      {"text request texts cut to 254 characters, null empty",
       [](FacadeFixture& f) {
         // Exactly at the limit: all 254 characters must arrive, so a copy that gives one up for
         // the terminator fails.
         auto a = HeapText(254, u'x');
         return f.facade.QueueProviderRequest90(a.get(), nullptr, &f.ticketListener);
       },
       "QueueProviderRequest90(" + Quoted(254, 'x') + ", u\"\", ticket)"},
      {"byte block duplicated",
       [](FacadeFixture& f) {
         auto data = std::make_unique<uint8_t[]>(3);
         data[0] = 0xde, data[1] = 0xad, data[2] = 0x01;
         return f.facade.UnsupportedOp73(1, data.get(), 3, 2);
       },
       "UnsupportedOp73(1, bytes(dead01), 3, 2)"},
      {"avatar list duplicated",
       [](FacadeFixture& f) {
         auto players = std::make_unique<OnlinePlayerId[]>(2);
         players[0] = TestPlayer(0x42);
         players[1] = TestPlayer(0x43);
         return f.facade.RequestAvatarImages(3, players.get(), 2, 0, &f.friendsListener);
       },
       "RequestAvatarImages(3, [" + p + " " + q + "], 2, 0, friends)"},
      {"leaderboard name, players and columns duplicated",
       [](FacadeFixture& f) {
         auto board = std::make_unique<char[]>(8);
         std::strcpy(board.get(), "Kills");
         auto players = std::make_unique<OnlinePlayerId[]>(1);
         players[0] = TestPlayer(0x43);
         // Just the array of pointers is short-lived; the column it points to belongs to the
         // fixture and is still there when the request runs.
         auto columns = std::make_unique<const StatsColumn*[]>(1);
         columns[0] = &f.column;
         return f.facade.ReadLeaderboardForUsers(board.get(), 1, players.get(), 1, columns.get(),
                                                 &f.boardListener);
       },
       "ReadLeaderboardForUsers(\"Kills\", 1, [" + q + "], 1, [column], board)"},
      {"leaderboard block copied whole; its name ends inside the block",
       [](FacadeFixture& f) {
         // The name must stop at the block's last byte: the expected text holds exactly
         // kLeaderboardBlockBytes letters and nothing from beyond.
         auto block = std::make_unique<uint8_t[]>(kLeaderboardBlockBytes);
         std::memset(block.get(), 'w', kLeaderboardBlockBytes);  // no terminator at all
         return f.facade.WriteLeaderboard(0, TestPlayer(0x42), block.get(), 0, nullptr, nullptr,
                                          &f.boardListener);
       },
       "WriteLeaderboard(0, \"" + std::string(kLeaderboardBlockBytes, 'w') + "\", " + p +
           ", 0, 0, null, null, board)"},
      {"null leaderboard block reads as zeros; missing values pass no columns",
       [](FacadeFixture& f) {
         LeaderboardDetail detail;
         // The count of 1000000000 has no values behind it, so it must arrive as 0; believing it
         // would mean reading that many elements through null.
         return f.facade.WriteLeaderboard(0, TestPlayer(0x42), nullptr, 1000000000, nullptr, &detail,
                                          &f.boardListener);
       },
       "WriteLeaderboard(0, \"\", " + p + ", 0, 0, null, null, board)"},
      {"missing column list passes no columns",
       [](FacadeFixture& f) {
         return f.facade.ReadLeaderboardRange("Kills", 1, 10, 1000000000, nullptr, &f.boardListener);
       },
       "ReadLeaderboard(\"Kills\", 1, 10, 0, null, board)"},
      {"missing avatar player list passes no players",
       [](FacadeFixture& f) {
         return f.facade.RequestAvatarImages(3, nullptr, 1000000000, 0, &f.friendsListener);
       },
       "RequestAvatarImages(3, null, 0, 0, friends)"},
      {"missing watched-player records pass no count",
       [](FacadeFixture& f) {
         return f.facade.SetWatchedPlayers(0, nullptr, 1000000000, &f.friendsListener);
       },
       "SetWatchedPlayers(0, null, 0, friends)"},
  };
}

TEST(FacadeCapture, QueuedRequestsKeepTheirOwnCopies) {
  for (const CaptureCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A new fixture per case keeps the provider's texts to this one call, which is why the first
    // text can be compared.
    FacadeFixture f;
    ASSERT_TRUE(c.call(f));
    f.core.RunWorkerPass();
    const std::vector<std::string> texts = f.provider->Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), c.expected);
  }
}

// Counts references but never deletes itself, so it can live on the stack and be read after the
// last Release.
struct CountedSource : ISessionSource {
  int refs = 0;
  int message = 0;
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  // Hands out an address to pass along, nothing more: an int lies behind it, so it must not be
  // read as a message.
  CNetMessageRead* GetAddressMessage() override { return reinterpret_cast<CNetMessageRead*>(&message); }
};

TEST(FacadeCapture, SessionSourceIsHeldUntilTheRequestEnds) {
  FacadeFixture f;
  CountedSource source;
  // Has the provider finish this operation, so that one pass both runs and ends the request and
  // the count is back at 0 right after.
  f.provider->SetFinishes("QuerySessionDetails");
  ASSERT_TRUE(f.facade.QuerySessionDetails(&source, &f.sessionListener));
  EXPECT_EQ(source.refs, 1);
  f.core.RunWorkerPass();
  EXPECT_EQ(source.refs, 0);

  // A request that never runs gives its reference back when the core goes.
  {
    // No pass runs on this fixture, so the request is still queued when the block ends, and the
    // core's destruction has to release the source, which outlives it.
    FacadeFixture other;
    ASSERT_TRUE(other.facade.QuerySessionDetails(&source, nullptr));
    EXPECT_EQ(source.refs, 1);
  }
  EXPECT_EQ(source.refs, 0);
}

TEST(FacadeCapture, FilledRecordsPassToTheProvider) {
  FacadeFixture f;
  ASSERT_TRUE(f.facade.CreateSession(&f.settingsFiller, &f.sessionListener));
  ASSERT_TRUE(f.facade.StartHosting(nullptr, nullptr));
  f.core.RunWorkerPass();
  // The first pass leaves CreateSession in flight; it has to finish before the second pass can run
  // StartHosting.
  f.core.FinishInFlightRequest(0);
  f.core.RunWorkerPass();
  ASSERT_EQ(f.provider->KeptSettings().size(), 2u);
  const SessionSettings& filled = *f.provider->KeptSettings()[0];
  EXPECT_STREQ(filled.name, "Arena");
  // Capacity, not size: moving a vector keeps its reserved room, while a copy need only hold its
  // elements.
  EXPECT_GE(filled.properties.capacity(), 3u);
  // Without a filler the record keeps its defaults: no password, open, local user 255.
  const SessionSettings& plain = *f.provider->KeptSettings()[1];
  EXPECT_EQ(plain.password, 0);
  EXPECT_EQ(plain.open, 1);
  EXPECT_EQ(plain.localUserIndex, 255);
}

}  // namespace
}  // namespace qv::test
