// Engine types that appear in the shell interfaces only by pointer. Their definitions belong to
// the areas that own them; the shells need nothing but the names.
#pragma once

#include <cstdint>

namespace qv {

class CEngineObject;     // an engine object of a world
class CNetMessageRead;   // a message to read (reference counted)
class CNetMessageWrite;  // a message to write (reference counted)
class CClientLink;       // the server's record of one connected client
struct PlayerEntry;      // one player of a connected client, on the server
struct DeviceSettings;   // the display settings shared with the renderer
struct DriverSettings;   // the 16 bytes every net driver receives (four 32-bit words)
// One game object class the module declares; the shells hand out an array of them.
struct GameObjectClassDescriptor;

// A point in the window's client area, in pixels (may be negative outside the area).
struct InputPoint {
  int32_t x = 0;
  int32_t y = 0;
};

}  // namespace qv
