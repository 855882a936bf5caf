// Lobbies through engine clients: results only inside the pump, an invitation through the friends
// interface opens a private lobby, and chat read from inside its notification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

// Runs two or more engine clients' worth of lobby traffic against one shared universe and checks
// when each client hears of it. A call such as CreateLobby returns a handle, a call result binds
// that handle to a method of Results, and the method runs only when the same client's RunCallbacks
// is called. Chat takes the same path through registered callbacks, with ChatReader fetching the
// text while it is being notified.
struct Results {
  std::vector<LobbyCreatedResult> created;
  std::vector<LobbyEnteredResult> entered;
  void OnCreated(const LobbyCreatedResult& result, bool) { created.push_back(result); }
  void OnEntered(const LobbyEnteredResult& result, bool) { entered.push_back(result); }
};

// Reads each chat line from inside its notification, as the engine's chat reception does.
struct ChatReader {
  PlatformMatchmaking* matchmaking = nullptr;
  std::vector<std::string> lines;
  void OnChat(const LobbyChatMessage& message) {
    char text[256];
    OnlineId sender;
    ChatEntryType type = ChatEntryType::kInvalid;
    // The notification carries only the lobby and the entry's index, so the text has to be fetched
    // with them. The string is built from the returned count and needs no terminator.
    const uint32_t copied =
        matchmaking->GetLobbyChatEntry(message.lobby, message.entryIndex, &sender, text, 255, &type);
    // The sender's account number goes in front of the text, so comparing the lines checks sender,
    // text and order at once.
    lines.push_back(std::to_string(sender.GetAccountNumber()) + ":" + std::string(text, copied));
  }
};

class LobbyClients : public ::testing::Test {
 protected:
  LobbyClients() {
    EXPECT_TRUE(host_.Init());
    EXPECT_TRUE(guest_.Init());
  }
  ~LobbyClients() override {
    guest_.Shutdown();
    host_.Shutdown();
  }
  // Joins and pumps in one step. The call result must be set before RunCallbacks, which is where
  // OnEntered runs, and the pump also delivers whatever else was waiting for that client.
  LobbyEnteredResult Join(LocalClient& client, OnlineId lobby) {
    Results results;
    TPlatformCallResult<Results, LobbyEnteredResult> call;
    call.Set(client, client.Matchmaking()->JoinLobby(lobby), &results, &Results::OnEntered);
    client.RunCallbacks();
    EXPECT_EQ(results.entered.size(), 1u);
    return results.entered.empty() ? LobbyEnteredResult{} : results.entered[0];
  }

  // The order of these members matters: they are initialised from top to bottom, the ids need the
  // universe, and each client needs both. Destruction runs in reverse, so the universe outlives
  // its clients.
  LocalUniverse universe_;
  OnlineId hostId_ = universe_.CreateUser("host");
  OnlineId guestId_ = universe_.CreateUser("guest");
  LocalClient host_{universe_, hostId_};
  LocalClient guest_{universe_, guestId_};
};

TEST_F(LobbyClients, CreatedInThePumpAndOpenedToAGuestByAnInvitation) {
  Results results;
  TPlatformCallResult<Results, LobbyCreatedResult> create;
  create.Set(host_, host_.Matchmaking()->CreateLobby(LobbyType::kPrivate, 4), &results, &Results::OnCreated);
  EXPECT_TRUE(results.created.empty()) << "nothing inside the call";
  host_.RunCallbacks();
  ASSERT_EQ(results.created.size(), 1u);
  ASSERT_EQ(results.created[0].result, PlatformResult::kOk);
  const OnlineId lobby = results.created[0].lobby;
  EXPECT_EQ(host_.Matchmaking()->GetNumLobbyMembers(lobby), 1u);

  // Shows that the lobby is closed to guest_ first. The same join succeeds after the invitation,
  // so the invitation is what opens it.
  const LobbyEnteredResult refused = Join(guest_, lobby);
  EXPECT_EQ(refused.enterResponse, kLobbyEnterNotAllowed);
  EXPECT_FALSE(refused.lobby.IsValid());

  ASSERT_TRUE(host_.Friends()->InviteUserToLobby(guestId_, lobby));
  const LobbyEnteredResult entered = Join(guest_, lobby);
  EXPECT_EQ(entered.enterResponse, kLobbyEnterSuccess);
  EXPECT_TRUE(entered.lobby.Equals(lobby));
  EXPECT_EQ(host_.Matchmaking()->GetNumLobbyMembers(lobby), 2u);
}

TEST_F(LobbyClients, ChatIsReadFromInsideItsNotificationInOrder) {
  Results results;
  TPlatformCallResult<Results, LobbyCreatedResult> create;
  create.Set(host_, host_.Matchmaking()->CreateLobby(LobbyType::kPublic, 4), &results, &Results::OnCreated);
  host_.RunCallbacks();
  ASSERT_EQ(results.created.size(), 1u);
  const OnlineId lobby = results.created[0].lobby;
  ASSERT_EQ(Join(guest_, lobby).enterResponse, kLobbyEnterSuccess);

  // Each reader is declared before the callback that points to it, so it outlives that callback.
  ChatReader hostReader{host_.Matchmaking(), {}}, guestReader{guest_.Matchmaking(), {}};
  TPlatformCallback<ChatReader, LobbyChatMessage> hostChat(&hostReader, &ChatReader::OnChat);
  TPlatformCallback<ChatReader, LobbyChatMessage> guestChat(&guestReader, &ChatReader::OnChat);
  hostChat.Register(host_);
  guestChat.Register(guest_);
  // Both lines are sent before either client pumps. Both readers must therefore report the order
  // of sending, guest first, and not the order in which the clients are pumped.
  ASSERT_TRUE(guest_.Matchmaking()->SendLobbyChatMsg(lobby, "ahi", 3));
  ASSERT_TRUE(host_.Matchmaking()->SendLobbyChatMsg(lobby, "tgo", 3));
  host_.RunCallbacks();
  guest_.RunCallbacks();
  const std::vector<std::string> expected = {std::to_string(guestId_.GetAccountNumber()) + ":ahi",
                                             std::to_string(hostId_.GetAccountNumber()) + ":tgo"};
  EXPECT_EQ(hostReader.lines, expected);
  EXPECT_EQ(guestReader.lines, expected);
  hostChat.Unregister();
  guestChat.Unregister();
}

}  // namespace
}  // namespace qv
