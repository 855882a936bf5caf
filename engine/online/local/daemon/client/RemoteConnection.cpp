// The engine's socket to the daemon: hello, request and answer, items aside.
#include "engine/online/local/daemon/client/RemoteConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/online/local/context/UniverseText.h"

namespace qv {

// Carries requests to the daemon over one TCP socket and matches each answer to its request, with
// mutex_ letting one exchange run at a time. Call sends a numbered request and reads frames until
// the answer comes, putting items that arrive first into items_; TakeItems later empties that
// queue along with whatever the socket already holds. A failure goes through Break, which closes
// the socket and makes later calls fail at once.
RemoteConnection::~RemoteConnection() { Close(); }

void RemoteConnection::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!broken_.load()) brokenReason_ = "closed";
  broken_.store(true, std::memory_order_release);
}

std::string RemoteConnection::BrokenReason() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return broken_.load() ? brokenReason_ : std::string();
}

// Called with mutex_ held, so it takes no lock. The first reason is kept: later failures are often
// just consequences of it.
void RemoteConnection::Break(const std::string& why) {
  if (!broken_.load()) brokenReason_ = why;
  broken_.store(true, std::memory_order_release);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool RemoteConnection::Connect(const DaemonToken& token, const std::string& persona, OnlineId wanted,
                               std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(token.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    error = "no daemon at 127.0.0.1:" + std::to_string(token.port) + " (" + std::strerror(errno) + ")";
    Break(error);
    return false;
  }
  const int yes = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
  // Cleared before the hello, because Break records a reason only when not yet broken; otherwise a
  // failed hello would report an old reason or none.
  broken_.store(false);
  brokenReason_.clear();

  DaemonWriter hello(DaemonMessage::kHello);
  hello.PutU32(kProtocolVersion);
  hello.PutBytes(token.token.data(), token.token.size());
  // Cut between characters: a lead byte left at the end would make the name ill-formed.
  hello.PutText(std::string_view(persona).substr(0, CutUtf8(persona, kMaxPersonaBytes)));
  hello.PutId(wanted);
  bool timedOut = false;
  if (!SendAll(hello.Finish()) || !NextFrame(body_, kCallTimeoutMs, timedOut)) {
    // SendAll and NextFrame have already called Break for a failed socket; a timeout is left to
    // the caller.
    if (timedOut) Break("the daemon did not answer the hello");
    error = brokenReason_;
    return false;
  }
  DaemonReader reader(body_.data(), body_.size());
  const DaemonMessage type = reader.ReadType();
  if (type == DaemonMessage::kError) {
    Break("the daemon refused the connection: " + reader.GetText());
    error = brokenReason_;
    return false;
  }
  // The fields are read before the type is checked; a wrong type, leftover bytes or an invalid id
  // all end in the same refusal below.
  user_ = reader.GetId();
  appId_ = reader.GetU32();
  if (type != DaemonMessage::kWelcome || !reader.AtEnd() || !user_.IsValid()) {
    Break("the daemon's welcome is malformed");
    error = brokenReason_;
    return false;
  }
  return true;
}

bool RemoteConnection::SendAll(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part: of 1000 bytes it may accept 600, and the next round offers the 400
    // from offset 600. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
    const ssize_t got = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      Break(std::string("the daemon's connection failed (") + std::strerror(errno) + ")");
      return false;
    }
    sent += static_cast<size_t>(got);
  }
  return true;
}

bool RemoteConnection::NextFrame(std::vector<uint8_t>& body, int timeoutMs, bool& timedOut) {
  timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One recv can bring several frames, so buffered ones are served before the socket is touched.
    if (frames_.NextFrame(body)) return true;
    if (frames_.Failed()) {
      Break("the daemon sent " + frames_.Error());
      return false;
    }
    if (fd_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The wait is what remains of one deadline: with a timeout of 5000 ms and a partial frame
    // after 1200, the next poll gets about 3800. The floor of 0 matters because poll takes a
    // negative timeout as no limit.
    pollfd entry{fd_, POLLIN, 0};
    const int ready =
        poll(&entry, 1, timeoutMs == 0 ? 0 : static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      // Not a break in itself: for TakeItems, which waits 0 ms, it just means that nothing more
      // has arrived.
      timedOut = true;
      return false;
    }
    uint8_t buffer[64 * 1024];
    const ssize_t got = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) {
      Break(got == 0 ? "the daemon closed the connection"
                     : std::string("the daemon's connection failed (") + std::strerror(errno) + ")");
      return false;
    }
    frames_.Append(buffer, static_cast<size_t>(got));
  }
}

// True means the frame is used up, even when it led to Break, so callers check broken_ afterwards.
// False leaves the frame to the caller.
bool RemoteConnection::HandleAside(const std::vector<uint8_t>& body) {
  DaemonReader reader(body.data(), body.size());
  const DaemonMessage type = reader.ReadType();
  if (type == DaemonMessage::kItem) {
    UniverseItem item;
    if (!DecodeItem(reader, item)) {
      Break("the daemon sent a bad item: " + reader.Error());
      return true;
    }
    items_.push_back(std::move(item));
    return true;
  }
  if (type == DaemonMessage::kError) {
    Break("the daemon closed the connection: " + reader.GetText());
    return true;
  }
  return false;
}

bool RemoteConnection::Call(DaemonMessage type, const std::function<void(DaemonWriter&)>& args,
                            const std::function<void(DaemonReader&)>& read) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (broken_.load()) return false;
  const uint32_t sequence = ++sequence_;
  DaemonWriter request(type);
  request.PutU32(sequence);
  if (args) args(request);
  if (!SendAll(request.Finish())) return false;
  for (;;) {
    bool timedOut = false;
    if (!NextFrame(body_, kCallTimeoutMs, timedOut)) {
      // The connection cannot go on after this: the late answer would reach the next call with the
      // wrong sequence number.
      if (timedOut) Break("the daemon did not answer in time");
      return false;
    }
    if (HandleAside(body_)) {
      if (broken_.load()) return false;
      continue;
    }
    DaemonReader reader(body_.data(), body_.size());
    if (reader.ReadType() != DaemonMessage::kAnswer || reader.GetU32() != sequence) {
      Break("the daemon answered out of turn");
      return false;
    }
    const bool served = reader.GetBool();
    if (served && read) read(reader);
    // read must consume the answer exactly; one byte too few or too many breaks the connection. An
    // unserved answer ends after its flag.
    if (reader.Failed() || !reader.AtEnd()) {
      Break("the daemon's answer is malformed");
      return false;
    }
    return served;
  }
}

void RemoteConnection::TakeItems(std::vector<UniverseItem>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool timedOut = false;
  while (!broken_.load() && NextFrame(body_, 0, timedOut)) {
    if (!HandleAside(body_)) Break("the daemon sent an answer nobody asked for");
  }
  // Runs after a break too, so items received before it are still handed over, in order of
  // arrival.
  for (auto& item : items_) out.push_back(std::move(item));
  items_.clear();
}

}  // namespace qv
