// The user, utilities and apps of a RemoteClient: each call is one request to the daemon.
#include <string>

#include "engine/online/local/daemon/client/RemoteInterfaces.h"

namespace qv::remote {
namespace {

using M = DaemonMessage;

// Turns each platform call into a request on a shared RemoteConnection: one lambda writes the
// arguments and another reads the answer into locals captured by reference, so both must have run
// by the time Call returns. The locals start at the call's failure value, which the caller gets
// when no answer is read. Reads must follow the field order DaemonProtocol.h gives for the
// message, because the wire carries no field names. The objects hold nothing but a reference to
// the connection, which must outlive them.
class RemoteUser final : public PlatformUser {
 public:
  explicit RemoteUser(const Link& link) : c_(link.connection) {}

  OnlineId GetUserId() override {
    OnlineId id;
    // When the call fails, id stays default-constructed and that is what the caller receives.
    c_.Call(M::kGetUserId, nullptr, [&](DaemonReader& r) { id = r.GetId(); });
    return id;
  }
  bool IsLoggedOn() override { return Flag(M::kIsLoggedOn); }
  bool IsBehindNat() override { return Flag(M::kIsBehindNat); }

  PlatformCallHandle RequestEncryptedAppTicket(const void* data, uint32_t size) override {
    // An oversized ticket request is refused before anything is sent. 16384 bytes still pass,
    // 16385 give kInvalidPlatformCall.
    if (size > kMaxTextBytes) return kInvalidPlatformCall;
    PlatformCallHandle handle = kInvalidPlatformCall;
    // Null data is sent as an empty byte string whatever size says, so the pointer is not read.
    c_.Call(
        M::kRequestEncryptedAppTicket, [&](DaemonWriter& w) { w.PutBytes(data, data != nullptr ? size : 0); },
        [&](DaemonReader& r) { handle = r.GetU64(); });
    return handle;
  }
  bool GetEncryptedAppTicket(void* ticket, uint32_t capacity, uint32_t* size) override {
    bool ok = false;
    std::vector<uint8_t> bytes;
    // Two failures share this exit: the call itself failing, and the daemon answering false. In
    // both, ticket and *size are left untouched.
    if (!c_.Call(
            M::kGetEncryptedAppTicket, [&](DaemonWriter& w) { w.PutU32(Ask(capacity)); },
            [&](DaemonReader& r) {
              ok = r.GetBool();
              // The byte string is read even after a false flag, since the answer carries both
              // fields.
              bytes = r.GetBytes(kMaxBufferRequest);
            }) ||
        !ok)
      return false;
    const uint32_t copied = CopyBytes(bytes, ticket, capacity);
    if (size != nullptr) *size = copied;
    return true;
  }
  uint32_t GetAuthSessionTicket(void* ticket, uint32_t capacity, uint32_t* size) override {
    uint32_t handle = 0;
    std::vector<uint8_t> bytes;
    // Only a failed call returns early here. A handle of 0 sent by the daemon still passes through
    // the copy below, and *size is set.
    if (!c_.Call(
            M::kGetAuthSessionTicket, [&](DaemonWriter& w) { w.PutU32(Ask(capacity)); },
            [&](DaemonReader& r) {
              handle = r.GetU32();
              bytes = r.GetBytes(kMaxBufferRequest);
            }))
      return 0;
    const uint32_t copied = CopyBytes(bytes, ticket, capacity);
    if (size != nullptr) *size = copied;
    return handle;
  }

  void StartVoiceRecording() override { c_.Call(M::kStartVoiceRecording, nullptr, nullptr); }
  void StopVoiceRecording() override { c_.Call(M::kStopVoiceRecording, nullptr, nullptr); }
  // The result starts as kNotInitialized, so a failed call looks like voice that was never set up,
  // and *compressedBytes is not written.
  PlatformVoiceResult GetAvailableVoice(uint32_t* compressedBytes) override {
    uint32_t result = static_cast<uint32_t>(PlatformVoiceResult::kNotInitialized);
    uint32_t bytes = 0;
    if (c_.Call(M::kGetAvailableVoice, nullptr, [&](DaemonReader& r) {
          result = r.GetU32();
          bytes = r.GetU32();
        })) {
      if (compressedBytes != nullptr) *compressedBytes = bytes;
    }
    return static_cast<PlatformVoiceResult>(result);
  }
  PlatformVoiceResult GetVoice(void* buffer, uint32_t capacity, uint32_t* written) override {
    uint32_t result = static_cast<uint32_t>(PlatformVoiceResult::kNotInitialized);
    std::vector<uint8_t> bytes;
    // The buffer and *written change only when the call succeeds with kOk. With another result the
    // caller must not read *written, which keeps its old value.
    if (c_.Call(
            M::kGetVoice, [&](DaemonWriter& w) { w.PutU32(Ask(capacity)); },
            [&](DaemonReader& r) {
              result = r.GetU32();
              bytes = r.GetBytes(kMaxBufferRequest);
            }) &&
        result == static_cast<uint32_t>(PlatformVoiceResult::kOk)) {
      const uint32_t copied = CopyBytes(bytes, buffer, capacity);
      if (written != nullptr) *written = copied;
    }
    return static_cast<PlatformVoiceResult>(result);
  }
  // Unlike GetVoice, this sets *written for results other than kOk too: it then holds the daemon's
  // own count, while after kOk it holds the bytes copied into buffer.
  PlatformVoiceResult DecompressVoice(const void* compressed, uint32_t size, void* buffer, uint32_t capacity,
                                      uint32_t* written, uint32_t sampleRate) override {
    uint32_t result = static_cast<uint32_t>(PlatformVoiceResult::kNotInitialized);
    uint32_t needed = 0;
    std::vector<uint8_t> bytes;
    if (!c_.Call(
            M::kDecompressVoice,
            [&](DaemonWriter& w) {
              // Input is limited to 1048576 bytes, so the length sent can be smaller than size.
              // Null input goes out as an empty byte string.
              w.PutBytes(compressed, compressed != nullptr ? std::min(size, kMaxBufferRequest) : 0);
              w.PutU32(Ask(capacity));
              w.PutU32(sampleRate);
            },
            [&](DaemonReader& r) {
              result = r.GetU32();
              needed = r.GetU32();
              bytes = r.GetBytes(kMaxBufferRequest);
            }))
      return PlatformVoiceResult::kNotInitialized;
    // The count from the daemon is replaced by what was really copied, so *written matches the
    // contents of the caller's buffer.
    if (result == static_cast<uint32_t>(PlatformVoiceResult::kOk)) needed = CopyBytes(bytes, buffer, capacity);
    if (written != nullptr) *written = needed;
    return static_cast<PlatformVoiceResult>(result);
  }
  uint32_t GetVoiceOptimalSampleRate() override {
    uint32_t rate = 0;
    c_.Call(M::kGetVoiceOptimalSampleRate, nullptr, [&](DaemonReader& r) { rate = r.GetU32(); });
    return rate;
  }

 private:
  // Serves requests that take no arguments and are answered by a single bool. A failed call reads
  // as false.
  bool Flag(M type) {
    bool value = false;
    c_.Call(type, nullptr, [&](DaemonReader& r) { value = r.GetBool(); });
    return value;
  }
  RemoteConnection& c_;
};

class RemoteUtils final : public PlatformUtils {
 public:
  explicit RemoteUtils(const Link& link) : c_(link.connection) {}
  uint32_t GetAppId() override {
    uint32_t app = 0;
    c_.Call(M::kGetAppId, nullptr, [&](DaemonReader& r) { app = r.GetU32(); });
    return app;
  }
  bool GetImageRgba(int32_t image, uint8_t* pixels, uint32_t bytes) override {
    // The limit is 1 MiB, which a 512 x 512 image at 4 bytes a pixel fills exactly (1048576).
    // Larger requests fail without reaching the daemon.
    if (bytes > kMaxBufferRequest) return false;
    bool ok = false;
    std::vector<uint8_t> data;
    c_.Call(
        M::kGetImageRgba,
        [&](DaemonWriter& w) {
          w.PutI32(image);
          w.PutU32(bytes);
        },
        [&](DaemonReader& r) {
          ok = r.GetBool();
          data = r.GetBytes(kMaxBufferRequest);
        });
    // The answer must hold exactly the bytes asked for. A shorter or longer one is refused before
    // the copy, so pixels never receives part of an image.
    if (!ok || data.size() != bytes) return false;
    CopyBytes(data, pixels, bytes);
    return true;
  }
  bool IsOverlayEnabled() override {
    bool value = false;
    c_.Call(M::kIsOverlayEnabled, nullptr, [&](DaemonReader& r) { value = r.GetBool(); });
    return value;
  }

 private:
  // Not owned, as in the other two classes.
  RemoteConnection& c_;
};

class RemoteApps final : public PlatformApps {
 public:
  explicit RemoteApps(const Link& link) : c_(link.connection) {}
  bool IsAntiCheatBanned() override {
    bool value = false;
    c_.Call(M::kIsAntiCheatBanned, nullptr, [&](DaemonReader& r) { value = r.GetBool(); });
    return value;
  }

 private:
  RemoteConnection& c_;
};

}  // namespace

// The classes have internal linkage, so other files create them through these functions. Each
// object keeps the connection from the Link, not the Link itself.
std::unique_ptr<PlatformUser> MakeUser(const Link& link) { return std::make_unique<RemoteUser>(link); }
std::unique_ptr<PlatformUtils> MakeUtils(const Link& link) { return std::make_unique<RemoteUtils>(link); }
std::unique_ptr<PlatformApps> MakeApps(const Link& link) { return std::make_unique<RemoteApps>(link); }

}  // namespace qv::remote
