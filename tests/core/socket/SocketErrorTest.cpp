/*
 * Checks the translation of errno into the engine's socket error codes and Winsock-style names,
 * then the same functions on a real UDP socket. The table tests set errno by hand, so they need no
 * network. The socket test relies on order: each error is read right after the call that caused
 * it, before another call can change errno.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "engine/core/socket/Sockets.h"

namespace qv {
namespace {

TEST(SocketErrorTest, MapsErrnoToEngineCodes) {
  const struct {
    int error;
    uint32_t code;
  } cases[] = {
      {EAGAIN, kSocketErrorWouldBlock},
      {EWOULDBLOCK, kSocketErrorWouldBlock},
      {ECONNRESET, kSocketErrorPeerReset},
      {ECONNREFUSED, kSocketErrorPeerReset},
      {EINVAL, kSocketErrorOther},
      {EHOSTUNREACH, kSocketErrorOther},
      {0, kSocketErrorOther},
  };
  for (const auto& c : cases) {
    // Set anew for every row, directly before the call that reads it.
    errno = c.error;
    EXPECT_EQ(GetSocketError(), c.code) << "errno " << c.error;
  }
  // Pins the numbers themselves, since the table above compares only by constant and would still
  // pass if the values changed.
  EXPECT_EQ(kSocketErrorOther, 0x10000000u);
  EXPECT_EQ(kSocketErrorWouldBlock, 0x10000001u);
  EXPECT_EQ(kSocketErrorPeerReset, 0x10000002u);
}

TEST(SocketErrorTest, NamesErrorsAfterWinsock) {
  const struct {
    int error;
    const char* name;
  } cases[] = {
      {EINTR, "WSAEINTR"},
      {EAGAIN, "WSAEWOULDBLOCK"},
      {ECONNRESET, "WSAECONNRESET"},
      {ECONNREFUSED, "WSAECONNREFUSED"},
      {EMSGSIZE, "WSAEMSGSIZE"},
      {EADDRINUSE, "WSAEADDRINUSE"},
      {EREMOTE, "WSAEREMOTE"},
      {ENOENT, "<unknown>"},
      {0, "<unknown>"},
      {12345, "<unknown>"},
  };
  for (const auto& c : cases) {
    errno = c.error;
    EXPECT_STREQ(GetSocketErrorName(), c.name) << "errno " << c.error;
  }
}

TEST(SocketErrorTest, ClearSocketErrorForgetsTheError) {
  // Starts from an error that has a name, so that "<unknown>" afterwards shows it was really
  // cleared.
  errno = ECONNRESET;
  ClearSocketError();
  EXPECT_EQ(errno, 0);
  EXPECT_STREQ(GetSocketErrorName(), "<unknown>");
}

TEST(SocketHandleTest, NonBlockingReceiveWouldBlock) {
  ASSERT_EQ(SocketStartup(), 0);
  const SocketHandle socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(socket, kInvalidSocket);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // Loopback address; the port stays 0 from the initialiser, so the system picks a free one and
  // the test cannot clash with a port in use.
  local.sin_addr.s_addr = htonl(0x7f000001);
  ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);

  ASSERT_TRUE(SetSocketNonBlocking(socket, true));
  char byte = 0;
  // Clears what earlier calls may have left, so the error read below must come from recv. Nothing
  // was sent to this socket, so a blocking recv would wait here for ever.
  ClearSocketError();
  EXPECT_EQ(recv(socket, &byte, 1, 0), -1);
  EXPECT_EQ(GetSocketError(), kSocketErrorWouldBlock);
  EXPECT_STREQ(GetSocketErrorName(), "WSAEWOULDBLOCK");

  ASSERT_TRUE(SetSocketNonBlocking(socket, false));
  // Asks the system for the flag itself instead of trusting the return value.
  EXPECT_EQ(fcntl(socket, F_GETFL, 0) & O_NONBLOCK, 0);

  EXPECT_TRUE(CloseSocket(socket));
  // The descriptor is already closed, so the second close must fail with EBADF.
  EXPECT_FALSE(CloseSocket(socket));
  EXPECT_STREQ(GetSocketErrorName(), "WSAEBADF");
  EXPECT_FALSE(SetSocketNonBlocking(kInvalidSocket, true));
  EXPECT_EQ(SocketCleanup(), 0);
}

}  // namespace
}  // namespace qv
