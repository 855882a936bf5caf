// Any text as a "Game.Mesh.Join" value: no crash, and what is accepted is a port from 1 to 65535
// with zero padding whose text form reads back as the same address.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/common/FuzzCheck.h"
#include "game/MeshAddressText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::MeshAddress address;
  if (!game::ParseMeshAddress(text.c_str(), &address)) return 0;
  qv::fuzz::Check(address.GetPort() != 0 && address.high >> 16 == 0);
  const uint32_t ip = address.GetIpv4();
  char again[32];
  std::snprintf(again, sizeof(again), "%u.%u.%u.%u:%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF,
                unsigned{address.GetPort()});
  qv::MeshAddress reread;
  qv::fuzz::Check(game::ParseMeshAddress(again, &reread) && reread == address);
  return 0;
}
