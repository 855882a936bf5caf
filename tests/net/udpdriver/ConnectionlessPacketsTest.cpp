/*
 * Pins the byte layout of the handshake packets, checks what their decoders refuse, and drives the
 * request limiter with hand-picked clock values. Request and reply share a 32-bit magic word
 * followed by one bit that tells them apart, so the fields after it sit one bit off the byte grid.
 * The round-trip and refusal tests build input with the encoders, then cut, lengthen or alter it
 * before decoding. In the limiter test the order of calls matters, because an allowed call spends
 * from both its source's budget and the shared one.
 */
#include <gtest/gtest.h>

#include "engine/net/udpdriver/ConnectionlessPackets.h"
#include "engine/net/udpdriver/RequestLimiter.h"
#include "tests/net/udpdriver/DriverTestSupport.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ConnectionlessPackets, GoldenBytes) {
  ConnectRequest request;
  request.rate = 256000;
  request.connectionValue = 0x12345678;
  // The bit after the magic is 0 for a request, and the 128 protocol bits, the rate and the
  // connection value follow it, shifted by one. 256000 is 0x3e800, doubled 0x7d000, hence 00 d0 07
  // 00 from byte 20; 0x12345678 doubled is 0x2468acf0, hence f0 ac 68 24. That makes 32 + 1 + 128
  // + 32 + 32 = 225 bits, or 29 bytes.
  const Bytes expectedRequest = {0x10, 0x7f, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0xd0, 0x07, 0x00, 0xf0, 0xac, 0x68, 0x24, 0x00};
  EXPECT_EQ(EncodeConnectRequest(request), expectedRequest);
  EXPECT_EQ(expectedRequest.size(), kConnectRequestBytes);

  struct ReplyCase {
    ConnectReply reply;
    Bytes bytes;
  };
  const ReplyCase replies[] = {
      {{true, false}, {0x10, 0x7f, 0x33, 0x01, 0x03}},   // magic, reply, accepted
      {{false, true}, {0x10, 0x7f, 0x33, 0x01, 0x05}},   // refused: server full
      {{false, false}, {0x10, 0x7f, 0x33, 0x01, 0x01}},  // refused: protocol differs
  };
  for (const ReplyCase& c : replies) {
    EXPECT_EQ(EncodeConnectReply(c.reply), c.bytes);
    ConnectReply decoded;
    ASSERT_TRUE(DecodeConnectReply(c.bytes.data(), c.bytes.size(), &decoded));
    EXPECT_EQ(decoded.accepted, c.reply.accepted);
    EXPECT_EQ(decoded.serverFull, c.reply.serverFull);
  }
}

TEST(ConnectionlessPackets, RequestRoundTripKeepsEveryField) {
  ConnectRequest request;
  request.protocol = test::TestProtocol();
  // The top bit is set, so the one-bit shift must carry it into a fifth byte.
  request.rate = 0xfedcba98;
  request.connectionValue = 0x0badf00d;
  const Bytes bytes = EncodeConnectRequest(request);
  ConnectRequest decoded;
  ASSERT_TRUE(DecodeConnectRequest(bytes.data(), bytes.size(), &decoded));
  EXPECT_EQ(decoded.protocol, request.protocol);
  EXPECT_EQ(decoded.rate, request.rate);
  EXPECT_EQ(decoded.connectionValue, request.connectionValue);
  // Trailing bytes carry nothing and do not matter.
  Bytes longer = bytes;
  longer.push_back(0xff);
  EXPECT_TRUE(DecodeConnectRequest(longer.data(), longer.size(), &decoded));
}

TEST(ConnectionlessPackets, ShortOrWrongKindPacketsAreRefused) {
  ConnectRequest request;
  request.protocol = test::TestProtocol();
  const Bytes whole = EncodeConnectRequest(request);
  ConnectRequest decodedRequest;
  ConnectReply decodedReply;
  // Every cut of the request, down to the bare magic that once passed as an all-zero request.
  for (size_t size = 0; size < whole.size(); ++size) {
    // The longest cut, 28 bytes, holds 224 of the 225 bits, so one missing bit is enough to
    // refuse.
    EXPECT_FALSE(DecodeConnectRequest(whole.data(), size, &decodedRequest)) << size;
  }
  // A request is not a reply and a reply is not a request.
  EXPECT_FALSE(DecodeConnectReply(whole.data(), whole.size(), &decodedReply));
  const Bytes reply = EncodeConnectReply(ConnectReply{true, false});
  EXPECT_FALSE(DecodeConnectRequest(reply.data(), reply.size(), &decodedRequest));
  for (size_t size = 0; size < reply.size(); ++size) {
    EXPECT_FALSE(DecodeConnectReply(reply.data(), size, &decodedReply)) << size;
  }
  Bytes wrongMagic = whole;
  wrongMagic[3] ^= 0x80;
  EXPECT_FALSE(DecodeConnectRequest(wrongMagic.data(), wrongMagic.size(), &decodedRequest));
  // The claimed 40 bytes exceed the 29 needed, so the null pointer itself has to cause the
  // refusal.
  EXPECT_FALSE(DecodeConnectRequest(nullptr, 40, &decodedRequest));
}

TEST(ConnectionlessPackets, ClassifiedByTheFirstWordOnly) {
  const Bytes magicOnly = {0x10, 0x7f, 0x33, 0x01};
  const Bytes magicAndJunk = {0x10, 0x7f, 0x33, 0x01, 0xaa, 0xbb};
  const Bytes threeBytes = {0x10, 0x7f, 0x33};
  // The magic starts at the second byte here; finding it anywhere but at the front must not count.
  const Bytes datagram = {0x5e, 0x10, 0x7f, 0x33, 0x01};
  EXPECT_TRUE(IsConnectionlessPacket(magicOnly.data(), magicOnly.size()));
  EXPECT_TRUE(IsConnectionlessPacket(magicAndJunk.data(), magicAndJunk.size()));
  EXPECT_FALSE(IsConnectionlessPacket(threeBytes.data(), threeBytes.size()));
  EXPECT_FALSE(IsConnectionlessPacket(datagram.data(), datagram.size()));
}

TEST(RequestLimiter, BurstThenRefillPerSourceAndGlobally) {
  CRequestLimiter limiter;
  RequestLimiterConfig config;
  config.perSourceBurst = 2;
  config.perSourceRefillMs = 1000;
  config.globalBurst = 3;
  config.globalRefillMs = 500;
  limiter.Configure(config);
  const uint32_t start = 0xfffffe00;  // refills cross the clock wrap
  EXPECT_TRUE(limiter.Allow(0x0a000001, start));
  EXPECT_TRUE(limiter.Allow(0x0a000001, start));
  EXPECT_FALSE(limiter.Allow(0x0a000001, start)) << "per-source burst used up";
  // Source 1 spent two of the three shared tokens. Had its refused third call cost one as well,
  // none would be left for source 2.
  EXPECT_TRUE(limiter.Allow(0x0a000002, start));
  EXPECT_FALSE(limiter.Allow(0x0a000003, start)) << "global burst used up";
  // A refused source takes no global token.
  EXPECT_FALSE(limiter.Allow(0x0a000001, start + 499));
  EXPECT_TRUE(limiter.Allow(0x0a000003, start + 500));
  EXPECT_FALSE(limiter.Allow(0x0a000001, start + 999));
  // Both budgets need this moment: source 1 regains a token after 1000 ms, and the shared budget
  // gains its second, the one from 500 ms having gone to source 3. The clock wrapped 512 ms after
  // the start, so the time passed here is 488.
  EXPECT_TRUE(limiter.Allow(0x0a000001, start + 1000));
}

}  // namespace
}  // namespace qv
