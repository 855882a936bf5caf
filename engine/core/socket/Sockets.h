// Socket helpers: the small layer of free functions the UDP driver and the session mesh use over
// BSD sockets — start-up and clean-up, error codes and their names, non-blocking mode, closing,
// and IPv4 addresses as text.
//
// Contract
// - Addresses are unsigned 32-bit values in host byte order (127.0.0.1 is 0x7f000001); ports are
//   16-bit values. A socket is an int file descriptor; kInvalidSocket (-1) is "no socket".
// - Every function may be called from any thread. The "last error" is the calling thread's errno,
//   so GetSocketError/GetSocketErrorName must run right after the failing call on the same thread.
// - ResolveHost and ParseHostAndPort block while a name is looked up (dotted addresses never
//   look anything up). Lookups go through the current IHostResolver: getaddrinfo by default; tests
//   swap in a stub with ScopedHostResolverOverride (main thread, while nothing else resolves).
// - Text outputs are fixed buffers whose size is part of the signature; they are always terminated.
#pragma once

#include <cstdint>

struct addrinfo;

namespace qv {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// Engine codes of GetSocketError.
inline constexpr uint32_t kSocketErrorOther = 0x10000000;       // any failure not below
inline constexpr uint32_t kSocketErrorWouldBlock = 0x10000001;  // nothing ready: try again later
inline constexpr uint32_t kSocketErrorPeerReset = 0x10000002;   // the peer reset or refused us

inline constexpr int kAddressTextSize = 256;
inline constexpr int kUnknownAddressTextSize = 64;
inline constexpr int kMaxHostLength = 255;

// Start-up and clean-up have nothing to do on this platform; both answer 0 (success).
int SocketStartup();
int SocketCleanup();

// Maps the calling thread's last socket error to an engine code (see the constants above).
uint32_t GetSocketError();
// The Winsock-style name of the calling thread's last error ("WSAECONNRESET"), so diagnostics
// read the same on every platform; "<unknown>" for an error without one.
const char* GetSocketErrorName();
void ClearSocketError();

// True on success; on failure the socket error tells why.
bool SetSocketNonBlocking(SocketHandle socket, bool nonBlocking);
bool CloseSocket(SocketHandle socket);

// Dotted IPv4 text ("192.168.0.1": four decimal parts of 0..255, no leading zeros) is taken as
// it is; any other text is looked up and the last IPv4 result wins. False — and the address left
// unchanged — for null text, a failed lookup, 0.0.0.0 or 255.255.255.255.
bool ResolveHost(const char* text, uint32_t* address);

// "host" or "host:port". The host (at most kMaxHostLength characters) goes through ResolveHost.
// The port is decimal digits (white space and '+' may lead) worth at most 65535; "host:" gives
// port 0; without ':' the port is left as it is. False for null text, a longer host, a port that
// is not such a number, or a host that does not resolve; the outputs are only written on success.
bool ParseHostAndPort(const char* text, uint32_t* address, uint16_t* port);

// "a.b.c.d" and "a.b.c.d:port", most significant byte first.
void FormatIPv4(uint32_t address, char (&buffer)[kAddressTextSize]);
void FormatIPv4AndPort(uint32_t address, uint16_t port, char (&buffer)[kAddressTextSize]);
// "UNKNOWN": the text shown for a peer whose address cannot be told.
void SetUnknownAddressText(char (&buffer)[kUnknownAddressTextSize]);

// Name lookup, as getaddrinfo/freeaddrinfo do it: Lookup answers 0 and a result list (which
// Release frees) or non-zero and nothing. ResolveHost walks the list for IPv4 entries.
class IHostResolver {
 public:
  virtual ~IHostResolver() = default;
  virtual int Lookup(const char* host, addrinfo** results) const = 0;
  virtual void Release(addrinfo* results) const = 0;
};

// The resolver in use (getaddrinfo unless overridden); never null.
const IHostResolver& GetHostResolver();

// Test seam: while alive, lookups go to `resolver`.
class ScopedHostResolverOverride {
 public:
  explicit ScopedHostResolverOverride(const IHostResolver& resolver);
  ~ScopedHostResolverOverride();
  ScopedHostResolverOverride(const ScopedHostResolverOverride&) = delete;
  ScopedHostResolverOverride& operator=(const ScopedHostResolverOverride&) = delete;

 private:
  const IHostResolver* previous_;
};

}  // namespace qv
