// The daemon's poll loop over its listening socket and its connections.
#include "engine/online/local/daemon/server/DaemonServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace qv {

// Runs the daemon's sockets on one thread. After Listen has bound the port, Run polls the wake
// eventfd, the listening socket and the connections; Pass feeds received bytes to a session, and
// Flush sends what the session has queued. Nothing is closed in the middle of a pass: Pass and
// Flush only set hungUp, and Run drops finished connections at its end, so the indexes shared with
// the poll array stay true. Stop touches just the atomic flag and the eventfd, which is why
// another thread may call it.
struct DaemonServer::Connection {
  Connection(int socket, LocalUniverse& universe, const DaemonToken& token,
             const DaemonClientFactory& factory)
      : fd(socket), session(universe, token, factory), opened(std::chrono::steady_clock::now()) {}
  ~Connection() { close(fd); }
  // Still waiting for its hello after kHelloTimeout: it holds a slot for nothing.
  bool Silent() const {
    // A session gets its user only when its hello succeeds, so a valid user ends this timeout.
    // Closed sessions are left to their own rule in Run, which lets the error message drain first.
    return !session.User().IsValid() && !session.Closed() &&
           std::chrono::steady_clock::now() - opened > std::chrono::milliseconds(kHelloTimeoutMs);
  }
  int fd;
  DaemonSession session;
  std::chrono::steady_clock::time_point opened;
  bool hungUp = false;
};

DaemonServer::DaemonServer(LocalUniverse& universe, const DaemonToken& token, DaemonClientFactory factory)
    : universe_(universe), token_(token), factory_(std::move(factory)) {
  // Non-blocking, so neither the write in Stop nor the read in Run can hang. A failure leaves -1
  // here and is reported by Listen.
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

DaemonServer::~DaemonServer() {
  connections_.clear();
  if (listenFd_ >= 0) close(listenFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool DaemonServer::Listen(uint16_t port, std::string& error) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0 || wakeFd_ < 0) {
    error = std::string("no socket (") + std::strerror(errno) + ")";
    return false;
  }
  const int yes = 1;
  // Lets a restarted daemon bind its port while old connections still linger in TIME_WAIT.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listenFd_, 16) != 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (" + std::strerror(errno) + ")";
    return false;
  }
  // With port 0 the kernel picks the port, so the real number is read back before it goes into
  // port_ and the token.
  socklen_t length = sizeof(address);
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  token_.port = port_;
  return true;
}

void DaemonServer::Stop() {
  // The flag is set before the wake-up, so a loop woken by the eventfd finds it set. If the write
  // fails, the poll timeout still brings the loop back to the flag.
  stopping_.store(true);
  const uint64_t one = 1;
  if (wakeFd_ >= 0) {
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof(one));
  }
}

void DaemonServer::Run() {
  std::vector<pollfd> fds;
  while (!stopping_.load()) {
    fds.clear();
    // Slots 0 and 1 are fixed, so connection i sits at fds[i + 2]; the passes below rely on this
    // order.
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& connection : connections_) {
      short events = 0;
      // Leaving out POLLIN is what pauses reading. POLLOUT is asked for only with output waiting,
      // because an idle socket is nearly always writable and poll would return at once.
      if (connection->session.OutputSize() < kOutputHighWater) events |= POLLIN;
      if (connection->session.OutputSize() > 0) events |= POLLOUT;
      fds.push_back({connection->fd, events, 0});
    }
    // The timeout lets items that come from the universe's clock (time-outs) go out without a
    // client's request.
    const int ready = poll(fds.data(), fds.size(), 20);
    if (ready < 0 && errno != EINTR) break;
    if (stopping_.load()) break;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      uint64_t count = 0;
      [[maybe_unused]] auto got = read(wakeFd_, &count, sizeof(count));
    }
    const size_t polled = connections_.size();
    // After a timeout or EINTR the revents mean nothing, so 0 is passed and Pass only flushes.
    // Accept comes after this loop because a new connection has no slot in fds yet.
    for (size_t i = 0; i < polled; ++i) Pass(*connections_[i], ready > 0 ? fds[i + 2].revents : 0);
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) Accept();
    // Every user's items go out after the pass, so a packet's notification leaves with the pass
    // that queued it.
    for (auto& connection : connections_) {
      connection->session.CollectItems();
      Flush(*connection);
    }
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) {
      return c->hungUp || c->Silent() || (c->session.Closed() && c->session.OutputSize() == 0);
    });
    connectionCount_.store(connections_.size(), std::memory_order_relaxed);
  }
  connections_.clear();
  connectionCount_.store(0, std::memory_order_relaxed);
}

void DaemonServer::Accept() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Connections over the limit are accepted and closed rather than left waiting, since a filled
    // backlog would keep the listening socket readable and the loop spinning.
    if (connections_.size() >= kMaxDaemonConnections) {
      close(fd);
      continue;
    }
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    // The session keeps references to token_ and factory_, so both members must outlive the
    // connections.
    connections_.push_back(std::make_unique<Connection>(fd, universe_, token_, factory_));
  }
}

void DaemonServer::Pass(Connection& connection, short events) {
  if ((events & (POLLIN | POLLHUP | POLLERR)) != 0 && !connection.session.Closed()) {
    uint8_t buffer[64 * 1024];
    for (;;) {
      const ssize_t got = read(connection.fd, buffer, sizeof(buffer));
      if (got > 0) {
        connection.session.Receive(buffer, static_cast<size_t>(got));
        // Bytes not read yet stay in the kernel's socket buffer, which in time slows the sender
        // down.
        if (connection.session.Closed() || connection.session.OutputSize() >= kOutputHighWater) break;
        continue;
      }
      // Zero means the peer has ended its stream; errno counts only when got is negative. Once
      // hungUp is set, Flush sends nothing more.
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) connection.hungUp = true;
      if (got < 0 && errno == EINTR) continue;
      break;
    }
  }
  Flush(connection);
}

void DaemonServer::Flush(Connection& connection) {
  // The size is asked for anew each round because Consume may serve held-back requests and so
  // queue more output.
  while (!connection.hungUp && connection.session.OutputSize() > 0) {
    // MSG_NOSIGNAL turns a write to a gone peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t sent =
        send(connection.fd, connection.session.Output(), connection.session.OutputSize(), MSG_NOSIGNAL);
    if (sent > 0) {
      connection.session.Consume(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A closed session's last words are sent only if the socket takes them now.
      if (connection.session.Closed()) connection.hungUp = true;
      return;
    }
    connection.hungUp = true;
  }
}

}  // namespace qv
