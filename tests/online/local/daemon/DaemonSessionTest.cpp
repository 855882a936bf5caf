// One connection's side of the daemon: the hello's checks, requests on the connection's client,
// bad input closing the session, and items leaving for the connection's user.
#include <gtest/gtest.h>

#include "engine/online/local/daemon/server/DaemonSession.h"
#include "tests/online/local/daemon/DaemonFrames.h"

namespace qv {
namespace {

using test::Frame;
using test::HelloFrame;
using test::SplitFrames;

// Feeds raw frames to a DaemonSession by direct calls, with no socket in between, and reads back
// what it would send. Bytes go in through Receive, pile up behind Output and OutputSize, and leave
// when Consume drops them. A session has to be welcomed with the fixture's token before its
// requests are served, so the tests start from Open to try the hello itself and from Welcomed to
// go past it. Sessions opened in one test share one universe, which is how a packet from one user
// reaches another.
class DaemonSessionTest : public ::testing::Test {
 protected:
  // Config() runs here, before the constructor's body, so testMode_ must hold its final value
  // before the fixture object is built; setting it in SetUp would be too late.
  DaemonSessionTest() : universe_(Config()), factory_(LocalClientFactory()) {
    // Neighbouring bytes differ (0xA0, 0xA1, 0xA2 and so on), so a token that arrives shifted or
    // cut does not match by chance.
    for (uint32_t i = 0; i < kTokenBytes; ++i) token_.token[i] = static_cast<uint8_t>(0xA0 + i);
  }
  // Static because the initializer list calls it while no member exists yet; it reads nothing but
  // the static testMode_.
  static LocalUniverseConfig Config() {
    LocalUniverseConfig config;
    config.testMode = testMode_;
    return config;
  }
  std::unique_ptr<DaemonSession> Open() {
    return std::make_unique<DaemonSession>(universe_, token_, factory_);
  }
  // Splits the frames out before Consume drops the bytes they are read from. It returns what was
  // waiting at the call: a session that held requests back may fill its output again once this
  // room is freed.
  static std::vector<Frame> Drain(DaemonSession& session) {
    auto frames = SplitFrames(session.Output(), session.OutputSize());
    session.Consume(session.OutputSize());
    return frames;
  }
  // A session past its hello.
  std::unique_ptr<DaemonSession> Welcomed() {
    // Checks with EXPECT because a gtest ASSERT can only return from a void function. With no
    // reply at all, at(0) throws instead of reading past an empty vector.
    auto session = Open();
    const auto hello = HelloFrame(token_);
    session->Receive(hello.data(), hello.size());
    auto frames = Drain(*session);
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.at(0).type, DaemonMessage::kWelcome);
    return session;
  }
  static void Send(DaemonSession& session, std::vector<uint8_t> frame) {
    session.Receive(frame.data(), frame.size());
  }

  // One value for the whole process, switched by DaemonSessionTestMode around its suite. It has to
  // be static to be settable before a fixture is constructed.
  static inline bool testMode_ = false;
  LocalUniverse universe_;
  DaemonClientFactory factory_;
  DaemonToken token_;
};

// Both hellos carry the same token, which therefore admits a client without naming its user: two
// connections get two different ids.
TEST_F(DaemonSessionTest, HelloWithTheTokenGivesAFreshUser) {
  auto first = Welcomed();
  auto second = Welcomed();
  EXPECT_TRUE(first->User().IsValid());
  EXPECT_EQ(first->User().GetAccountType(), 1u);
  EXPECT_FALSE(first->User().Equals(second->User()));
}

TEST_F(DaemonSessionTest, BadHellosGetOneErrorAndNothingElse) {
  DaemonToken wrong = token_;
  // Only the lowest bit of the last byte changes, so a comparison that stopped one byte early
  // would let this token through.
  wrong.token[kTokenBytes - 1] ^= 1;
  DaemonWriter request(DaemonMessage::kGetUserId);
  request.PutU32(1);
  // Written field by field because HelloFrame takes a whole token. Version, persona and id are in
  // their usual places and only the token is a byte short, which must be answered as a wrong
  // token.
  DaemonWriter shortToken(DaemonMessage::kHello);
  shortToken.PutU32(kProtocolVersion);
  shortToken.PutBytes(token_.token.data(), kTokenBytes - 1);
  shortToken.PutText("p");
  shortToken.PutU64(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    const char* why;
  };
  // Each case breaks one thing and names a piece of the error text it must produce, so a hello
  // refused for some other reason fails the test.
  const Case cases[] = {
      {"request first", request.Finish(), "not a hello"},
      {"wrong token", HelloFrame(wrong), "wrong token"},
      {"short token", shortToken.Finish(), "wrong token"},
      {"old version", HelloFrame(token_, "p", {}, kProtocolVersion + 1), "protocol version"},
      {"chosen id outside test mode", HelloFrame(token_, "p", OnlineId{77, 0x01100001}), "test mode"},
      {"persona over its cap", HelloFrame(token_, std::string(kMaxPersonaBytes + 1, 'x')), "bad hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = Open();
    std::vector<uint8_t> bytes = c.frame;
    // What follows a refused hello is never looked at.
    const auto more = HelloFrame(token_);
    bytes.insert(bytes.end(), more.begin(), more.end());
    // The refused frame and a valid hello arrive in one call. A session that went on parsing would
    // show it below as a valid user or a second frame.
    session->Receive(bytes.data(), bytes.size());
    EXPECT_TRUE(session->Closed());
    EXPECT_FALSE(session->User().IsValid());
    const auto frames = Drain(*session);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, DaemonMessage::kError);
    EXPECT_NE(test::ErrorText(frames[0]).find(c.why), std::string::npos) << test::ErrorText(frames[0]);
  }
}

TEST_F(DaemonSessionTest, RequestsAreAnsweredInOrderAndAbsentInterfacesSaySo) {
  auto session = Welcomed();
  std::vector<uint8_t> bytes;
  // The first element spells out std::pair to give the list its element type; the second is a bare
  // brace list, from which no type can be deduced.
  for (auto [type, sequence] :
       {std::pair{DaemonMessage::kGetUserId, 7u}, {DaemonMessage::kGsGetPublicIp, 8u}}) {
    DaemonWriter writer(type);
    writer.PutU32(sequence);
    const auto& frame = writer.Finish();
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  // Both requests arrive in one call, so the order of the answers comes from the session and not
  // from the timing of the calls.
  session->Receive(bytes.data(), bytes.size());
  const auto frames = Drain(*session);
  ASSERT_EQ(frames.size(), 2u);
  // An answer's body is the request's sequence, a flag telling whether the interface exists, then
  // the result. Here that is 7, true and the user's id.
  DaemonReader user(frames[0].body.data(), frames[0].body.size());
  EXPECT_EQ(user.GetU32(), 7u);
  EXPECT_TRUE(user.GetBool());
  EXPECT_TRUE(user.GetId().Equals(session->User()));
  EXPECT_TRUE(user.AtEnd());
  DaemonReader server(frames[1].body.data(), frames[1].body.size());
  EXPECT_EQ(server.GetU32(), 8u);
  EXPECT_FALSE(server.GetBool());  // no game server was started: the interface is absent
  // With the flag false the body ends there: no placeholder result follows, so a reader must check
  // the flag before it reads on.
  EXPECT_TRUE(server.AtEnd());
}

TEST_F(DaemonSessionTest, BadRequestsCloseTheSession) {
  // The lambda's deduced return type is a plain value, so the bytes are copied out before the
  // local writer goes away.
  auto frameOf = [](DaemonMessage type, auto fill) {
    DaemonWriter writer(type);
    fill(writer);
    return writer.Finish();
  };
  // The length prefix reads 0x7FFFFFFF and just two more bytes follow. The session has to refuse
  // on the prefix alone, since waiting for the rest would leave it open.
  std::vector<uint8_t> oversized = {0xFF, 0xFF, 0xFF, 0x7F, 110, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
  };
  // All of these come after a good hello. Some fail on the type, others on the fields: too few,
  // too many, or a value out of range.
  const Case cases[] = {
      {"unknown type", frameOf(static_cast<DaemonMessage>(999), [](DaemonWriter& w) { w.PutU32(1); })},
      {"second hello", HelloFrame(token_)},
      {"no sequence", frameOf(DaemonMessage::kGetUserId, [](DaemonWriter&) {})},
      {"bytes after the fields", frameOf(DaemonMessage::kGetUserId,
                                         [](DaemonWriter& w) {
                                           w.PutU32(1);
                                           w.PutU8(0);
                                         })},
      {"missing argument", frameOf(DaemonMessage::kSendP2PPacket,
                                   [](DaemonWriter& w) {
                                     w.PutU32(1);
                                     w.PutU64(5);
                                   })},
      {"packet over the cap", frameOf(DaemonMessage::kSendP2PPacket,
                                      [](DaemonWriter& w) {
                                        w.PutU32(1);
                                        w.PutU64(5);
                                        // Only the length is written and no packet bytes follow
                                        // it.
                                        w.PutU32(kMaxBufferRequest + 1);
                                      })},
      {"flag of 3", frameOf(DaemonMessage::kSetInGameVoiceSpeaking,
                            [](DaemonWriter& w) {
                              w.PutU32(1);
                              w.PutU64(5);
                              // A flag byte other than 0 or 1 is refused, not taken as true.
                              w.PutU8(3);
                            })},
      {"frame over the cap", oversized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session per case, because each case ends with its session closed.
    auto session = Welcomed();
    Send(*session, c.frame);
    EXPECT_TRUE(session->Closed());
    const auto frames = Drain(*session);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, DaemonMessage::kError);
    // A closed session takes nothing more.
    DaemonWriter more(DaemonMessage::kGetUserId);
    more.PutU32(2);
    // This request is well formed, so the closed state is the one reason left for it to go
    // unanswered.
    Send(*session, more.Finish());
    EXPECT_EQ(session->OutputSize(), 0u);
  }
}

// A client that sends many requests with large answers in one go and reads slowly: the session
// stops serving once its output is full and serves the rest as the output drains, so memory stays
// bounded and every request is still answered, in order.
TEST_F(DaemonSessionTest, ABurstOfLargeAnswersWaitsForTheOutputToDrain) {
  auto session = Welcomed();
  const std::vector<uint8_t> file(kMaxBufferRequest, 0x5A);
  DaemonWriter write(DaemonMessage::kFileWrite);
  write.PutU32(1);
  write.PutText("big");
  write.PutBytes(file.data(), file.size());
  Send(*session, write.Finish());
  // Takes the write's answer away, so the output is empty when the burst begins and the sizes
  // below count reads alone.
  ASSERT_EQ(Drain(*session).size(), 1u);

  constexpr uint32_t kReads = 12;  // 12 MiB of answers, three times the output's high-water mark
  std::vector<uint8_t> burst;
  // Sequence 1 went to the write, so the reads carry 2 to 13.
  for (uint32_t sequence = 2; sequence < 2 + kReads; ++sequence) {
    DaemonWriter read(DaemonMessage::kFileRead);
    read.PutU32(sequence);
    read.PutText("big");
    read.PutI32(static_cast<int32_t>(kMaxBufferRequest));
    const auto& frame = read.Finish();
    burst.insert(burst.end(), frame.begin(), frame.end());
  }
  // All twelve requests are handed over at once. Answers of about 1 MiB reach the mark after
  // roughly four, and the requests left over wait inside the session.
  session->Receive(burst.data(), burst.size());

  uint32_t expected = 2;
  while (session->OutputSize() > 0) {
    // At most one answer beyond the mark is ever held.
    ASSERT_LE(session->OutputSize(), kOutputHighWater + kMaxFrameBytes + 4);
    // The reader takes what one frame holds at a time.
    const auto frames = SplitFrames(session->Output(), session->OutputSize());
    ASSERT_FALSE(frames.empty());
    // A frame takes its body plus 2 bytes of type and 4 of length prefix. Freeing that much lets
    // the session serve more, and the split-out frame stays readable afterwards.
    session->Consume(frames[0].body.size() + 2 + 4);
    ASSERT_EQ(frames[0].type, DaemonMessage::kAnswer);
    DaemonReader answer(frames[0].body.data(), frames[0].body.size());
    EXPECT_EQ(answer.GetU32(), expected++);
    EXPECT_TRUE(answer.GetBool());  // the interface is there
    EXPECT_EQ(answer.GetI32(), static_cast<int32_t>(kMaxBufferRequest));
    EXPECT_EQ(answer.GetBytes(kMaxBufferRequest), file);
    EXPECT_TRUE(answer.AtEnd());
  }
  // The loop also ends if the session stalls with an empty output while requests still wait. Only
  // a final value of 14, which is 2 + 12, shows that every read was answered.
  EXPECT_EQ(expected, 2 + kReads);
  EXPECT_FALSE(session->Closed()) << session->CloseReason();
}

TEST_F(DaemonSessionTest, ItemsForTheUserLeaveAsItemFramesAndClosingSignsOut) {
  auto sender = Welcomed();
  auto receiver = Welcomed();
  DaemonWriter send(DaemonMessage::kSendP2PPacket);
  send.PutU32(1);
  send.PutId(receiver->User());
  send.PutBytes("ping", 4);
  send.PutU32(static_cast<uint32_t>(P2PSendType::kReliable));
  send.PutI32(0);
  Send(*sender, send.Finish());
  // Removes the answer to the send, so the sender's empty output below speaks of items alone.
  Drain(*sender);

  // Waiting items enter a session's output when CollectItems is called. The sender collects too,
  // to show that the item went to the receiver only.
  receiver->CollectItems();
  sender->CollectItems();
  EXPECT_EQ(sender->OutputSize(), 0u);
  const auto frames = Drain(*receiver);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].type, DaemonMessage::kItem);
  DaemonReader reader(frames[0].body.data(), frames[0].body.size());
  UniverseItem item;
  ASSERT_TRUE(DecodeItem(reader, item));
  EXPECT_EQ(item.kind, UniverseItem::Kind::kCallback);
  EXPECT_EQ(item.id, static_cast<uint32_t>(PlatformCallbackId::kP2PSessionRequest));
  P2PSessionRequest request;
  // The payload is the callback struct's raw bytes, so its size has to match before the copy into
  // `request`.
  ASSERT_EQ(item.payload.size(), sizeof(request));
  std::memcpy(&request, item.payload.data(), sizeof(request));
  // The send named only the recipient; the sender's id was filled in on the daemon's side.
  EXPECT_TRUE(request.remote.Equals(sender->User()));

  // Copied first, because the session that knows the id is destroyed on the next line.
  const OnlineId gone = receiver->User();
  receiver.reset();
  EXPECT_FALSE(universe_.Locked([&](UniverseState&, UniverseContext& c) { return c.IsSignedIn(gone); }));
}

class DaemonSessionTestMode : public DaemonSessionTest {
 protected:
  // Runs before the suite's first fixture is constructed, in time for Config() to read it. The
  // teardown sets it back because DaemonSessionTest shares the variable and may run later in the
  // same process.
  static void SetUpTestSuite() { testMode_ = true; }
  static void TearDownTestSuite() { testMode_ = false; }
};

// The same kind of hello is refused outside test mode by the "chosen id" case of
// BadHellosGetOneErrorAndNothingElse; here the session must take exactly the id asked for.
TEST_F(DaemonSessionTestMode, TestModeLetsAClientChooseItsId) {
  const OnlineId wanted{4242, 0x01100001};
  auto session = Open();
  Send(*session, HelloFrame(token_, "chosen", wanted));
  ASSERT_FALSE(session->Closed()) << session->CloseReason();
  EXPECT_TRUE(session->User().Equals(wanted));
}

}  // namespace
}  // namespace qv
