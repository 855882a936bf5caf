/*
 * Moves the process into its own network namespace and brings up loopback there, keeping the
 * outcome in g_state for the two accessors. Root needs only the network namespace; other users
 * also enter a user namespace, which gives them the rights to configure it. Each failing step but
 * the setgroups write leaves ok false and records a problem text.
 */
#include "tests/net/udpdriver/PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv::test {
namespace {

struct PrivateNetworkState {
  bool ok = false;
  std::string problem;
};

// The text goes out in one write and a short write counts as failure, since the kernel takes an id
// map only as a single write.
bool WriteFile(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t length = static_cast<ssize_t>(strlen(text));
  const bool ok = write(fd, text, static_cast<size_t>(length)) == length;
  close(fd);
  return ok;
}

std::string Describe(const char* what) { return std::string(what) + ": " + strerror(errno); }

PrivateNetworkState Enter() {
  PrivateNetworkState state;
  // Read before unshare: inside a new user namespace without a map, both calls would return the
  // overflow id.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNET) != 0) {
      state.problem = Describe("unshare(CLONE_NEWNET)");
      return state;
    }
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      state.problem = Describe("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
      return state;
    }
    char map[64];
    // Without this an unprivileged process may not write gid_map. The result is not checked here
    // because a refusal shows up at the gid_map write.
    WriteFile("/proc/self/setgroups", "deny");
    // Maps one id: for uid 1000 the line is "0 1000 1", making the user root inside the namespace.
    snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(uid));
    if (!WriteFile("/proc/self/uid_map", map)) {
      state.problem = Describe("writing uid_map");
      return state;
    }
    snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(gid));
    if (!WriteFile("/proc/self/gid_map", map)) {
      state.problem = Describe("writing gid_map");
      return state;
    }
  }
  // A new namespace has only the loopback interface, and it is down.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    state.problem = Describe("socket");
    return state;
  }
  ifreq request{};
  strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    state.problem = Describe("SIOCGIFFLAGS on lo");
  } else {
    // Adds to the flags just read, so the others set on the interface are kept.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
      state.problem = Describe("SIOCSIFFLAGS on lo");
    } else {
      state.ok = true;
    }
  }
  close(fd);
  return state;
}

// Runs during static initialisation, before main and before any thread exists (a user namespace
// can only be entered by a single-threaded process).
const PrivateNetworkState g_state = Enter();

}  // namespace

bool HasPrivateNetwork() { return g_state.ok; }
const std::string& PrivateNetworkProblem() { return g_state.problem; }

}  // namespace qv::test
