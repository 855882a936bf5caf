// Writing, reading and checking the daemon's token file.
#include "engine/online/local/daemon/protocol/DaemonTokenFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv {

namespace {

constexpr std::string_view kHeader = "qv-onlined 1\n";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Describe(const std::string& path, const char* what) {
  return "token file " + path + ": " + what + " (" + std::strerror(errno) + ")";
}

// The file behind `fd` is a regular file of this user that nobody else can read or write.
bool IsPrivateFile(int fd, const std::string& path, std::string& error) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = Describe(path, "cannot be examined");
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "token file " + path + " is not a regular file";
    return false;
  }
  if (info.st_uid != geteuid()) {
    error = "token file " + path + " belongs to another user";
    return false;
  }
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(info.st_mode & 07777));
    error = "token file " + path + " is open to other users (mode " + mode + ", needs 0600)";
    return false;
  }
  return true;
}

}  // namespace

bool MakeDaemonToken(DaemonToken& token, std::string& error) {
  size_t filled = 0;
  while (filled < token.token.size()) {
    const ssize_t got = getrandom(token.token.data() + filled, token.token.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::string("no random bytes for the token (") + std::strerror(errno) + ")";
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

std::string FormatDaemonToken(const DaemonToken& token) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(kHeader);
  text += "port " + std::to_string(token.port) + "\ntoken ";
  for (uint8_t byte : token.token) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  text += '\n';
  return text;
}

bool ParseDaemonToken(std::string_view text, DaemonToken& token, std::string& error) {
  error = "the token file is not one of qv-onlined's";
  if (text.substr(0, kHeader.size()) != kHeader) return false;
  text.remove_prefix(kHeader.size());
  if (text.substr(0, 5) != "port ") return false;
  text.remove_prefix(5);
  uint32_t port = 0;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 5) {
    port = port * 10 + static_cast<uint32_t>(text[digits] - '0');
    ++digits;
  }
  // One spelling per port: no leading zero.
  if (digits == 0 || text[0] == '0' || port > 65535) return false;
  text.remove_prefix(digits);
  if (text.substr(0, 7) != "\ntoken ") return false;
  text.remove_prefix(7);
  if (text.size() != kTokenBytes * 2 + 1 || text.back() != '\n') return false;
  DaemonToken parsed;
  parsed.port = static_cast<uint16_t>(port);
  for (uint32_t i = 0; i < kTokenBytes; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed.token[i] = static_cast<uint8_t>(high << 4 | low);
  }
  token = parsed;
  error.clear();
  return true;
}

bool WriteDaemonTokenFile(const std::string& path, const DaemonToken& token, std::string& error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    // A file left by an earlier run is taken over only when it is as private as a new one. Not
    // blocking: a pipe put in its place would otherwise hold the daemon until someone reads it.
    fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = Describe(path, "exists and cannot be opened");
      return false;
    }
    if (!IsPrivateFile(fd, path, error) || ftruncate(fd, 0) != 0) {
      if (error.empty()) error = Describe(path, "cannot be emptied");
      close(fd);
      return false;
    }
  }
  if (fd < 0) {
    error = Describe(path, "cannot be created");
    return false;
  }
  // The process's umask cannot widen 0600, but a taken-over file is set again to be sure.
  const std::string text = FormatDaemonToken(token);
  const bool written =
      fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!written) error = Describe(path, "cannot be written");
  close(fd);
  return written;
}

bool ReadDaemonTokenFile(const std::string& path, DaemonToken& token, std::string& error) {
  // Not blocking: a pipe in the file's place is refused below instead of waiting for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = Describe(path, "cannot be opened");
    return false;
  }
  if (!IsPrivateFile(fd, path, error)) {
    close(fd);
    return false;
  }
  char buffer[256];
  const ssize_t got = read(fd, buffer, sizeof(buffer));
  close(fd);
  if (got < 0) {
    error = Describe(path, "cannot be read");
    return false;
  }
  if (!ParseDaemonToken(std::string_view(buffer, static_cast<size_t>(got)), token, error)) {
    error = "token file " + path + ": " + error;
    return false;
  }
  return true;
}

bool SameToken(const uint8_t* a, const uint8_t* b, size_t size) {
  uint8_t difference = 0;
  for (size_t i = 0; i < size; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace qv
