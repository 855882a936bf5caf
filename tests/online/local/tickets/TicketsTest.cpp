// Application tickets (signed, verified, refused when touched) and auth-session tickets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "engine/online/local/tickets/AppTicket.h"
#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

// Checks two kinds of ticket through a LocalClient, then the key file that a universe signs with.
// An application ticket is requested, its result is pumped by RunCallbacks into this waiter, and
// the bytes are then fetched and verified against the key read from the universe. Auth-session
// tickets come back at once from the call and are checked inside Locked against the user claimed.
// The key file tests start universes on prepared files and compare the key in use and the start
// problems reported.
struct TicketWaiter {
  std::vector<PlatformResult> results;
  void OnTicket(const EncryptedTicketResult& result, bool ioFailure) {
    // An I/O failure is recorded as kNone, so a test expecting kOk or kFail reports it as a
    // mismatch.
    results.push_back(ioFailure ? PlatformResult::kNone : result.result);
  }
};

class TicketsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The universe reads its time from now_, so the issue time in a ticket is exactly 5000 and can
    // be compared.
    universe_.SetClock([this] { return now_; });
    ASSERT_TRUE(client_.Init());
  }
  // Requests a ticket carrying `data` and pumps its result.
  PlatformResult Request(const std::vector<uint8_t>& data) {
    const PlatformCallHandle handle =
        client_.User()->RequestEncryptedAppTicket(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_NE(handle, kInvalidPlatformCall);
    // Declared before the call result that points to it, so it is destroyed after it.
    TicketWaiter waiter;
    TPlatformCallResult<TicketWaiter, EncryptedTicketResult> result;
    result.Set(client_, handle, &waiter, &TicketWaiter::OnTicket);
    // Setting the call result must not deliver anything by itself: the answer arrives only when
    // the client runs its callbacks.
    EXPECT_TRUE(waiter.results.empty());
    client_.RunCallbacks();
    EXPECT_EQ(waiter.results.size(), 1u);
    // EXPECT does not stop the function, so the missing result is handled here instead of reading
    // an empty vector.
    return waiter.results.empty() ? PlatformResult::kNone : waiter.results[0];
  }
  AppTicketKey Key() {
    return universe_.Locked([](UniverseState& state, UniverseContext&) { return state.tickets.Key(); });
  }

  // The order of these members matters: the clock reads now_, user_ is created in universe_, and
  // client_ needs both.
  uint32_t now_ = 5000;
  LocalUniverse universe_;
  OnlineId user_ = universe_.CreateUser("Ann");
  LocalClient client_{universe_, user_};
};

TEST_F(TicketsTest, AppTicketCarriesItsContentsAndVerifiesUnderTheUniverseKey) {
  std::vector<uint8_t> data(64);
  // Values run from 1 to 190 without repeating, so shifted or swapped bytes would show in the
  // comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3 + 1);
  ASSERT_EQ(Request(data), PlatformResult::kOk);

  std::array<uint8_t, 200> ticket{};
  uint32_t size = 0;
  // A buffer that is too small fails the call but still reports the size needed, so a caller can
  // ask first and allocate after.
  EXPECT_FALSE(client_.User()->GetEncryptedAppTicket(ticket.data(), 10, &size));
  EXPECT_EQ(size, kAppTicketBytes);
  ASSERT_TRUE(
      client_.User()->GetEncryptedAppTicket(ticket.data(), static_cast<uint32_t>(ticket.size()), &size));
  // Version byte 1, app id 4, user 8, issue time 8, data 64 and MAC 32 add up to 117, which puts
  // the data at offset 21 and the MAC at 85.
  ASSERT_EQ(size, 117u);

  // The layout, read plainly.
  EXPECT_EQ(ticket[0], 1);
  // The numbers are stored lowest byte first. Joining them with shifts gives the same result
  // whatever the byte order of the machine.
  EXPECT_EQ(ticket[1] | ticket[2] << 8 | ticket[3] << 16 | ticket[4] << 24,
            static_cast<int>(universe_.Config().appId));
  uint64_t user = 0, issued = 0;
  for (int i = 0; i < 8; ++i) user |= uint64_t{ticket[5 + i]} << (8 * i);
  for (int i = 0; i < 8; ++i) issued |= uint64_t{ticket[13 + i]} << (8 * i);
  EXPECT_EQ(user, user_.ToU64());
  EXPECT_EQ(issued, 5000u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), ticket.begin() + 21));
  // The MAC, computed independently.
  const AppTicketKey key = Key();
  uint8_t mac[32];
  unsigned int macLength = 0;
  // The MAC covers the first 85 bytes, which is everything before the MAC itself. Computing it
  // with OpenSSL directly keeps the check from leaning on the code that signed the ticket.
  HMAC(EVP_sha256(), key.data(), 32, ticket.data(), 85, mac, &macLength);
  ASSERT_EQ(macLength, 32u);
  EXPECT_TRUE(std::equal(mac, mac + 32, ticket.begin() + 85));

  AppTicketContents contents;
  ASSERT_TRUE(VerifyAppTicket(key, ticket.data(), size, &contents));
  EXPECT_TRUE(contents.user.Equals(user_));
  EXPECT_EQ(contents.appId, universe_.Config().appId);
  EXPECT_EQ(contents.issueTimeMs, 5000u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), contents.userData.begin()));
}

TEST_F(TicketsTest, EveryTamperedByteWrongKeyAndWrongSizeFail) {
  ASSERT_EQ(Request(std::vector<uint8_t>(64, 7)), PlatformResult::kOk);
  std::array<uint8_t, kAppTicketBytes> ticket{};
  uint32_t size = 0;
  ASSERT_TRUE(client_.User()->GetEncryptedAppTicket(ticket.data(), kAppTicketBytes, &size));
  const AppTicketKey key = Key();
  ASSERT_TRUE(VerifyAppTicket(key, ticket.data(), size, nullptr));

  for (size_t i = 0; i < ticket.size(); ++i) {
    // The lowest and the highest bit of each byte are flipped in turn, in the header, the data and
    // the MAC alike: 117 bytes give 234 tickets, and all must be refused.
    for (uint8_t flip : {0x01, 0x80}) {
      auto touched = ticket;
      touched[i] ^= flip;
      AppTicketContents contents;
      // A marker value: if it survives, the refused ticket wrote nothing into the output.
      contents.appId = 123;
      ASSERT_FALSE(VerifyAppTicket(key, touched.data(), touched.size(), &contents)) << "byte " << i;
      ASSERT_EQ(contents.appId, 123u) << "nothing filled for a refused ticket";
    }
  }
  AppTicketKey wrong = key;
  wrong[31] ^= 1;
  EXPECT_FALSE(VerifyAppTicket(wrong, ticket.data(), ticket.size(), nullptr));

  // A genuine ticket with one extra byte must fail too, so the length has to match exactly and not
  // merely be long enough.
  std::vector<uint8_t> longer(ticket.begin(), ticket.end());
  longer.push_back(0);
  for (size_t length : {size_t{0}, size_t{1}, size_t{84}, kAppTicketBytes - 1})
    EXPECT_FALSE(VerifyAppTicket(key, ticket.data(), length, nullptr)) << length;
  EXPECT_FALSE(VerifyAppTicket(key, longer.data(), longer.size(), nullptr));
  EXPECT_FALSE(VerifyAppTicket(key, nullptr, kAppTicketBytes, nullptr));
}

TEST_F(TicketsTest, TooMuchDataFailsAndKeepsTheLastTicket) {
  ASSERT_EQ(Request(std::vector<uint8_t>(10, 1)), PlatformResult::kOk);
  std::array<uint8_t, kAppTicketBytes> before{}, after{};
  uint32_t size = 0;
  ASSERT_TRUE(client_.User()->GetEncryptedAppTicket(before.data(), kAppTicketBytes, &size));
  // 65 bytes is one over the limit. Request still expects a real call handle, so the refusal
  // arrives as a pumped result, and the ticket made before stays available unchanged.
  EXPECT_EQ(Request(std::vector<uint8_t>(65, 1)), PlatformResult::kFail);
  ASSERT_TRUE(client_.User()->GetEncryptedAppTicket(after.data(), kAppTicketBytes, &size));
  EXPECT_EQ(before, after);

  LocalClient other(universe_, universe_.CreateUser("Bob"));
  ASSERT_TRUE(other.Init());
  EXPECT_FALSE(other.User()->GetEncryptedAppTicket(after.data(), kAppTicketBytes, &size));  // none yet
}

TEST_F(TicketsTest, AuthSessionTicketsAreBoundToTheirUser) {
  const OnlineId bob = universe_.CreateUser("Bob");
  std::array<uint8_t, 64> ticket{};
  uint32_t size = 0;
  // Too small a buffer yields handle 0 and the size needed, with no ticket handed out.
  EXPECT_EQ(client_.User()->GetAuthSessionTicket(ticket.data(), 8, &size), 0u);
  EXPECT_EQ(size, kAuthTicketBytes);
  const uint32_t first = client_.User()->GetAuthSessionTicket(ticket.data(), 64, &size);
  EXPECT_NE(first, 0u);
  ASSERT_EQ(size, kAuthTicketBytes);
  std::array<uint8_t, 64> second{};
  // A second request gives a new handle and new bytes, and the checks below show that it does not
  // end the first ticket.
  EXPECT_NE(client_.User()->GetAuthSessionTicket(second.data(), 64, &size), first);
  EXPECT_NE(ticket, second);

  auto check = [&](const uint8_t* bytes, uint32_t length, OnlineId user) {
    return universe_.Locked([&](UniverseState& state, UniverseContext&) {
      return state.tickets.CheckAuthSessionTicket(bytes, length, user);
    });
  };
  EXPECT_EQ(check(ticket.data(), size, user_), BeginAuthResult::kOk);
  EXPECT_EQ(check(second.data(), size, user_), BeginAuthResult::kOk);
  // The bytes are the ones accepted for Ann just above. Only the claimed user differs, and that
  // alone is enough for a refusal.
  EXPECT_EQ(check(ticket.data(), size, bob), BeginAuthResult::kInvalidTicket);
  EXPECT_EQ(check(ticket.data(), size - 1, user_), BeginAuthResult::kInvalidTicket);
  EXPECT_EQ(check(nullptr, size, user_), BeginAuthResult::kInvalidTicket);
  auto touched = ticket;
  touched[5] ^= 1;
  EXPECT_EQ(check(touched.data(), size, user_), BeginAuthResult::kInvalidTicket);
}

// Nothing ends an auth-session ticket, so a client asking again and again (through the daemon, a
// hostile one) would grow the universe without bound: a user keeps only its newest
// kMaxAuthTicketsPerUser tickets, and other users' tickets are untouched.
TEST_F(TicketsTest, AUserKeepsOnlyItsNewestAuthSessionTickets) {
  LocalClient bob(universe_, universe_.CreateUser("Bob"));
  ASSERT_TRUE(bob.Init());
  using Ticket = std::array<uint8_t, kAuthTicketBytes>;
  const auto make = [](LocalClient& client) {
    Ticket ticket{};
    uint32_t size = 0;
    EXPECT_NE(client.User()->GetAuthSessionTicket(ticket.data(), kAuthTicketBytes, &size), 0u);
    return ticket;
  };
  const auto valid = [&](const Ticket& ticket, OnlineId user) {
    return universe_.Locked([&](UniverseState& state, UniverseContext&) {
      return state.tickets.CheckAuthSessionTicket(ticket.data(), kAuthTicketBytes, user);
    }) == BeginAuthResult::kOk;
  };
  // Made before all of Ann's tickets, so a limit counted over all users would drop this one first.
  const Ticket bobs = make(bob);
  std::vector<Ticket> mine;
  // Two more than the limit, so the tickets at 0 and 1 are dropped and 2 is the oldest one kept.
  // With a limit of 3, five would be made and 2, 3 and 4 would remain.
  for (uint32_t i = 0; i < kMaxAuthTicketsPerUser + 2; ++i) mine.push_back(make(client_));
  EXPECT_FALSE(valid(mine[0], user_));
  EXPECT_FALSE(valid(mine[1], user_));
  EXPECT_TRUE(valid(mine[2], user_));
  EXPECT_TRUE(valid(mine.back(), user_));
  EXPECT_TRUE(valid(bobs, bob.GetUser()));
}

class TicketKeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs out of each other's directory. Leftovers
    // under the same name are removed first, since a key file already there would change the
    // outcome.
    dir_ = std::filesystem::temp_directory_path() /
           ("qv-ticket-key-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static AppTicketKey KeyOf(LocalUniverse& universe) {
    return universe.Locked([](UniverseState& state, UniverseContext&) { return state.tickets.Key(); });
  }
  std::filesystem::path dir_;
};

TEST_F(TicketKeyFileTest, AMissingFileIsMadeOwnerOnlyAndReadBackByTheNextUniverse) {
  LocalUniverseConfig config;
  config.ticketKeyFile = (dir_ / "key").string();
  LocalUniverse first(config);
  EXPECT_TRUE(first.StartProblems().empty());
  struct stat info {};
  ASSERT_EQ(stat(config.ticketKeyFile.c_str(), &info), 0);
  // The mask leaves only the permission bits, as st_mode also holds the file type.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  LocalUniverse second(config);
  EXPECT_TRUE(second.StartProblems().empty());
  EXPECT_EQ(KeyOf(first), KeyOf(second));
  EXPECT_NE(KeyOf(first), KeyOf(*std::make_unique<LocalUniverse>()));  // without a file: per run
}

TEST_F(TicketKeyFileTest, AFileOthersCanReadOrOfTheWrongSizeIsRefused) {
  struct Case {
    const char* name;
    size_t bytes;
    mode_t mode;
  };
  // Each file has one thing wrong: "shared" has the right size but can be read by others, and the
  // rest are owner-only with a size other than 32.
  const Case cases[] = {{"shared", 32, 0644}, {"short", 31, 0600}, {"long", 33, 0600}, {"empty", 0, 0600}};
  for (const Case& c : cases) {
    const std::string path = (dir_ / c.name).string();
    {
      // The inner scope closes the stream, so the bytes are in the file before the universe opens
      // it.
      std::ofstream out(path, std::ios::binary);
      out << std::string(c.bytes, 'K');
    }
    // The mode is set explicitly because the one given at creation depends on the umask of the
    // process.
    chmod(path.c_str(), c.mode);
    LocalUniverseConfig config;
    config.ticketKeyFile = path;
    LocalUniverse universe(config);
    // A refused file is reported as one start problem and does not stop the universe, which runs
    // on a different key.
    ASSERT_EQ(universe.StartProblems().size(), 1u) << c.name;
    EXPECT_EQ(universe.StartProblems()[0].find("KKKK"), std::string::npos) << "no key bytes in the message";
    // For the 33-byte file, this is also the key that cutting it to 32 bytes would give.
    AppTicketKey fileKey;
    fileKey.fill('K');
    EXPECT_NE(KeyOf(universe), fileKey) << c.name;
  }
}

// A key file that another user owns could hold a key that user knows (and so could sign tickets
// with); a pipe in its place would hold the universe's start until someone writes to it. Both
// are refused, at once.
TEST_F(TicketKeyFileTest, AFileOfAnotherUserOrAPipeIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;  // false: the case cannot be set up here
  };
  const Case cases[] = {
      {"pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
      {"another user's",
       [](const std::string& path) {
         // Size and mode are made right on purpose, so the owner is the only reason left to refuse
         // the file.
         std::ofstream(path, std::ios::binary) << std::string(32, 'K');
         chmod(path.c_str(), 0600);
         // Giving a file away needs the superuser.
         return geteuid() == 0 && chown(path.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / "key").string();
    // Both cases use the same path, and mkfifo fails if something is already there.
    std::filesystem::remove(path);
    if (!c.make(path)) continue;
    // The universe starts on its own thread so that a start blocked on the pipe can be noticed by
    // the timeout below.
    auto started = std::async(std::launch::async, [&] {
      LocalUniverseConfig config;
      config.ticketKeyFile = path;
      auto universe = std::make_unique<LocalUniverse>(config);
      AppTicketKey fileKey;
      fileKey.fill('K');
      EXPECT_NE(KeyOf(*universe), fileKey);
      return universe->StartProblems().size();
    });
    // The future from std::async waits for its task when destroyed, so failing without releasing
    // the start would hang the test itself.
    if (started.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Release the stuck start (a pipe opened for both ends never waits) before failing.
      const int both = open(path.c_str(), O_RDWR | O_NONBLOCK);
      [[maybe_unused]] const ssize_t written = write(both, "x", 1);
      close(both);
      started.wait();
      ADD_FAILURE() << "the universe's start waited on the key file";
      continue;
    }
    EXPECT_EQ(started.get(), 1u);
  }
}

}  // namespace
}  // namespace qv
