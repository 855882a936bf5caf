// The local platform user: identity, log-on state, tickets and voice capture.
// Contract: texts are UTF-8; buffers are the caller's and are never written past their capacity.
// Threads: any thread (the layer is thread-safe).
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineRecords.h"
#include "engine/online/platform/PlatformCodes.h"

namespace qv {

class PlatformUser {
 public:
  virtual ~PlatformUser() = default;

  virtual OnlineId GetUserId() = 0;
  virtual bool IsLoggedOn() = 0;
  virtual bool IsBehindNat() = 0;

  // Asks for an encrypted ticket carrying `data` (result kEncryptedTicket on the handle).
  virtual PlatformCallHandle RequestEncryptedAppTicket(const void* data, uint32_t size) = 0;
  // The last ticket received; false when there is none or it does not fit `capacity`.
  virtual bool GetEncryptedAppTicket(void* ticket, uint32_t capacity, uint32_t* size) = 0;
  // A ticket for a game server's BeginAuthSession; answers its handle (0: none).
  virtual uint32_t GetAuthSessionTicket(void* ticket, uint32_t capacity, uint32_t* size) = 0;

  virtual void StartVoiceRecording() = 0;
  virtual void StopVoiceRecording() = 0;
  // Compressed bytes waiting.
  virtual PlatformVoiceResult GetAvailableVoice(uint32_t* compressedBytes) = 0;
  virtual PlatformVoiceResult GetVoice(void* buffer, uint32_t capacity, uint32_t* written) = 0;
  // kBufferTooSmall leaves the buffer alone and puts the size needed in `written`.
  virtual PlatformVoiceResult DecompressVoice(const void* compressed, uint32_t size, void* buffer,
                                              uint32_t capacity, uint32_t* written, uint32_t sampleRate) = 0;
  virtual uint32_t GetVoiceOptimalSampleRate() = 0;
};

}  // namespace qv
