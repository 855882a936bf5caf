/*
 * Keeps one pair of release and restore handlers per resource list in a table indexed by the
 * list's enum value.
 */
#include "engine/render/device/DeviceResourceLists.h"

namespace qv {

namespace {

DeviceResourceHandlers g_handlers[kDeviceResourceListCount];

}  // namespace

void SetDeviceResourceHandlers(DeviceResourceList list, const DeviceResourceHandlers& handlers) {
  const auto index = static_cast<uint32_t>(list);
  if (index < kDeviceResourceListCount) g_handlers[index] = handlers;
}

const DeviceResourceHandlers& GetDeviceResourceHandlers(DeviceResourceList list) {
  // An out-of-range list reads as an empty pair, so callers need to test only the pointers.
  static const DeviceResourceHandlers kNone;
  const auto index = static_cast<uint32_t>(list);
  return index < kDeviceResourceListCount ? g_handlers[index] : kNone;
}

}  // namespace qv
