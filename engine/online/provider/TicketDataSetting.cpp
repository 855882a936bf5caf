/*
 * Turns the text of a console variable into the 64 ticket bytes of the service settings.
 * ReadServicesSettings takes one snapshot of the variable and has ParseTicketData decode it digit
 * by digit; empty or refused text leaves the bytes as the settings' constructor set them.
 */
#include "engine/online/provider/TicketDataSetting.h"

#include <cstdio>
#include <cstring>

#include "engine/core/console/ConsoleVars.h"

namespace qv {

namespace {

CConsoleVarString g_onlineTicketData("online_ticket_data", "",
                                     "The 64 bytes (128 hexadecimal digits) sent with every login ticket "
                                     "request, agreed with the game's backend; empty: 64 zero bytes");

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseTicketData(const char* text, std::array<uint8_t, 64>* out) {
  if (text == nullptr || out == nullptr || std::strlen(text) != 128) return false;
  // Decoding goes into a local array, so a bad digit at position 100, after 50 good bytes, still
  // leaves out untouched.
  std::array<uint8_t, 64> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // The high digit comes first: "a7" gives 10 * 16 + 7 = 167.
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  *out = bytes;
  return true;
}

PlatformServicesSettings ReadServicesSettings() {
  PlatformServicesSettings settings;
  const CConsoleStringRef text = g_onlineTicketData.Snapshot();
  if (text.Get() != nullptr && text.Get()[0] != '\0' && !ParseTicketData(text.Get(), &settings.ticketData)) {
    std::fprintf(stderr, "online_ticket_data: expected 128 hexadecimal digits; the default data is used\n");
  }
  return settings;
}

}  // namespace qv
