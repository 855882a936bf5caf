// Application and auth-session tickets of the local universe.
#include "engine/online/local/tickets/UniverseTickets.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/online/platform/PlatformCallbacks.h"

namespace qv {

namespace {

void RandomBytes(uint8_t* out, size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) != 1) {
    // No secure randomness: a zero key would be guessable, so fail loudly rather than sign with it.
    std::abort();
  }
}

// A single read may return fewer bytes than asked, say 20 of 32, so the loop goes on at `out +
// done` for the other 12. A file that ends early gives 0 and fails.
bool ReadAll(int fd, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  uint8_t extra;
  return read(fd, &extra, 1) == 0;  // exactly the key, nothing after it
}

}  // namespace

// The object has a usable key from the start, even if UseKeyFile is not called. That key lasts for
// this object only, so tickets signed with it do not verify under the key of a later run.
UniverseTickets::UniverseTickets(UniverseContext& context) : context_(context) {
  RandomBytes(key_.data(), key_.size());
}

// OPENSSL_cleanse is used because a plain memset just before the memory goes away may be optimised
// out.
UniverseTickets::~UniverseTickets() { OPENSSL_cleanse(key_.data(), key_.size()); }

// Replaces key_ only after the whole file was written or read, so each failure leaves the current
// key in force. Application tickets signed before a successful call no longer verify under the new
// key, so call this before issuing any.
bool UniverseTickets::UseKeyFile(const std::string& path, std::string* error) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = "ticket key file \"" + path + "\": " + why;
    return false;
  };
  // Not blocking: a pipe in the file's place is refused below instead of waiting for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Only a missing file leads to creation. A symbolic link as the last path component is refused
  // by O_NOFOLLOW and ends in "cannot be opened".
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL makes this fail if someone else created the file since the first open, so an existing
    // key is not overwritten. Mode 0600 is what the checks below demand on the next start.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot be created");
    AppTicketKey fresh;
    RandomBytes(fresh.data(), fresh.size());
    const bool written = write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
    close(fd);
    if (!written) {
      OPENSSL_cleanse(fresh.data(), fresh.size());
      // A partly written file left behind would be refused on later starts for not holding 32
      // bytes, so it is removed.
      unlink(path.c_str());
      return fail("cannot be written");
    }
    key_ = fresh;
    OPENSSL_cleanse(fresh.data(), fresh.size());
    return true;
  }
  if (fd < 0) return fail("cannot be opened");
  struct stat info {};
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // afterwards even if the path is replaced meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return fail("is not a regular file");
  }
  // A key in another user's file is a key that user knows.
  if (info.st_uid != geteuid()) {
    close(fd);
    return fail("belongs to another user");
  }
  // 077 covers every group and other permission bit: 0640 leaves 040 and is refused, while 0600
  // and 0400 leave 0 and pass.
  if ((info.st_mode & 077) != 0) {
    close(fd);
    return fail("is readable by others than its owner (it must be mode 0600)");
  }
  AppTicketKey read{};
  const bool ok = ReadAll(fd, read.data(), read.size());
  close(fd);
  if (!ok) {
    OPENSSL_cleanse(read.data(), read.size());
    return fail("does not hold exactly 32 bytes");
  }
  key_ = read;
  OPENSSL_cleanse(read.data(), read.size());
  return true;
}

PlatformCallHandle UniverseTickets::RequestAppTicket(OnlineId user, uint32_t appId, const void* data,
                                                     uint32_t size) {
  // The handle is taken before the arguments are checked, so a refused request also gets its
  // answer as a posted result.
  const PlatformCallHandle handle = context_.NewCallHandle();
  EncryptedTicketResult result;
  if (size > kAppTicketUserBytes || (size > 0 && data == nullptr)) {
    result.result = PlatformResult::kFail;
  } else {
    AppTicketContents contents;
    contents.appId = appId;
    contents.user = user;
    contents.issueTimeMs = context_.NowMs();
    if (size > 0) std::memcpy(contents.userData.data(), data, size);
    // The map entry is created or overwritten in place, so each user has one ticket here. A
    // refused request does not get this far and leaves the user's earlier ticket readable.
    SignAppTicket(key_, contents, lastTickets_[user.ToU64()]);
    result.result = PlatformResult::kOk;
  }
  context_.Post(user, UniverseItem::CallResult(handle, result));
  return handle;
}

bool UniverseTickets::GetAppTicket(OnlineId user, void* ticket, uint32_t capacity, uint32_t* size) const {
  auto found = lastTickets_.find(user.ToU64());
  if (found == lastTickets_.end()) {
    if (size != nullptr) *size = 0;
    return false;
  }
  // The size is told before the capacity check, so a caller may ask with a null buffer first and
  // then allocate.
  if (size != nullptr) *size = kAppTicketBytes;
  if (ticket == nullptr || capacity < kAppTicketBytes) return false;
  std::memcpy(ticket, found->second.data(), kAppTicketBytes);
  return true;
}

uint32_t UniverseTickets::MakeAuthSessionTicket(OnlineId user, void* ticket, uint32_t capacity,
                                                uint32_t* size) {
  if (size != nullptr) *size = kAuthTicketBytes;
  if (ticket == nullptr || capacity < kAuthTicketBytes) return 0;
  std::vector<uint8_t> token(kAuthTicketBytes);
  RandomBytes(token.data(), token.size());
  // After handle 0xFFFFFFFF the counter wraps to 0, which means failure to callers, so 0 is
  // skipped and numbering resumes at 1.
  if (nextAuthHandle_ == 0) ++nextAuthHandle_;
  const uint32_t handle = nextAuthHandle_++;
  std::memcpy(ticket, token.data(), token.size());
  auto& owned = authTicketsByUser_[user.ToU64()];
  // The token is copied here and moved into the map on the next line; the two containers must hold
  // the same tokens for the eviction below to work.
  owned.push_back(token);
  authTickets_[std::move(token)] = AuthTicket{user, handle};
  if (owned.size() > kMaxAuthTicketsPerUser) {
    // The map entry goes first, because its key is read from the deque's front element. The 65th
    // ticket of a user thus removes the first.
    authTickets_.erase(owned.front());
    owned.pop_front();
  }
  return handle;
}

BeginAuthResult UniverseTickets::CheckAuthSessionTicket(const void* ticket, uint32_t size,
                                                        OnlineId user) const {
  if (ticket == nullptr || size != kAuthTicketBytes) return BeginAuthResult::kInvalidTicket;
  const auto* bytes = static_cast<const uint8_t*>(ticket);
  // Every known token is compared in constant time, so the answer's timing tells nothing of
  // which bytes matched.
  bool found = false;
  for (const auto& [token, bound] : authTickets_) {
    if (CRYPTO_memcmp(token.data(), bytes, kAuthTicketBytes) == 0 && bound.user.Equals(user)) found = true;
  }
  return found ? BeginAuthResult::kOk : BeginAuthResult::kInvalidTicket;
}

}  // namespace qv
