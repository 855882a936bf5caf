/*
 * Implements the datagram socket on system UDP calls, with an eventfd beside it so that another
 * thread can end a Wait. OpenAndBind stores the descriptor only once it is non-blocking and bound;
 * the other calls load it once and treat a negative value as closed. Wait polls both descriptors,
 * and ReceiveFrom then takes the datagram without blocking. The eventfd lives as long as the
 * object, so it outlasts Close and a later reopening.
 */
#include "engine/net/environment/PosixDatagramSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "engine/core/socket/Sockets.h"

namespace qv {

namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& e) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(e.address);
  sa.sin_port = htons(e.port);
  return sa;
}

Ipv4Endpoint FromSockaddr(const sockaddr_in& sa) {
  return Ipv4Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

// Reads a clock that changes to the wall time don't move, so a deadline built from it holds. 3 s
// and 250000000 ns give 3250.
int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

CPosixDatagramSocket::CPosixDatagramSocket() {
  // Without the wake descriptor (descriptors exhausted) Wait still works, only Wake cannot
  // shorten it.
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CPosixDatagramSocket::~CPosixDatagramSocket() {
  Close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool CPosixDatagramSocket::OpenAndBind(const Ipv4Endpoint& local) {
  Close();
  // SOCK_CLOEXEC sets FD_CLOEXEC atomically, so no child started meanwhile inherits the socket.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return false;
  const sockaddr_in sa = ToSockaddr(local);
  if (!SetSocketNonBlocking(fd, true) ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) {
    ::close(fd);
    return false;
  }
  fd_.store(fd);
  return true;
}

int CPosixDatagramSocket::SendTo(const void* data, size_t size, const Ipv4Endpoint& to) {
  const int fd = fd_.load();
  if (fd < 0 || size > kMaxDatagramSize) return -1;
  const sockaddr_in sa = ToSockaddr(to);
  for (;;) {
    const ssize_t sent =
        ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa));
    if (sent >= 0) return static_cast<int>(sent);
    // A signal interrupted the call before anything was sent, so it is tried again.
    if (errno != EINTR) return -1;
  }
}

DatagramReceive CPosixDatagramSocket::ReceiveFrom(void* buffer, size_t capacity, size_t* received,
                                                  Ipv4Endpoint* from) {
  if (received) *received = 0;
  const int fd = fd_.load();
  if (fd < 0) return DatagramReceive::kError;
  for (;;) {
    sockaddr_in sa;
    // recvfrom overwrites the length with the size of the address, so it is set afresh for every
    // try.
    socklen_t length = sizeof(sa);
    std::memset(&sa, 0, sizeof(sa));
    // MSG_TRUNC makes recvfrom return the datagram's real length, so a cut is visible.
    const ssize_t n = ::recvfrom(fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &length);
    if (n >= 0) {
      // A 1500-byte datagram read with a capacity of 1200 gives n = 1500; the system discards the
      // rest, and the received size stays 0.
      if (static_cast<size_t>(n) > capacity) return DatagramReceive::kTruncated;
      if (received) *received = static_cast<size_t>(n);
      if (from) *from = FromSockaddr(sa);
      return DatagramReceive::kDatagram;
    }
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      case EWOULDBLOCK:
#endif
      // A queued ICMP report belongs to an earlier send; nothing to read.
      case ECONNREFUSED:
        return DatagramReceive::kNothing;
      default:
        return DatagramReceive::kError;
    }
  }
}

DatagramWait CPosixDatagramSocket::Wait(uint32_t timeoutMs) {
  const int fd = fd_.load();
  if (fd < 0) return DatagramWait::kError;
  // The deadline is fixed once, so a retry after a signal waits only for the time left.
  const int64_t deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int64_t left = deadline - MonotonicMs();
    // poll takes an int and reads a negative timeout as endless, so the time left is clamped to
    // 0..INT_MAX.
    const int timeout = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
    const int ready = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return DatagramWait::kError;
    }
    // Wake first: a stop request must not wait behind a stream of datagrams.
    if (wakeFd_ >= 0 && (fds[1].revents & POLLIN)) {
      // Reading resets the eventfd counter to 0, so several Wake calls before this point end one
      // Wait, not several.
      eventfd_t value;
      eventfd_read(wakeFd_, &value);
      return DatagramWait::kWoken;
    }
    if (fds[0].revents & POLLNVAL) return DatagramWait::kError;
    // POLLERR/POLLHUP too: the next ReceiveFrom reports what happened.
    if (fds[0].revents) return DatagramWait::kReadable;
    // A timeout clamped to INT_MAX can run out before the deadline, and the loop then polls again.
    if (ready == 0 && MonotonicMs() >= deadline) return DatagramWait::kTimeout;
  }
}

void CPosixDatagramSocket::Wake() {
  if (wakeFd_ >= 0) eventfd_write(wakeFd_, 1);
}

bool CPosixDatagramSocket::GetLocalAddress(Ipv4Endpoint* local) const {
  const int fd = fd_.load();
  if (fd < 0) return false;
  sockaddr_in sa;
  socklen_t length = sizeof(sa);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET)
    return false;
  *local = FromSockaddr(sa);
  return true;
}

void CPosixDatagramSocket::Close() {
  // The exchange hands the old descriptor to one caller only, so a second Close, such as the one
  // in the destructor, does nothing.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) CloseSocket(fd);
}

bool CPosixDatagramSocket::IsOpen() const { return fd_.load() >= 0; }

std::unique_ptr<IDatagramSocket> CPosixDatagramSocketFactory::CreateSocket() {
  return std::make_unique<CPosixDatagramSocket>();
}

}  // namespace qv
