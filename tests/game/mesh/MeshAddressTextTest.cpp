// "Game.Mesh.Join" takes "a.b.c.d:port" and "Game.Mesh.JoinUser" a decimal 64-bit user id;
// anything else is refused and leaves the output alone.
#include <gtest/gtest.h>

#include <string>

#include "game/MeshAddressText.h"

namespace game {
namespace {

TEST(MeshAddressText, ParsesDottedAddressAndPortInHostOrder) {
  struct Case {
    const char* text;
    uint32_t ipv4;
    uint16_t port;
  };
  for (const Case& c : {Case{"127.0.0.1:27888", 0x7F000001u, 27888}, Case{"10.1.2.3:1", 0x0A010203u, 1},
                        Case{"255.255.255.255:65535", 0xFFFFFFFFu, 65535}, Case{"0.0.0.0:80", 0u, 80}}) {
    SCOPED_TRACE(c.text);
    qv::MeshAddress address;
    ASSERT_TRUE(ParseMeshAddress(c.text, &address));
    EXPECT_EQ(address.GetIpv4(), c.ipv4);
    EXPECT_EQ(address.GetPort(), c.port);
    EXPECT_EQ(address.high >> 16, 0u) << "the padding must be 0 for address equality";
  }
}

TEST(MeshAddressText, RefusesAnythingElse) {
  const std::string tooLong(300, '1');
  for (const char* text :
       {"", "127.0.0.1", "127.0.0.1:", ":27888", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:99999999999",
        "127.0.0.1:27888x", "127.0.0.1:-1", "127.0.0.1: 80", "127.0.0.1:+80", "127.0.0:80", "256.0.0.1:80",
        "localhost:80", "1.2.3.4.5:80", "127.0.0.1:80:81", " 127.0.0.1:80", "::1:80", tooLong.c_str()}) {
    SCOPED_TRACE(text);
    // Both halves start nonzero, so a refused text that had written even one of them would show in
    // the comparison below.
    qv::MeshAddress address{1, 2};
    EXPECT_FALSE(ParseMeshAddress(text, &address));
    EXPECT_EQ(address, (qv::MeshAddress{1, 2}));
  }
  // The output is null as well, so the refusal has to come before anything is written through it.
  EXPECT_FALSE(ParseMeshAddress(nullptr, nullptr));
}

TEST(MeshUserIdText, ParsesDecimalIdsUpToTheLargest) {
  struct Case {
    const char* text;
    uint64_t user;
  };
  for (const Case& c : {Case{"1", 1}, Case{"76561197960265729", 0x0110000100000001ull},
                        Case{"0076561197960265729", 0x0110000100000001ull},
                        Case{"18446744073709551615", 0xFFFFFFFFFFFFFFFFull}}) {
    SCOPED_TRACE(c.text);
    uint64_t user = 7;
    ASSERT_TRUE(ParseMeshUserId(c.text, &user));
    EXPECT_EQ(user, c.user);
  }
}

// Leading zeros count towards the length: 0076561197960265729 has 19 digits and parses above, but
// the largest id behind four zeros has 24 and is refused, though its value would fit.
TEST(MeshUserIdText, RefusesAnythingElse) {
  // One past the largest id, and the largest with more digits than fit, must not wrap around.
  for (const char* text :
       {"", "0", "00", "18446744073709551616", "99999999999999999999", "000018446744073709551615", "-1", "+1",
        " 1", "1 ", "0x10", "1e5", "12a", "1.0", "127.0.0.1:27888"}) {
    SCOPED_TRACE(text);
    // A start value other than 0 tells an untouched output from one that was cleared on refusal.
    uint64_t user = 7;
    EXPECT_FALSE(ParseMeshUserId(text, &user));
    EXPECT_EQ(user, 7u);
  }
  EXPECT_FALSE(ParseMeshUserId(nullptr, nullptr));
}

}  // namespace
}  // namespace game
