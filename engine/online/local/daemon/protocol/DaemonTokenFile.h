// The daemon's token file: how an engine process finds the daemon and proves it may use it.
//
// Contract
// - The daemon writes the file at start (WriteDaemonTokenFile): created exclusively with mode 0600;
//   a file already there is replaced only when it is a regular file of this user with mode 0600
//   (a stale file of an earlier run), else refused. It holds the port and a random token drawn from
//   the system (getrandom). The daemon removes it at exit.
// - A client reads it (ReadDaemonTokenFile) only when it is a regular file of this user that no
//   one else may read or write; else it refuses with a clear error.
// - The text: "qv-onlined 1\nport <decimal>\ntoken <64 lowercase hex digits>\n" (ParseDaemonToken
//   accepts exactly that shape). The token is never logged.
// - SameToken compares in constant time.
//
// Threads: plain functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/online/local/daemon/protocol/DaemonProtocol.h"

namespace qv {

struct DaemonToken {
  uint16_t port = 0;
  std::array<uint8_t, kTokenBytes> token{};
};

// A fresh random token (false when the system gives no random bytes).
bool MakeDaemonToken(DaemonToken& token, std::string& error);

std::string FormatDaemonToken(const DaemonToken& token);
bool ParseDaemonToken(std::string_view text, DaemonToken& token, std::string& error);

bool WriteDaemonTokenFile(const std::string& path, const DaemonToken& token, std::string& error);
bool ReadDaemonTokenFile(const std::string& path, DaemonToken& token, std::string& error);

bool SameToken(const uint8_t* a, const uint8_t* b, size_t size);

}  // namespace qv
