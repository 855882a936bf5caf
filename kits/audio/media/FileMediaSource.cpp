/*
 * Serves media bytes from a regular file, whose size is taken once when Open succeeds. Read and
 * Seek work on position_ and use pread, so the descriptor's own offset plays no part.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kits/audio/media/MediaSource.h"

namespace audiokit {

CFileMediaSource::~CFileMediaSource() {
  if (fd_ >= 0) close(fd_);
}

bool CFileMediaSource::Open(const std::string& path, std::string* error) {
  if (fd_ >= 0) close(fd_);
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = "cannot open media file " + path + ": " + std::strerror(errno ? errno : EINVAL);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  position_ = 0;
  return true;
}

size_t CFileMediaSource::Read(void* dst, size_t bytes) {
  if (fd_ < 0 || position_ >= size_) return 0;
  // Compares by subtraction, since position_ + bytes could wrap.
  if (bytes > size_ - position_) bytes = static_cast<size_t>(size_ - position_);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = pread(fd_, static_cast<char*>(dst) + done, bytes - done,
                            static_cast<off_t>(position_ + done));
    if (n < 0 && errno == EINTR) continue;
    // An error, or a file that has shrunk since Open, ends the loop; the bytes read so far still
    // count and move the position.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  position_ += done;
  return done;
}

bool CFileMediaSource::Seek(uint64_t offset) {
  if (fd_ < 0 || offset > size_) return false;
  position_ = offset;
  return true;
}

}  // namespace audiokit
