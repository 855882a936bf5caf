// Checks an application ticket made of the input bytes under a fixed key.
//
// Properties: the check never reads past the input; a ticket it accepts, signed again from the
// contents it reported, gives back exactly the input bytes (so nothing was accepted that the
// signer would not have made).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/online/local/tickets/AppTicket.h"

namespace {

qv::AppTicketKey FixedKey() {
  qv::AppTicketKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::AppTicketKey key = FixedKey();
  // A copy of exactly `size` bytes, so a read past the input is caught by the sanitizer.
  std::vector<uint8_t> input(data, data + size);
  qv::AppTicketContents contents;
  if (!qv::VerifyAppTicket(key, input.data(), input.size(), &contents)) return 0;
  std::array<uint8_t, qv::kAppTicketBytes> again{};
  qv::SignAppTicket(key, contents, again);
  if (input.size() != again.size() || std::memcmp(input.data(), again.data(), again.size()) != 0)
    std::abort();
  return 0;
}
