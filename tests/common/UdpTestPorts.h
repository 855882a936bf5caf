// UDP ports for tests that host, join or probe over 127.0.0.1.
// - HeldUdpPort: a socket bound on every address holds a port for the object's life: nobody can
//   host on it, and a join to it never gets an answer.
// - FreeUdpPort: a port that was free a moment ago (another process may still take it first).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace qv::test {

class HeldUdpPort {
 public:
  HeldUdpPort() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof(address);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~HeldUdpPort() {
    if (fd_ >= 0) close(fd_);
  }
  HeldUdpPort(const HeldUdpPort&) = delete;
  HeldUdpPort& operator=(const HeldUdpPort&) = delete;

  // 0 when no port could be had.
  uint16_t Port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

inline uint16_t FreeUdpPort() { return HeldUdpPort().Port(); }

}  // namespace qv::test
