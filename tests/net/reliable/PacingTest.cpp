#include <gtest/gtest.h>

#include "engine/net/reliable/Reliable.h"

namespace qv {
namespace {

TEST(PacingBucket, BurstIsTwoHundredMillisecondsOfRate) {
  CPacingBucket bucket(200000);
  EXPECT_EQ(bucket.GetBurstSize(), 40000u);
  bucket.Drain(1000);  // initialises
  // Empty, it takes any one datagram, even one larger than 2B.
  EXPECT_FALSE(bucket.Refuses(1000, 80001));
  EXPECT_FALSE(bucket.Refuses(1000, 0xFFFFFFFFu));
  bucket.Charge(1);
  EXPECT_FALSE(bucket.Refuses(1000, 79999));
  EXPECT_TRUE(bucket.Refuses(1000, 80000));
  bucket.Charge(49999);
  EXPECT_EQ(bucket.GetFill(), 40000u);
  EXPECT_EQ(bucket.GetBacklog(), 10000u);
  bucket.Drain(1016);  // 16 ms is not more than the step
  EXPECT_EQ(bucket.GetBacklog(), 10000u);
  bucket.Drain(1030);  // 30 ms x 200 bits/ms = 6000
  EXPECT_EQ(bucket.GetBacklog(), 4000u);
  bucket.Drain(1080);  // 10000 more: the backlog empties and the burst fill loses it all
  EXPECT_EQ(bucket.GetBacklog(), 0u);
  EXPECT_EQ(bucket.GetFill(), 30000u);
  bucket.SetRate(100000);  // burst 20000: fill cut down to it
  EXPECT_EQ(bucket.GetFill(), 20000u);
}

TEST(PacingBucket, LargestRateDoesNotOverflow) {
  CPacingBucket bucket(2147483647);
  EXPECT_EQ(bucket.GetBurstSize(), 429496729u);  // 2147483647 x 200 / 1000 in 64 bits
  bucket.Drain(0xFFFFFFF0u);
  bucket.Charge(0xFFFFFFFFu);
  bucket.Charge(0xFFFFFFFFu);  // the backlog saturates instead of wrapping
  EXPECT_EQ(bucket.GetBacklog(), 0xFFFFFFFFu);
  EXPECT_TRUE(bucket.Refuses(0xFFFFFFF0u, 1));
  // 17 ms at the largest rate is 36507221 bits; 17 x rate wraps in 32 bits.
  CPacingBucket second(2147483647);
  second.Drain(100);
  second.Charge(429496729u + 50000000u);
  second.Drain(117);
  EXPECT_EQ(second.GetBacklog(), 50000000u - 36507221u);
  // Across the clock wrap, with an elapsed time whose product exceeds 32 bits many times over.
  second.Drain(117 + 3000000);
  EXPECT_EQ(second.GetBacklog(), 0u);
  EXPECT_EQ(second.GetFill(), 0u);
}

TEST(RoundTripRing, MeanOfTheLastFourSamples) {
  CRoundTripRing ring;
  EXPECT_FLOAT_EQ(ring.GetAverage(), 200.0f);
  ring.AddSample(100);
  EXPECT_FLOAT_EQ(ring.GetAverage(), 100.0f);
  ring.AddSample(200);
  ring.AddSample(300);
  ring.AddSample(400);
  EXPECT_FLOAT_EQ(ring.GetAverage(), 250.0f);
  ring.AddSample(0xFFFFFFFFu);  // replaces 100; the sum is taken in 64 bits
  EXPECT_FLOAT_EQ(ring.GetAverage(), static_cast<float>((900.0 + 4294967295.0) / 4));
}

TEST(Histories, RatiosAndRates) {
  CDeliveryHistory delivery;
  EXPECT_FLOAT_EQ(delivery.GetLossRatio(), 0.0f);
  delivery.Push(false);
  EXPECT_FLOAT_EQ(delivery.GetLossRatio(), 1.0f);
  for (int i = 0; i < 3; ++i) delivery.Push(true);
  EXPECT_FLOAT_EQ(delivery.GetLossRatio(), 0.25f);
  for (int i = 0; i < 64; ++i) delivery.Push(true);  // the resend has left the 64 outcomes
  EXPECT_FLOAT_EQ(delivery.GetLossRatio(), 0.0f);

  CDropHistory drops;
  EXPECT_FLOAT_EQ(drops.GetMean(), 0.0f);
  drops.Push(1.0f);
  drops.Push(0.0f);
  EXPECT_FLOAT_EQ(drops.GetMean(), 0.5f);

  CBandwidthHistory history;
  const uint32_t t0 = 0xFFFFFF00u;                                   // across the wrap
  for (uint32_t i = 0; i < 40; ++i) history.Add(1000, t0 + i * 50);  // 20000 bits per second
  EXPECT_NEAR(history.GetRate(t0 + 2000), 20000u, 1500u);
  EXPECT_EQ(CBandwidthHistory().GetRate(5), 0u);
}

}  // namespace
}  // namespace qv
