// Socket error codes and names over errno.

#include <cerrno>

#include "engine/core/socket/Sockets.h"

namespace qv {
namespace {

// No errno stands for this row: the Winsock error has no counterpart here.
constexpr int kNoErrno = 0;

struct SocketErrorName {
  int winsockCode;
  int errnoValue;
  const char* name;
};

// Winsock's own table, in its search order. The errno column maps this platform's errors onto
// the same names so that diagnostics keep their texts.
constexpr SocketErrorName kSocketErrorNames[] = {
    {10004, EINTR, "WSAEINTR"},
    {10009, EBADF, "WSAEBADF"},
    {10013, EACCES, "WSAEACCES"},
    {10014, EFAULT, "WSAEFAULT"},
    {10022, EINVAL, "WSAEINVAL"},
    {10024, EMFILE, "WSAEMFILE"},
    {10035, EWOULDBLOCK, "WSAEWOULDBLOCK"},
    {10036, EINPROGRESS, "WSAEINPROGRESS"},
    {10037, EALREADY, "WSAEALREADY"},
    {10038, ENOTSOCK, "WSAENOTSOCK"},
    {10039, EDESTADDRREQ, "WSAEDESTADDRREQ"},
    {10040, EMSGSIZE, "WSAEMSGSIZE"},
    {10041, EPROTOTYPE, "WSAEPROTOTYPE"},
    {10042, ENOPROTOOPT, "WSAENOPROTOOPT"},
    {10043, EPROTONOSUPPORT, "WSAEPROTONOSUPPORT"},
    {10044, ESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT"},
    {10045, EOPNOTSUPP, "WSAEOPNOTSUPP"},
    {10046, EPFNOSUPPORT, "WSAEPFNOSUPPORT"},
    {10047, EAFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {10048, EADDRINUSE, "WSAEADDRINUSE"},
    {10049, EADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {10050, ENETDOWN, "WSAENETDOWN"},
    {10051, ENETUNREACH, "WSAENETUNREACH"},
    {10052, ENETRESET, "WSAENETRESET"},
    {10053, ECONNABORTED, "WSAECONNABORTED"},
    {10054, ECONNRESET, "WSAECONNRESET"},
    {10055, ENOBUFS, "WSAENOBUFS"},
    {10056, EISCONN, "WSAEISCONN"},
    {10057, ENOTCONN, "WSAENOTCONN"},
    {10058, ESHUTDOWN, "WSAESHUTDOWN"},
    {10059, ETOOMANYREFS, "WSAETOOMANYREFS"},
    {10060, ETIMEDOUT, "WSAETIMEDOUT"},
    {10061, ECONNREFUSED, "WSAECONNREFUSED"},
    {10062, ELOOP, "WSAELOOP"},
    {10063, ENAMETOOLONG, "WSAENAMETOOLONG"},
    {10064, EHOSTDOWN, "WSAEHOSTDOWN"},
    {10065, EHOSTUNREACH, "WSAEHOSTUNREACH"},
    {10066, ENOTEMPTY, "WSAENOTEMPTY"},
    {10067, kNoErrno, "WSAEPROCLIM"},
    {10068, EUSERS, "WSAEUSERS"},
    {10069, EDQUOT, "WSAEDQUOT"},
    {10070, ESTALE, "WSAESTALE"},
    {10071, EREMOTE, "WSAEREMOTE"},
    {10101, kNoErrno, "WSAEDISCON"},
    {10091, kNoErrno, "WSASYSNOTREADY"},
    {10092, kNoErrno, "WSAVERNOTSUPPORTED"},
    {10093, kNoErrno, "WSANOTINITIALISED"},
};
static_assert(sizeof(kSocketErrorNames) / sizeof(kSocketErrorNames[0]) == 47);

}  // namespace

uint32_t GetSocketError() {
  const int error = errno;
  if (error == EWOULDBLOCK || error == EAGAIN) return kSocketErrorWouldBlock;
  // Winsock reports a refused UDP send as a reset; here it arrives as ECONNREFUSED.
  if (error == ECONNRESET || error == ECONNREFUSED) return kSocketErrorPeerReset;
  return kSocketErrorOther;
}

const char* GetSocketErrorName() {
  const int error = errno;
  if (error != kNoErrno) {
    for (const SocketErrorName& row : kSocketErrorNames) {
      if (row.errnoValue == error) return row.name;
    }
  }
  return "<unknown>";
}

void ClearSocketError() { errno = 0; }

}  // namespace qv
