// The fixed data sent with every encrypted-ticket request, read from the console variable
// "online_ticket_data" when the online service starts: 128 hexadecimal digits (64 bytes), agreed
// with the backend that reads the tickets. Empty keeps the default (64 zero bytes); any other text
// is refused with a message on stderr and keeps the default too. The data is not a secret (the
// backend relies on the ticket's signature) but it is never printed.
//
// Threads: ReadServicesSettings on the thread that starts the online service.
#pragma once

#include <array>
#include <cstdint>

#include "engine/online/services/PlatformServices.h"

namespace qv {

// 128 hex digits (either case) into 64 bytes; false (out left alone) for anything else.
bool ParseTicketData(const char* text, std::array<uint8_t, 64>* out);

// The services' settings from the process's configuration.
PlatformServicesSettings ReadServicesSettings();

}  // namespace qv
