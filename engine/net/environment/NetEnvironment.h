// What the transport needs of the machine it runs on, behind small interfaces so that the same
// code runs on the real system and in tests: a millisecond clock, a sleeper, a random source and
// IPv4 datagram sockets.
//
// - GetSystemNetEnvironment(): the engine clock, the system sleep, a random source seeded from the
//   system, and non-blocking POSIX UDP sockets.
// - SimulatedNetwork.h: an in-memory network on a virtual clock with seeded impairment per link
//   (loss, duplication, reordering, delay and jitter, bit corruption, truncation, partition).
// - ImpairedDatagramSocket.h: the same impairments around any socket, for tests on real sockets.
// - PosixDatagramSocket.h: the real socket; VirtualClock.h: a clock, sleeper and seeded random
//   source that only move when a test moves them; Impairment.h: the impairment model that the
//   simulated network and the impaired socket share.
//
// Threads
// - INetClock::NowMs, INetSleeper::SleepMs and INetRandom::NextU32 may be called from any thread.
// - An IDatagramSocket has one receiving thread (ReceiveFrom, Wait) at a time; SendTo may run on
//   another thread alongside it (the UDP driver sends from the main thread while its receive
//   thread waits), and Wake may be called from any thread to make a Wait in progress (or the next
//   one) return at once. OpenAndBind and Close run while no other thread uses the socket.
// - All times are milliseconds of a 32-bit clock that wraps; compare them with unsigned
//   differences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

// The largest payload of one IPv4 UDP datagram (65535 - 8 bytes of UDP - 20 bytes of IP).
inline constexpr size_t kMaxDatagramSize = 65507;

class INetClock {
 public:
  virtual ~INetClock() = default;
  virtual uint32_t NowMs() = 0;
};

class INetSleeper {
 public:
  virtual ~INetSleeper() = default;
  virtual void SleepMs(uint32_t milliseconds) = 0;
};

class INetRandom {
 public:
  virtual ~INetRandom() = default;
  virtual uint32_t NextU32() = 0;
};

// An IPv4 address and port, both in host byte order (127.0.0.1 is 0x7f000001).
struct Ipv4Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const Ipv4Endpoint&) const = default;
};

enum class DatagramReceive {
  kDatagram,   // one whole datagram was stored
  kNothing,    // nothing is waiting
  kTruncated,  // a datagram longer than the buffer arrived and was dropped
  kError,      // the socket failed (closed, or a system error)
};

enum class DatagramWait {
  kReadable,  // a datagram is waiting
  kTimeout,
  kWoken,  // Wake was called
  kError,
};

// One non-blocking IPv4 UDP socket. Never sets SO_REUSEADDR, so a second bind to a port in use
// fails.
class IDatagramSocket {
 public:
  virtual ~IDatagramSocket() = default;
  // Opens and binds (address 0 = any, port 0 = chosen by the system). False when either fails;
  // the socket is then closed.
  virtual bool OpenAndBind(const Ipv4Endpoint& local) = 0;
  // Bytes sent, or -1 when the system refused the datagram.
  virtual int SendTo(const void* data, size_t size, const Ipv4Endpoint& to) = 0;
  virtual DatagramReceive ReceiveFrom(void* buffer, size_t capacity, size_t* received,
                                      Ipv4Endpoint* from) = 0;
  virtual DatagramWait Wait(uint32_t timeoutMs) = 0;
  virtual void Wake() = 0;
  virtual bool GetLocalAddress(Ipv4Endpoint* local) const = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The system's descriptor of the open socket, or -1 (closed, or a socket the system does not
  // know, such as a simulated one).
  virtual int GetDescriptor() const { return -1; }
};

class IDatagramSocketFactory {
 public:
  virtual ~IDatagramSocketFactory() = default;
  virtual std::unique_ptr<IDatagramSocket> CreateSocket() = 0;
};

struct NetEnvironment {
  INetClock* clock = nullptr;
  INetSleeper* sleeper = nullptr;
  INetRandom* random = nullptr;
  IDatagramSocketFactory* sockets = nullptr;
};

// The real machine. Never null members; lives for the whole process.
const NetEnvironment& GetSystemNetEnvironment();

}  // namespace qv
