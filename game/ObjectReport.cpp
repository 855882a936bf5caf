/*
 * Formats one object's state as a single console line and keeps nothing between calls.
 */
#include "game/ObjectReport.h"

#include "modules/console/ConsoleRepository.h"

namespace game {

void PrintObjectLine(const char* side, const char* name, const qv::Vec3& position,
                     const qv::Quaternion& rotation, uint32_t engineFlags) {
  // A null or empty name prints as "-", so the field is never blank; nine significant digits are
  // enough to restore a float exactly.
  qv::GetConsoleRepository().Print(
      0xffffffffu, 0,
      "Game: %s object %s at (%.9g, %.9g, %.9g) turned (%.9g, %.9g, %.9g, %.9g) flags 0x%08x\n", side,
      name != nullptr && name[0] != '\0' ? name : "-", static_cast<double>(position.x),
      static_cast<double>(position.y), static_cast<double>(position.z), static_cast<double>(rotation.x),
      static_cast<double>(rotation.y), static_cast<double>(rotation.z), static_cast<double>(rotation.w),
      engineFlags);
}

}  // namespace game
