// Socket start-up, blocking mode and closing.

#include <fcntl.h>
#include <unistd.h>

#include "engine/core/socket/Sockets.h"

namespace qv {

// BSD sockets need no library start-up.
int SocketStartup() { return 0; }
int SocketCleanup() { return 0; }

bool SetSocketNonBlocking(SocketHandle socket, bool nonBlocking) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags == -1) return false;
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return wanted == flags || fcntl(socket, F_SETFL, wanted) != -1;
}

bool CloseSocket(SocketHandle socket) { return close(socket) == 0; }

}  // namespace qv
