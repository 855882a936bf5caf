/*
 * Times round trips over loopback by sending one datagram at a time and waiting for its echo. The
 * calling thread sends and measures, while a second thread returns whatever arrives to the address
 * it came from. The first 8 bytes of each datagram hold the trip number, which ties an echo to its
 * trip. The second thread uses the echo socket and writes its CPU time, so it is joined before the
 * totals are built.
 */
#include "bench/net/transport/RawUdpFloor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/net/transport/TransportHarness.h"

namespace qv::bench {
namespace {

struct Socket {
  int fd = -1;
  sockaddr_in address{};
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  bool Open() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    socklen_t length = sizeof address;
    // Port 0 lets the kernel pick a free port; reading the name back stores it in address, which
    // the other side sends to.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    // A lost datagram would hang a blocking ping-pong; give up after a second instead.
    timeval timeout{1, 0};
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
  }
};

}  // namespace

FloorResult RunRawUdpPingPong(uint64_t roundTrips, uint32_t datagramBytes) {
  FloorResult result;
  Socket ping;
  Socket echo;
  if (!ping.Open() || !echo.Open()) {
    result.failure = std::string("socket setup: ") + std::strerror(errno);
    return result;
  }
  // The trip number takes 8 bytes, so a request for 4 is raised to 8 to keep the copy inside the
  // buffer.
  datagramBytes = std::max<uint32_t>(datagramBytes, 8);
  std::atomic<bool> stop{false};
  double echoCpu = 0.0;
  std::thread echoThread([&] {
    const double cpu0 = ThreadCpuSeconds();
    std::vector<uint8_t> buffer(65536);
    while (!stop.load(std::memory_order_acquire)) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          recvfrom(echo.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      // A receive timeout lands here too, which brings the loop back to its stop check.
      if (got <= 0) continue;
      sendto(echo.fd, buffer.data(), static_cast<size_t>(got), 0, reinterpret_cast<const sockaddr*>(&from),
             length);
    }
    echoCpu = ThreadCpuSeconds() - cpu0;
  });

  const double cpu0 = ThreadCpuSeconds();
  std::vector<uint8_t> out(datagramBytes, 0x5a);
  std::vector<uint8_t> in(65536);
  std::vector<float> rttUs;
  rttUs.reserve(roundTrips);
  const uint64_t start = SteadyNs();
  for (uint64_t i = 0; i < roundTrips; ++i) {
    const uint64_t sent = SteadyNs();
    std::memcpy(out.data(), &i, 8);
    if (sendto(ping.fd, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&echo.address),
               sizeof echo.address) < 0) {
      result.failure = std::string("sendto: ") + std::strerror(errno);
      break;
    }
    // ~i differs from every i, so at least one receive happens; an echo with another number is
    // skipped.
    uint64_t echoed = ~i;
    while (echoed != i) {
      const ssize_t got = recv(ping.fd, in.data(), in.size(), 0);
      if (got < 8) {
        result.failure = "no echo within 1 s";
        break;
      }
      std::memcpy(&echoed, in.data(), 8);
    }
    // The break above leaves only the inner loop; this one ends the run before a failed trip is
    // recorded.
    if (!result.failure.empty()) break;
    rttUs.push_back(static_cast<float>(static_cast<double>(SteadyNs() - sent) * 1e-3));
  }
  result.seconds = static_cast<double>(SteadyNs() - start) * 1e-9;
  const double pingCpu = ThreadCpuSeconds() - cpu0;
  stop = true;
  // Wake the echo thread out of its blocking receive.
  sendto(ping.fd, out.data(), 8, 0, reinterpret_cast<const sockaddr*>(&echo.address), sizeof echo.address);
  echoThread.join();

  result.roundTrips = rttUs.size();
  result.cpuSeconds = pingCpu + echoCpu;
  if (!rttUs.empty()) {
    std::sort(rttUs.begin(), rttUs.end());
    result.p50Us = rttUs[rttUs.size() / 2];
    // With 200 sorted samples p50 is index 100 and p99 index 198.
    result.p99Us = rttUs[std::min(rttUs.size() - 1, rttUs.size() * 99 / 100)];
  }
  result.ok = result.failure.empty();
  return result;
}

}  // namespace qv::bench
