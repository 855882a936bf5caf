// Signing and checking application tickets with HMAC-SHA256 (OpenSSL's libcrypto).
#include "engine/online/local/tickets/AppTicket.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace qv {

namespace {

// Writes the lowest byte first whatever the host's byte order: application id 480 (0x1E0) in 4
// bytes becomes E0 01 00 00.
void PutLe(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  // Each byte is widened to 64 bits before the shift, because a shift of 32 or more on a plain int
  // would be undefined.
  for (int i = 0; i < bytes; ++i) value |= uint64_t{in[i]} << (8 * i);
  return value;
}

// Always reads the first kAppTicketSignedBytes (1 + 4 + 8 + 8 + 64 = 85) of `data`, so the caller
// must have that many ready: SignAppTicket fills them first, VerifyAppTicket checks the size
// first.
bool Mac(const AppTicketKey& key, const uint8_t* data, uint8_t (&mac)[kAppTicketMacBytes]) {
  unsigned int length = 0;
  const unsigned char* done =
      HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, kAppTicketSignedBytes, mac, &length);
  return done != nullptr && length == kAppTicketMacBytes;
}

}  // namespace

void SignAppTicket(const AppTicketKey& key, const AppTicketContents& contents,
                   std::array<uint8_t, kAppTicketBytes>& ticket) {
  uint8_t* out = ticket.data();
  out[0] = kAppTicketVersion;
  PutLe(out + 1, contents.appId, 4);
  PutLe(out + 5, contents.user.ToU64(), 8);
  PutLe(out + 13, contents.issueTimeMs, 8);
  std::memcpy(out + 21, contents.userData.data(), kAppTicketUserBytes);
  uint8_t mac[kAppTicketMacBytes];
  if (!Mac(key, out, mac)) std::memset(mac, 0, sizeof(mac));  // an unsigned ticket never verifies
  std::memcpy(out + kAppTicketSignedBytes, mac, kAppTicketMacBytes);
  OPENSSL_cleanse(mac, sizeof(mac));
}

bool VerifyAppTicket(const AppTicketKey& key, const void* ticket, size_t size, AppTicketContents* out) {
  if (ticket == nullptr || size != kAppTicketBytes) return false;
  const auto* in = static_cast<const uint8_t*>(ticket);
  uint8_t mac[kAppTicketMacBytes];
  if (!Mac(key, in, mac)) return false;
  const bool macOk = CRYPTO_memcmp(mac, in + kAppTicketSignedBytes, kAppTicketMacBytes) == 0;
  OPENSSL_cleanse(mac, sizeof(mac));
  // The version is judged after the MAC, which covers that byte too. `out` is still untouched on
  // every path that returns false.
  if (!macOk || in[0] != kAppTicketVersion) return false;
  // A null `out` asks only for the yes or no answer.
  if (out != nullptr) {
    out->appId = static_cast<uint32_t>(GetLe(in + 1, 4));
    out->user = OnlineId::FromU64(GetLe(in + 5, 8));
    out->issueTimeMs = GetLe(in + 13, 8);
    std::memcpy(out->userData.data(), in + 21, kAppTicketUserBytes);
  }
  return true;
}

}  // namespace qv
