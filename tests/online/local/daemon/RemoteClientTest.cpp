// Engine clients through a daemon: packets both ways with senders stamped by the daemon, lobbies
// found across clients, refused clients, bad input closing only its own connection, and a daemon
// that goes away.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/online/local/lobbies/UniverseLobbies.h"
#include "engine/online/local/universe/LocalClient.h"
#include "tests/online/local/daemon/DaemonFixture.h"
#include "tests/online/local/daemon/DaemonFrames.h"

namespace qv {
namespace {

using RemoteClientTest = test::DaemonFixture;

// Accepts every session request it hears and remembers who asked.
struct SessionAcceptor {
  // The callback is given this object's address, so an acceptor must stay where it was built.
  // Registering waits for the constructor's body because `asked` is declared after `callback` and
  // does not exist earlier.
  explicit SessionAcceptor(OnlinePlatform& platform)
      : platform(platform), callback(this, &SessionAcceptor::On) {
    callback.Register(platform);
  }
  // Requests are recorded as well as accepted, so a test can check how many came and from whom.
  void On(const P2PSessionRequest& request) {
    asked.push_back(request.remote);
    platform.Networking()->AcceptP2PSessionWithUser(request.remote);
  }
  OnlinePlatform& platform;
  TPlatformCallback<SessionAcceptor, P2PSessionRequest> callback;
  std::vector<OnlineId> asked;
};

struct Packet {
  std::string bytes;
  OnlineId sender;
};

// Answers false at once when nothing is waiting, which makes it usable as a PumpUntil condition.
// Packets must fit the 2048-byte buffer, because the size reported is the packet's own and not the
// amount copied; the largest sent here has 1200 bytes.
bool ReadPacket(OnlinePlatform& client, Packet& packet) {
  char buffer[2048];
  uint32_t size = 0;
  if (!client.Networking()->ReadP2PPacket(buffer, sizeof(buffer), &size, &packet.sender, 0)) return false;
  packet.bytes.assign(buffer, size);
  return true;
}

TEST_F(RemoteClientTest, PacketsGoBothWaysWithSendersStampedByTheDaemon) {
  auto alice = Connect("alice");
  auto bob = Connect("bob");
  const OnlineId aliceId = alice->User()->GetUserId();
  const OnlineId bobId = bob->User()->GetUserId();
  ASSERT_TRUE(aliceId.IsValid());
  ASSERT_FALSE(aliceId.Equals(bobId));
  SessionAcceptor bobAccepts(*bob);

  ASSERT_TRUE(alice->Networking()->SendP2PPacket(bobId, "ping", 4, P2PSendType::kReliable, 0));
  Packet packet;
  // The condition is the read itself: it is tried again until it takes the packet, so a success
  // leaves `packet` filled.
  ASSERT_TRUE(PumpUntil({bob.get()}, [&] { return ReadPacket(*bob, packet); }));
  EXPECT_EQ(packet.bytes, "ping");
  EXPECT_TRUE(packet.sender.Equals(aliceId));
  // Exactly one request came for the one packet, and it names alice although her call gave only
  // the recipient.
  ASSERT_EQ(bobAccepts.asked.size(), 1u);
  EXPECT_TRUE(bobAccepts.asked[0].Equals(aliceId));

  // A large reliable packet, in order behind a small one, the other way.
  const std::string big(1200, 'x');
  ASSERT_TRUE(bob->Networking()->SendP2PPacket(aliceId, "first", 5, P2PSendType::kReliable, 0));
  ASSERT_TRUE(bob->Networking()->SendP2PPacket(aliceId, big.data(), 1200, P2PSendType::kReliable, 0));
  std::vector<Packet> got;
  // Empties the channel on each try, since the two packets may arrive together or apart. The
  // vector keeps their order for the checks below.
  ASSERT_TRUE(PumpUntil({alice.get()}, [&] {
    while (ReadPacket(*alice, packet)) got.push_back(packet);
    return got.size() == 2;
  }));
  EXPECT_EQ(got[0].bytes, "first");
  EXPECT_EQ(got[1].bytes, big);
  for (const Packet& p : got) EXPECT_TRUE(p.sender.Equals(bobId));

  // A packet larger than the reader's buffer is taken off the channel with its size reported.
  ASSERT_TRUE(alice->Networking()->SendP2PPacket(bobId, big.data(), 1200, P2PSendType::kReliable, 0));
  ASSERT_TRUE(alice->Networking()->SendP2PPacket(bobId, "after", 5, P2PSendType::kReliable, 0));
  char small[16];
  uint32_t size = 0;
  OnlineId sender;
  // The read succeeds although 16 bytes cannot hold the packet, so a caller has to compare the
  // size with its buffer to notice the cut.
  ASSERT_TRUE(PumpUntil({bob.get()}, [&] {
    return bob->Networking()->ReadP2PPacket(small, sizeof(small), &size, &sender, 0);
  }));
  EXPECT_EQ(size, 1200u);
  // Read without pumping: both packets were sent before bob's first read, so this one is next once
  // the large one is off the channel.
  ASSERT_TRUE(ReadPacket(*bob, packet));
  EXPECT_EQ(packet.bytes, "after");
}

// Receives the result of one asynchronous call and raises `done`, which the tests poll through
// PumpUntil. A fresh one is used per call, so an earlier result cannot pass for a later one.
struct LobbyWaiter {
  void Created(const LobbyCreatedResult& result, bool ioFailure) {
    // A failed call still counts as done but leaves an invalid id, so the test stops at its check
    // of the lobby and not at the end of a wait.
    lobby = ioFailure ? OnlineId{} : result.lobby;
    done = true;
  }
  void Listed(const LobbyMatchListResult& result, bool) {
    matching = result.lobbiesMatching;
    done = true;
  }
  void Entered(const LobbyEnteredResult& result, bool) {
    lobby = result.lobby;
    done = true;
  }
  OnlineId lobby;
  uint32_t matching = 0;
  bool done = false;
};

TEST_F(RemoteClientTest, ClientsFindAndJoinEachOthersLobby) {
  auto host = Connect("host");
  auto guest = Connect("guest");
  ASSERT_NE(host->Matchmaking(), nullptr);

  LobbyWaiter created;
  TPlatformCallResult<LobbyWaiter, LobbyCreatedResult> createdResult;
  // Ties the handle returned by CreateLobby to the waiter's method. The waiter and the call result
  // both have to live until the answer has been delivered.
  createdResult.Set(*host, host->Matchmaking()->CreateLobby(LobbyType::kPublic, 4), &created,
                    &LobbyWaiter::Created);
  ASSERT_TRUE(PumpUntil({host.get()}, [&] { return created.done; }));
  ASSERT_TRUE(created.lobby.IsLobby());
  // Set before the guest searches, because the guest's filter matches on this value.
  ASSERT_TRUE(host->Matchmaking()->SetLobbyData(created.lobby, "game", "quorvane-test"));

  LobbyWaiter listed;
  TPlatformCallResult<LobbyWaiter, LobbyMatchListResult> listResult;
  // Filters are added first and apply to the request that follows, so swapping these two calls
  // would list lobbies without the filter.
  guest->Matchmaking()->AddRequestLobbyListStringFilter("game", "quorvane-test", LobbyComparison::kEqual);
  listResult.Set(*guest, guest->Matchmaking()->RequestLobbyList(), &listed, &LobbyWaiter::Listed);
  ASSERT_TRUE(PumpUntil({guest.get()}, [&] { return listed.done; }));
  ASSERT_EQ(listed.matching, 1u);
  const OnlineId found = guest->Matchmaking()->GetLobbyByIndex(0);
  EXPECT_TRUE(found.Equals(created.lobby));
  char value[64];
  EXPECT_TRUE(guest->Matchmaking()->GetLobbyData(found, "game", value, sizeof(value)));
  EXPECT_STREQ(value, "quorvane-test");
  // A caller's small buffer gets the text cut and terminated.
  char cut[5];
  // Five bytes hold four characters and the terminator, so "quorvane-test" comes back as "quor".
  guest->Matchmaking()->GetLobbyData(found, "game", cut, sizeof(cut));
  EXPECT_STREQ(cut, "quor");

  LobbyWaiter entered;
  TPlatformCallResult<LobbyWaiter, LobbyEnteredResult> enterResult;
  enterResult.Set(*guest, guest->Matchmaking()->JoinLobby(found), &entered, &LobbyWaiter::Entered);
  ASSERT_TRUE(PumpUntil({guest.get()}, [&] { return entered.done; }));
  EXPECT_TRUE(entered.lobby.Equals(created.lobby));
  // Asked through the host although the guest did the joining: both clients look at the same lobby
  // in the daemon.
  EXPECT_EQ(host->Matchmaking()->GetNumLobbyMembers(created.lobby), 2u);
}

TEST_F(RemoteClientTest, ClientsWithoutTheRightTokenAreRefused) {
  const std::string copy = dir_ + "/copy";
  struct Case {
    const char* name;
    // A function and not a finished config, so that it runs at its case's turn; the last one makes
    // its copy of the token file on being called.
    std::function<RemoteClientConfig()> config;
    const char* why;
    bool seemsRunning;  // what IsRunning says before Init
  };
  const Case cases[] = {
      {"no token file",
       [&] {
         // The first field is the path of a token file. The cases that set `token` directly leave
         // the path alone, so they get past the file checks and are refused by the daemon.
         return RemoteClientConfig{dir_ + "/missing", {}, "x", {}};
       },
       "cannot be opened", false},
      {"wrong token",
       [&] {
         RemoteClientConfig config;
         config.token = server_->Token();
         // One bit of one byte changes while the port stays right, so the client does reach the
         // daemon.
         config.token.token[3] ^= 0x40;
         return config;
       },
       "wrong token", true},
      {"no token at all",
       [&] {
         RemoteClientConfig config;
         config.token.port = server_->Port();
         return config;
       },
       "wrong token", true},
      {"token file open to others",
       [&] {
         std::ifstream in(tokenFile_);
         // Copies the real token text, which leaves the mode set on the next line as the only
         // thing wrong.
         std::ofstream(copy) << in.rdbuf();
         chmod(copy.c_str(), 0644);
         return RemoteClientConfig{copy, {}, "x", {}};
       },
       "needs 0600", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteClient client(c.config());
    // True for the configs that carry their token directly and false where the token file cannot
    // be used, all before any hello is sent.
    EXPECT_EQ(client.IsRunning(), c.seemsRunning);
    EXPECT_FALSE(client.Init());
    EXPECT_NE(client.InitError().find(c.why), std::string::npos) << client.InitError();
    EXPECT_FALSE(client.IsClientPresent());
    // A failed Init leaves no user object behind, so callers must check for null before asking for
    // an id.
    EXPECT_EQ(client.User(), nullptr);
  }
  unlink(copy.c_str());
  // The daemon closed each refused connection and still serves the right token.
  EXPECT_TRUE(PumpUntil({}, [&] { return server_->ConnectionCount() == 0; }));
  auto good = Connect("good");
  EXPECT_TRUE(good->IsClientPresent());
}

// A raw connection that sends `bytes`; answers what the daemon sent back until it closed.
std::vector<uint8_t> SendRaw(uint16_t port, const std::vector<uint8_t>& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<uint8_t> answer;
  // If the connection fails the answer stays empty, which the caller's check for at least one
  // frame turns into a test failure.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    // The daemon may already have closed its end. Without MSG_NOSIGNAL, writing to such a socket
    // could raise SIGPIPE and end the whole test process.
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Bounds each recv to ten seconds, so a daemon that neither answers nor closes ends the loop
    // below instead of blocking it forever.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    uint8_t buffer[4096];
    ssize_t got;
    while ((got = recv(fd, buffer, sizeof(buffer), 0)) > 0) answer.insert(answer.end(), buffer, buffer + got);
  }
  close(fd);
  return answer;
}

TEST_F(RemoteClientTest, GarbageAndOversizedMessagesCloseOnlyTheirConnection) {
  // Connected before the bad input and checked after it, to show that the other connections'
  // errors leave this one alone.
  auto steady = Connect("steady");
  const OnlineId steadyId = steady->User()->GetUserId();
  const auto hello = test::HelloFrame(server_->Token());
  std::vector<uint8_t> afterHello = hello;
  // Claims a length of 0x7FFFFFFF; placed behind a valid hello, it reaches the daemon on a
  // connection that has already been welcomed.
  const uint8_t oversized[] = {0xFF, 0xFF, 0xFF, 0x7F, 110, 0};
  afterHello.insert(afterHello.end(), std::begin(oversized), std::end(oversized));
  // Read as a length with the low byte first, "GET " is 0x20544547, or 542393671, far over the
  // frame cap; so the text is refused for its size without any knowledge of HTTP.
  const std::vector<uint8_t> inputs[] = {
      {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n', '\r', '\n'},
      {0xFF, 0xFF, 0xFF, 0xFF},
      afterHello,
  };
  for (const auto& input : inputs) {
    const auto answer = SendRaw(server_->Port(), input);
    const auto frames = test::SplitFrames(answer.data(), answer.size());
    ASSERT_FALSE(frames.empty());
    // Looks at the last frame, because the input with a valid hello is answered with a welcome
    // before the error.
    EXPECT_EQ(frames.back().type, DaemonMessage::kError);
  }
  EXPECT_TRUE(steady->IsClientPresent());
  EXPECT_TRUE(steady->User()->GetUserId().Equals(steadyId));
}

TEST_F(RemoteClientTest, ADaemonThatGoesAwayLeavesFailureAnswers) {
  auto client = Connect("left");
  // Fetched while the daemon is still up: interface pointers a game has kept must stay callable
  // after the connection is lost.
  PlatformNetworking* networking = client->Networking();
  PlatformFriends* friends = client->Friends();
  ASSERT_NE(networking, nullptr);
  StopServer();
  server_.reset();  // closes every connection

  EXPECT_FALSE(networking->SendP2PPacket(OnlineId{1, 0x01100001}, "x", 1, P2PSendType::kReliable, 0));
  EXPECT_FALSE(client->IsClientPresent());
  EXPECT_FALSE(client->IsRunning());
  // Filled beforehand, so the empty text below proves that the failing call wrote to the buffer
  // and did not leave the old contents.
  char name[8] = "keep";
  EXPECT_FALSE(friends->GetPersonaName(name, sizeof(name)));
  EXPECT_STREQ(name, "");  // an empty text, as for a user nobody knows
  // The user object is still there after the loss and answers with an invalid id; only Shutdown
  // makes User() return null.
  EXPECT_FALSE(client->User()->GetUserId().IsValid());
  // The failure shows in the handle itself, so a caller does not wait for a result that will never
  // come.
  EXPECT_EQ(client->Matchmaking()->CreateLobby(LobbyType::kPublic, 4), kInvalidPlatformCall);
  // Pumping and shutting down have to work without a daemon too, since a game goes on calling them
  // after the loss.
  client->RunCallbacks();
  client->Shutdown();
  EXPECT_EQ(client->User(), nullptr);
}

// A text too long for the universe gets the same answer through the daemon as in process: it is
// refused, never cut to a length the universe would take and stored shortened.
TEST_F(RemoteClientTest, TextsOverTheUniversesCapsAreRefusedNotShortened) {
  auto remote = Connect("host");
  // Created in the daemon's own universe, so the in-process client and the remote one meet the
  // same limits and can be held to the same answers.
  const OnlineId localUser = universe_.CreateUser("local");
  LocalClient local(universe_, localUser);
  ASSERT_TRUE(local.Init());
  // The casts give both pointers the same type, without which the list's element type could not be
  // deduced.
  for (OnlinePlatform* client :
       {static_cast<OnlinePlatform*>(&local), static_cast<OnlinePlatform*>(remote.get())}) {
    SCOPED_TRACE(client == &local ? "in process" : "through the daemon");
    LobbyWaiter created;
    TPlatformCallResult<LobbyWaiter, LobbyCreatedResult> createdResult;
    createdResult.Set(*client, client->Matchmaking()->CreateLobby(LobbyType::kPublic, 4), &created,
                      &LobbyWaiter::Created);
    ASSERT_TRUE(PumpUntil({client}, [&] { return created.done; }));
    PlatformMatchmaking& lobbies = *client->Matchmaking();
    // Exactly at the cap, which must still be accepted; the first refused length below is one byte
    // more.
    const std::string longest(kLobbyValueMaxBytes, 'v');
    EXPECT_TRUE(lobbies.SetLobbyData(created.lobby, "fits", longest.c_str()));
    // One byte over meets the universe's cap alone. The second length is also above kMaxTextBytes,
    // by the whole of the lobby cap, so it passes both limits.
    for (size_t over : {size_t{1}, size_t{kMaxTextBytes}}) {
      const std::string tooLong(kLobbyValueMaxBytes + over, 'v');
      EXPECT_FALSE(lobbies.SetLobbyData(created.lobby, "over", tooLong.c_str())) << over;
    }
    // Larger than any value the universe stores, so the failed lookup means that nothing was kept
    // under "over" and not that the buffer was too small.
    std::vector<char> value(kLobbyValueMaxBytes + 16);
    EXPECT_FALSE(
        lobbies.GetLobbyData(created.lobby, "over", value.data(), static_cast<uint32_t>(value.size())));
    EXPECT_TRUE(client->IsClientPresent()) << "the connection stays up";
  }
}

// The persona a client asks for is cut to what a hello carries at a character's boundary.
TEST_F(RemoteClientTest, ALongPersonaIsCutBetweenCharacters) {
  // The text is one byte over the cap. A cut at the cap would keep 0xC3 without its second byte,
  // so the whole character has to go, leaving kMaxPersonaBytes - 1 bytes.
  const std::string persona = std::string(kMaxPersonaBytes - 1, 'a') + "\xC3\xA9";  // "é" across the cap
  auto client = Connect(persona);
  char name[512];
  ASSERT_TRUE(client->Friends()->GetPersonaName(name, sizeof(name)));
  EXPECT_EQ(std::string(name), std::string(kMaxPersonaBytes - 1, 'a'));
}

// A text cut to a caller's small buffer ends between characters through the daemon as in process.
TEST_F(RemoteClientTest, TextsCutToASmallBufferEndBetweenCharacters) {
  auto remote = Connect("host");
  const OnlineId localUser = universe_.CreateUser("local");
  LocalClient local(universe_, localUser);
  ASSERT_TRUE(local.Init());
  for (OnlinePlatform* client :
       {static_cast<OnlinePlatform*>(&local), static_cast<OnlinePlatform*>(remote.get())}) {
    SCOPED_TRACE(client == &local ? "in process" : "through the daemon");
    LobbyWaiter created;
    TPlatformCallResult<LobbyWaiter, LobbyCreatedResult> createdResult;
    createdResult.Set(*client, client->Matchmaking()->CreateLobby(LobbyType::kPublic, 4), &created,
                      &LobbyWaiter::Created);
    ASSERT_TRUE(PumpUntil({client}, [&] { return created.done; }));
    ASSERT_TRUE(
        client->Matchmaking()->SetLobbyData(created.lobby, "name", "a\xC3\xA9\xE2\x82\xAC"));  // "aé€"
    struct Case {
      uint32_t capacity;
      const char* expected;
    };
    // The text is 1 + 2 + 3 bytes and one byte of the capacity goes to the terminator. Capacity 3
    // leaves room for 2 bytes, which would split the second character, so "a" is left; 4 fits both
    // characters exactly; 6 leaves 5, which would split the third. The whole text would need 7.
    for (const Case& c : {Case{2, "a"}, Case{3, "a"}, Case{4, "a\xC3\xA9"}, Case{6, "a\xC3\xA9"}}) {
      char value[8];
      // Passes the case's capacity and not the array's size; the array of 8 is larger than any
      // capacity tried.
      client->Matchmaking()->GetLobbyData(created.lobby, "name", value, c.capacity);
      EXPECT_STREQ(value, c.expected) << c.capacity;
    }
  }
}

}  // namespace
}  // namespace qv
