#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/app/instance/RuntimeFolder.h"
#include "engine/app/instance/SingleInstance.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"

namespace qv {
namespace {

constexpr char kRaiseRequest[] = "raise";
constexpr size_t kRaiseRequestLength = sizeof(kRaiseRequest) - 1;
// Accepts per Poll(): a flood of connections cannot hold the main loop.
constexpr int kMaxAcceptsPerPoll = 16;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool FillSocketAddress(const char* path, sockaddr_un& address) {
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (strlen(path) >= sizeof(address.sun_path)) return false;
  StrCopy(address.sun_path, path, sizeof(address.sun_path));
  return true;
}

}  // namespace

CSingleInstanceGuard::CSingleInstanceGuard() = default;

CSingleInstanceGuard::~CSingleInstanceGuard() {
  for (PendingPeer& peer : pending_) CloseFd(peer.fd);
  if (listenFd_ >= 0) {
    CloseFd(listenFd_);
    unlink(socketPath_);  // still under the lock: no later instance owns this path yet
  }
  CloseFd(lockFd_);  // releases the flock
}

bool CSingleInstanceGuard::Fail(const char* what, int errnoValue) {
  if (errnoValue != 0) {
    StrFormat(error_, sizeof(error_), "%s: %s", what, strerror(errnoValue));
  } else {
    StrCopy(error_, what, sizeof(error_));
  }
  return false;
}

SingleInstanceResult CSingleInstanceGuard::Acquire(const char* runtimeFolder) {
  if (lockFd_ >= 0) return SingleInstanceResult::kFirstInstance;
  error_[0] = '\0';
  if (!ResolveRuntimeFolder(runtimeFolder, folder_, sizeof(folder_), error_, sizeof(error_))) {
    return SingleInstanceResult::kUnguarded;
  }
  char lockPath[320];
  StrFormat(lockPath, sizeof(lockPath), "%s/%s", folder_, kLockFileName);
  StrFormat(socketPath_, sizeof(socketPath_), "%s/%s", folder_, kSocketFileName);
  if (strlen(folder_) + 1 + strlen(kSocketFileName) >= sizeof(socketPath_)) {
    Fail("runtime folder path is too long for the instance socket", 0);
    return SingleInstanceResult::kUnguarded;
  }

  // O_NOFOLLOW: a planted symlink must not redirect the lock; O_NONBLOCK: a planted FIFO must
  // not hang the start.
  const int fd = open(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    Fail("cannot open the instance lock file", errno);
    return SingleInstanceResult::kUnguarded;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    Fail("the instance lock file is not a regular file of this user", 0);
    return SingleInstanceResult::kUnguarded;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockErrno = errno;
    close(fd);
    if (lockErrno == EWOULDBLOCK) {
      SendRaise();
      return SingleInstanceResult::kAnotherInstance;
    }
    Fail("cannot lock the instance lock file", lockErrno);
    return SingleInstanceResult::kUnguarded;
  }
  lockFd_ = fd;
  // Without a socket the lock still keeps a second start out; it just cannot raise this one.
  StartListening();
  return SingleInstanceResult::kFirstInstance;
}

bool CSingleInstanceGuard::StartListening() {
  sockaddr_un address;
  if (!FillSocketAddress(socketPath_, address)) return Fail("instance socket path is too long", 0);
  // Holding the lock makes this instance the only owner of the path: a socket file left by an
  // instance that crashed is removed here.
  unlink(socketPath_);
  listenFd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return Fail("cannot create the instance socket", errno);
  if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listenFd_, kMaxPendingPeers) != 0) {
    const int e = errno;
    CloseFd(listenFd_);
    return Fail("cannot listen on the instance socket", e);
  }
  return true;
}

void CSingleInstanceGuard::SendRaise() {
  sockaddr_un address;
  if (!FillSocketAddress(socketPath_, address)) return;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Non-blocking: a full backlog answers EAGAIN at once instead of holding this start.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    raiseSent_ = send(fd, kRaiseRequest, kRaiseRequestLength, MSG_DONTWAIT | MSG_NOSIGNAL) ==
                 static_cast<ssize_t>(kRaiseRequestLength);
  }
  CloseFd(fd);  // the packet stays readable for the listener after the close
}

void CSingleInstanceGuard::SetRaiseHandler(RaiseHandler handler, void* context) {
  handler_ = handler;
  handlerContext_ = context;
}

int CSingleInstanceGuard::Poll() {
  int raises = 0;
  if (listenFd_ < 0) return 0;
  const uint32_t now = GetMillisecondsSinceStart();
  for (PendingPeer& peer : pending_) {
    if (peer.fd < 0) continue;
    if (ServePeer(peer.fd, raises) || static_cast<int32_t>(now - peer.deadline) >= 0) CloseFd(peer.fd);
  }
  for (int i = 0; i < kMaxAcceptsPerPoll; ++i) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;  // EAGAIN: no one waiting; other errors: try again next turn
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer) ||
        peer.uid != geteuid()) {
      CloseFd(fd);
      continue;
    }
    if (ServePeer(fd, raises)) {
      CloseFd(fd);
      continue;
    }
    PendingPeer* slot = nullptr;
    for (PendingPeer& candidate : pending_) {
      if (candidate.fd < 0) {
        slot = &candidate;
        break;
      }
    }
    if (slot == nullptr) {
      CloseFd(fd);  // too many silent peers already
      continue;
    }
    slot->fd = fd;
    slot->deadline = now + kRequestTimeoutMs;
  }
  // Several requests in one turn raise the window once.
  if (raises > 0 && handler_ != nullptr) {
    handler_(handlerContext_);
    return 1;
  }
  return 0;
}

bool CSingleInstanceGuard::ServePeer(int fd, int& raises) {
  char buffer[16];
  // MSG_TRUNC: the answer is the packet's full length, so a longer packet cannot pass for
  // "raise" by its first bytes.
  const ssize_t length = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT | MSG_TRUNC);
  if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
  if (length == static_cast<ssize_t>(kRaiseRequestLength) &&
      memcmp(buffer, kRaiseRequest, kRaiseRequestLength) == 0) {
    ++raises;
  }
  return true;  // one request per connection; anything else is dropped
}

}  // namespace qv
