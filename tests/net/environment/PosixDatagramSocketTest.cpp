/*
 * Checks the datagram socket over real loopback sockets. The fixture binds two sockets to ports
 * picked by the system and reads their addresses back, so tests can run side by side without fixed
 * ports. Most tests send from a_ to b_, wait for b_ to become readable and then inspect what it
 * received. The others cover port conflicts, timeouts, waking, use after closing and the system's
 * set of network services.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/environment/PosixDatagramSocket.h"

namespace qv {
namespace {

constexpr uint32_t kLoopback = 0x7f000001;

class PosixSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a_.OpenAndBind({kLoopback, 0}));
    ASSERT_TRUE(b_.OpenAndBind({kLoopback, 0}));
    ASSERT_TRUE(a_.GetLocalAddress(&aAddress_));
    ASSERT_TRUE(b_.GetLocalAddress(&bAddress_));
  }

  // Waits (bounded) for b to have something; the loopback delivers at once in practice.
  void ExpectReadable() { ASSERT_EQ(b_.Wait(5000), DatagramWait::kReadable); }

  CPosixDatagramSocket a_, b_;
  Ipv4Endpoint aAddress_, bAddress_;
};

TEST_F(PosixSocketTest, BindsToAChosenPortAndExchangesDatagrams) {
  EXPECT_EQ(aAddress_.address, kLoopback);
  EXPECT_NE(aAddress_.port, 0);
  EXPECT_NE(aAddress_.port, bAddress_.port);

  const char text[] = "hello";
  // sizeof counts the terminating zero, so 6 bytes travel and the received buffer can be compared
  // as a string.
  EXPECT_EQ(a_.SendTo(text, sizeof(text), bAddress_), static_cast<int>(sizeof(text)));
  EXPECT_EQ(a_.SendTo(nullptr, 0, bAddress_), 0);  // empty datagrams are datagrams too
  ExpectReadable();

  char buffer[64] = {};
  // Starts at a value no receive here produces, so the check below shows that the call wrote the
  // size.
  size_t received = 99;
  Ipv4Endpoint from;
  ASSERT_EQ(b_.ReceiveFrom(buffer, sizeof(buffer), &received, &from), DatagramReceive::kDatagram);
  EXPECT_EQ(received, sizeof(text));
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(from, aAddress_);
  ExpectReadable();
  ASSERT_EQ(b_.ReceiveFrom(buffer, sizeof(buffer), &received, &from), DatagramReceive::kDatagram);
  // An empty datagram is told from an empty queue by the return value and not by the size:
  // kDatagram with 0 bytes here, kNothing on the next call.
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(b_.ReceiveFrom(buffer, sizeof(buffer), &received, &from), DatagramReceive::kNothing);
}

TEST_F(PosixSocketTest, LongerDatagramThanBufferIsReportedAndDropped) {
  std::vector<uint8_t> big(1500, 0xab);
  const uint8_t small[3] = {1, 2, 3};
  // 1500 bytes cannot fit the 1184-byte buffer below. The long datagram goes first so that the
  // small one behind it shows whether any leftover bytes spill into the next receive.
  ASSERT_EQ(a_.SendTo(big.data(), big.size(), bAddress_), 1500);
  ASSERT_EQ(a_.SendTo(small, sizeof(small), bAddress_), 3);
  ExpectReadable();

  uint8_t buffer[1184];
  size_t received = 0;
  EXPECT_EQ(b_.ReceiveFrom(buffer, sizeof(buffer), &received, nullptr), DatagramReceive::kTruncated);
  EXPECT_EQ(received, 0u);
  // The cut datagram is gone; the next one arrives whole.
  ExpectReadable();
  ASSERT_EQ(b_.ReceiveFrom(buffer, sizeof(buffer), &received, nullptr), DatagramReceive::kDatagram);
  EXPECT_EQ(received, 3u);
  EXPECT_EQ(std::memcmp(buffer, small, 3), 0);
}

TEST_F(PosixSocketTest, SecondBindToAPortInUseFails) {
  CPosixDatagramSocket same, any;
  EXPECT_FALSE(same.OpenAndBind(aAddress_));
  EXPECT_FALSE(same.IsOpen());
  // Address 0 means all interfaces, which overlaps the loopback address, so the same port is
  // refused there too.
  EXPECT_FALSE(any.OpenAndBind({0, aAddress_.port}));
  // Once the first one is closed, the port is free again.
  a_.Close();
  EXPECT_TRUE(same.OpenAndBind(aAddress_));
}

TEST_F(PosixSocketTest, WaitTimesOutAndWakeIsKeptForTheNextWait) {
  EXPECT_EQ(b_.Wait(0), DatagramWait::kTimeout);
  EXPECT_EQ(b_.Wait(20), DatagramWait::kTimeout);
  b_.Wake();
  // The Wake came before this Wait, so it has to be remembered; otherwise the call would block for
  // a full minute.
  EXPECT_EQ(b_.Wait(60000), DatagramWait::kWoken);
  // One Wake ends one Wait.
  EXPECT_EQ(b_.Wait(0), DatagramWait::kTimeout);
}

TEST_F(PosixSocketTest, ClosedSocketRefusesEverything) {
  b_.Close();
  EXPECT_FALSE(b_.IsOpen());
  uint8_t buffer[8];
  size_t received = 0;
  Ipv4Endpoint local;
  EXPECT_EQ(b_.SendTo("x", 1, aAddress_), -1);
  EXPECT_EQ(b_.ReceiveFrom(buffer, sizeof(buffer), &received, nullptr), DatagramReceive::kError);
  EXPECT_EQ(b_.Wait(0), DatagramWait::kError);
  EXPECT_FALSE(b_.GetLocalAddress(&local));
  b_.Wake();  // harmless after Close
}

TEST_F(PosixSocketTest, OversizedSendIsRefused) {
  // One byte above the limit, the smallest size that must be refused.
  std::vector<uint8_t> tooBig(kMaxDatagramSize + 1);
  EXPECT_EQ(a_.SendTo(tooBig.data(), tooBig.size(), bAddress_), -1);
}

TEST(SystemNetEnvironment, ProvidesEveryService) {
  const NetEnvironment& env = GetSystemNetEnvironment();
  // These are ASSERTs because the code below dereferences the services.
  ASSERT_NE(env.clock, nullptr);
  ASSERT_NE(env.sleeper, nullptr);
  ASSERT_NE(env.random, nullptr);
  ASSERT_NE(env.sockets, nullptr);
  const uint32_t before = env.clock->NowMs();
  env.sleeper->SleepMs(2);
  // The unsigned difference stays right even if the clock wraps between the two readings. The
  // bound is 1 and not the 2 ms slept, which leaves room for a coarse clock.
  EXPECT_GE(env.clock->NowMs() - before, 1u);
  std::unique_ptr<IDatagramSocket> socket = env.sockets->CreateSocket();
  EXPECT_TRUE(socket->OpenAndBind({kLoopback, 0}));
}

}  // namespace
}  // namespace qv
