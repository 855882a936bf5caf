#include <gtest/gtest.h>

#include <string>

#include "engine/core/socket/Sockets.h"
#include "tests/core/socket/StubHostResolver.h"

namespace qv {
namespace {

using test::StubHostResolver;

class HostAndPortTest : public ::testing::Test {
 protected:
  HostAndPortTest() {
    resolver_.Add(
        "server.test",
        {{AF_INET6, 0}, {AF_INET, 0x0a000001}, {AF_INET6, 0}, {AF_INET, 0x0a000002}, {AF_INET6, 0}});
    resolver_.Add("zero.test", {{AF_INET, 0x0a000001}, {AF_INET, 0}});
    resolver_.Add("broadcast.test", {{AF_INET, 0xffffffff}});
    resolver_.Add("v6only.test", {{AF_INET6, 0}});
    resolver_.Add("empty.test", {});
    resolver_.Add("010.0.0.1", {{AF_INET, 0x08000001}});
    // A name of 255 characters is the longest the cases accept; one more character is refused.
    resolver_.Add(std::string(255, 'h'), {{AF_INET, 0x0b000001}});
  }

  StubHostResolver resolver_;
  // Declared after resolver_ because it is built from it: members are built in this order and
  // destroyed in reverse, so the override ends while the resolver still exists.
  ScopedHostResolverOverride override_{resolver_};
};

struct HostAndPortCase {
  std::string text;
  bool ok;
  uint32_t address;  // when ok
  uint16_t port;     // when ok; the port before the call is 4242
};

TEST_F(HostAndPortTest, ParsesHostsAndPorts) {
  const std::string longest(255, 'h');
  const HostAndPortCase cases[] = {
      {"127.0.0.1:27888", true, 0x7f000001, 27888},
      {"192.168.0.1", true, 0xc0a80001, 4242},  // no colon: the port stays
      {"192.168.0.1:", true, 0xc0a80001, 0},    // nothing after the colon: port 0
      {"192.168.0.1:0", true, 0xc0a80001, 0},
      {"192.168.0.1:65535", true, 0xc0a80001, 65535},
      {"192.168.0.1:00080", true, 0xc0a80001, 80},
      {"192.168.0.1: +80", true, 0xc0a80001, 80},
      {"255.255.255.255:80", false, 0, 0},
      {"0.0.0.0:80", false, 0, 0},
      {"192.168.0.1:65536", false, 0, 0},
      {"192.168.0.1:70000", false, 0, 0},
      {"192.168.0.1:99999999999999999999", false, 0, 0},
      {"192.168.0.1:-1", false, 0, 0},
      {"192.168.0.1:80x", false, 0, 0},
      {"192.168.0.1:abc", false, 0, 0},
      {"192.168.0.1: ", false, 0, 0},
      {"192.168.0.1:80:90", false, 0, 0},
      {"server.test:1", true, 0x0a000002, 1},  // the last IPv4 result wins
      {"zero.test:1", false, 0, 0},            // ... even when it is 0.0.0.0
      {"broadcast.test:1", false, 0, 0},
      {"v6only.test:1", false, 0, 0},
      {"empty.test:1", false, 0, 0},
      {"unknown.test:1", false, 0, 0},
      {":80", false, 0, 0},
      {"", false, 0, 0},
      {longest + ":7", true, 0x0b000001, 7},
      {longest + "h:7", false, 0, 0},
      {longest + "h", false, 0, 0},
  };
  for (const HostAndPortCase& c : cases) {
    // Shortens the very long hosts in failure messages: the 257 characters of the longest host
    // with ":7" show as 20 characters and "... (257)".
    SCOPED_TRACE(c.text.size() > 40 ? c.text.substr(0, 20) + "... (" + std::to_string(c.text.size()) + ")"
                                    : c.text);
    // Recognisable values set before each call: a refused text must leave both as they are, and a
    // text without a colon must leave the port at 4242.
    uint32_t address = 0x12345678;
    uint16_t port = 4242;
    ASSERT_EQ(ParseHostAndPort(c.text.c_str(), &address, &port), c.ok);
    if (c.ok) {
      EXPECT_EQ(address, c.address);
      EXPECT_EQ(port, c.port);
    } else {
      EXPECT_EQ(address, 0x12345678u);
      EXPECT_EQ(port, 4242);
    }
  }
  // Each list the resolver handed out was released, also where the address was refused after the
  // lookup, as for zero.test.
  EXPECT_EQ(resolver_.Outstanding(), 0);
}

TEST_F(HostAndPortTest, NullTextIsRefused) {
  uint32_t address = 0;
  uint16_t port = 0;
  EXPECT_FALSE(ParseHostAndPort(nullptr, &address, &port));
  EXPECT_FALSE(ResolveHost(nullptr, &address));
}

TEST_F(HostAndPortTest, DottedTextIsNeverLookedUp) {
  uint32_t address = 0;
  EXPECT_TRUE(ResolveHost("10.20.30.40", &address));
  // Byte by byte: 0x0a is 10, 0x14 is 20, 0x1e is 30 and 0x28 is 40.
  EXPECT_EQ(address, 0x0a141e28u);
  EXPECT_FALSE(ResolveHost("255.255.255.255", &address));
  EXPECT_FALSE(ResolveHost("0.0.0.0", &address));
  // The two refused addresses were not looked up either: being refused does not send dotted text
  // to the resolver.
  EXPECT_TRUE(resolver_.Asked().empty());
}

TEST_F(HostAndPortTest, TextThatIsNotPlainDottedGoesToTheLookup) {
  // Leading zeros are octal to the classic parsers, so the lookup decides what they mean.
  uint32_t address = 0;
  EXPECT_TRUE(ResolveHost("010.0.0.1", &address));
  EXPECT_EQ(address, 0x08000001u);
  for (const char* text : {"1.2.3", "1.2.3.4.5", "256.0.0.1", "1.2.3.4 ", "1..2.3", "0x7f.0.0.1"}) {
    EXPECT_FALSE(ResolveHost(text, &address)) << text;
  }
  EXPECT_EQ(resolver_.Asked().size(), 7u);
}

TEST(AddressTextTest, FormatsMostSignificantByteFirst) {
  char text[kAddressTextSize];
  FormatIPv4(0x7f000001, text);
  EXPECT_STREQ(text, "127.0.0.1");
  FormatIPv4(0xffffffff, text);
  EXPECT_STREQ(text, "255.255.255.255");
  FormatIPv4AndPort(0xc0a80a01, 65535, text);
  EXPECT_STREQ(text, "192.168.10.1:65535");
  FormatIPv4AndPort(0, 0, text);
  EXPECT_STREQ(text, "0.0.0.0:0");

  char unknown[kUnknownAddressTextSize];
  SetUnknownAddressText(unknown);
  EXPECT_STREQ(unknown, "UNKNOWN");
}

TEST(AddressTextTest, FormattedTextParsesBack) {
  uint32_t address = 0;
  uint16_t port = 0;
  char text[kAddressTextSize];
  FormatIPv4AndPort(0xc0000201, 27888, text);
  ASSERT_TRUE(ParseHostAndPort(text, &address, &port));
  EXPECT_EQ(address, 0xc0000201u);
  EXPECT_EQ(port, 27888);
}

}  // namespace
}  // namespace qv
