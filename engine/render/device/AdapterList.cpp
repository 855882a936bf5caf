/*
 * Lists the display adapters with their usable hardware modes and answers lookups on them.
 * EnsureCreated makes the device factory once, reads the desktop mode of adapter 0 and has
 * Enumerate fill adapters_. GetDisplayModeList and AdapterSupportsRenderer call it themselves; the
 * Find and Get lookups only read what it left, so it has to have succeeded before them. The
 * pointers those lookups return lead into adapters_ and die with Release or a new Enumerate.
 */
#include "engine/render/device/AdapterList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/string/Strings.h"
#include "engine/render/device/DeviceBackend.h"

namespace qv {

using devicekit::DeviceType;
using devicekit::DisplayMode;
using devicekit::Format;

namespace {

constexpr uint32_t kMinModeWidth = 640;
constexpr uint32_t kMinModeHeight = 480;

// Orders by the format's numeric value, then width, then height, so 800x600 comes before 1024x768
// within one format. FindDisplayMode takes the first match, so this order decides which entry
// wins.
bool SortsBefore(const DisplayModeEntry& a, const DisplayModeEntry& b) {
  const auto formatA = static_cast<int32_t>(a.format);
  const auto formatB = static_cast<int32_t>(b.format);
  if (formatA != formatB) return formatA < formatB;
  if (a.width != b.width) return a.width < b.width;
  return a.height < b.height;
}

bool FormatFitsBits(Format format, uint32_t bits) {
  switch (bits) {
    case 16:
      return format == Format::R5G6B5 || format == Format::X1R5G5B5;
    case 32:
      return format == Format::X8R8G8B8 || format == Format::A8R8G8B8;
    // Any other depth, such as 0 or 24, accepts every format.
    default:
      return true;
  }
}

bool HasHardwareTransform(const devicekit::DeviceCaps& caps) {
  return (caps.devCaps & devicekit::caps::kDevCapsHwTransformAndLight) != 0;
}

// The verdict on one format, kept so that the device check runs once per format and not once per
// mode.
struct FormatSupport {
  Format format = Format::Unknown;
  bool supported = false;
  bool hardware = false;
};

}  // namespace

bool CAdapterList::EnsureCreated() {
  if (factory_ != nullptr) return true;
  factory_ = CreateDeviceFactory(DeviceRunsHeadless());
  if (factory_ == nullptr) return false;
  // A failure here undoes everything, factory included, so the next call starts afresh instead of
  // finding a half-filled list.
  if (devicekit::Failed(factory_->GetAdapterDisplayMode(0, &desktop_)) || !Enumerate()) {
    Release();
    return false;
  }
  return true;
}

bool CAdapterList::Enumerate() {
  adapters_.clear();
  if (factory_ == nullptr) return false;
  const uint32_t adapterCount = factory_->GetAdapterCount();
  for (uint32_t ordinal = 0; ordinal < adapterCount; ++ordinal) {
    AdapterInfo adapter;
    adapter.ordinal = ordinal;
    factory_->GetAdapterIdentifier(ordinal, 0, &adapter.identifier);
    // Whatever the factory wrote, the name is read as text from here on.
    adapter.identifier.deviceName[sizeof adapter.identifier.deviceName - 1] = '\0';
    adapter.identifier.description[sizeof adapter.identifier.description - 1] = '\0';
    adapter.identifier.driver[sizeof adapter.identifier.driver - 1] = '\0';

    // Holds each format once: the adapter's current one first, then those its modes bring in.
    std::vector<Format> formats;
    DisplayMode current;
    if (devicekit::Succeeded(factory_->GetAdapterDisplayMode(ordinal, &current))) formats.push_back(current.format);
    std::vector<DisplayModeEntry> modes;
    const uint32_t modeCount = factory_->GetAdapterModeCount(ordinal, Format::X8R8G8B8);
    for (uint32_t index = 0; index < modeCount; ++index) {
      DisplayMode mode;
      if (devicekit::Failed(factory_->EnumAdapterModes(ordinal, Format::X8R8G8B8, index, &mode))) continue;
      // Both minimums apply: 640x480 stays, 800x400 is dropped for its height.
      if (mode.width < kMinModeWidth || mode.height < kMinModeHeight) continue;
      const bool known = std::any_of(modes.begin(), modes.end(), [&](const DisplayModeEntry& kept) {
        return kept.width == mode.width && kept.height == mode.height && kept.format == mode.format;
      });
      if (known) continue;  // the same mode at another refresh rate
      if (std::find(formats.begin(), formats.end(), mode.format) == formats.end()) formats.push_back(mode.format);
      // The trailing 0 is the hardware vertex processing flag, filled in once the format has been
      // checked.
      modes.push_back({mode.width, mode.height, mode.format, 0});
    }
    std::stable_sort(modes.begin(), modes.end(), SortsBefore);

    DeviceTypeInfo deviceType;
    deviceType.type = DeviceType::Hal;
    factory_->GetDeviceCaps(ordinal, DeviceType::Hal, &deviceType.caps);
    deviceType.desktopModeIndex = 0;
    std::vector<FormatSupport> support;
    for (Format format : formats) {
      // Each format is checked paired with itself, and a format that fails takes all its modes out
      // of the list.
      const bool supported =
          devicekit::Succeeded(factory_->CheckDeviceType(ordinal, DeviceType::Hal, format, format, false));
      support.push_back({format, supported, supported && HasHardwareTransform(deviceType.caps)});
    }
    // The loop works on a copy of the mode, so setting the flag leaves the sorted list untouched.
    // As formats are unique, a mode matches at most one support record and is added at most once,
    // and the sorted order carries over.
    for (DisplayModeEntry mode : modes) {
      for (const FormatSupport& format : support) {
        if (format.format != mode.format || !format.supported) continue;
        mode.hardwareVertexProcessing = format.hardware ? 1 : 0;
        deviceType.modes.push_back(mode);
      }
    }
    // Each adapter gets exactly one device type, Hal, even when its mode list ends up empty.
    adapter.deviceTypes.push_back(std::move(deviceType));
    adapters_.push_back(std::move(adapter));
  }
  // False only when the factory reports no adapters; an adapter without modes still counts.
  return !adapters_.empty();
}

void CAdapterList::Release() {
  if (factory_ != nullptr) factory_->Release();
  factory_ = nullptr;
  desktop_ = DisplayMode();
  adapters_.clear();
}

// Writes only the two sizes, taken from adapter 0's desktop mode.
void CAdapterList::GetDesktopSize(DeviceSettings* settings) const {
  if (settings == nullptr) return;
  settings->width = desktop_.width;
  settings->height = desktop_.height;
}

// An unknown name gets the first adapter, just as a null or empty one does, so the result does not
// tell the caller whether the name matched. Null means the list is empty.
const AdapterInfo* CAdapterList::FindAdapter(const char* deviceName) const {
  if (adapters_.empty()) return nullptr;
  if (deviceName == nullptr || deviceName[0] == '\0') return &adapters_.front();
  for (const AdapterInfo& adapter : adapters_) {
    if (StrICompare(adapter.identifier.deviceName, deviceName) == 0) return &adapter;
  }
  return &adapters_.front();
}

const DeviceTypeInfo* CAdapterList::GetFirstDeviceType(const AdapterInfo* adapter) const {
  if (adapter == nullptr || adapter->deviceTypes.empty()) return nullptr;
  return &adapter->deviceTypes.front();
}

const DeviceTypeInfo* CAdapterList::FindAdapterDeviceType(const char* deviceName) const {
  return GetFirstDeviceType(FindAdapter(deviceName));
}

bool CAdapterList::FindDisplayMode(const DeviceTypeInfo* deviceType, uint32_t width, uint32_t height, uint32_t bits,
                                   bool hardwareOnly, bool windowed, DisplayModeEntry* mode) const {
  if (deviceType == nullptr || mode == nullptr) return false;
  for (const DisplayModeEntry& entry : deviceType->modes) {
    if (hardwareOnly && entry.hardwareVertexProcessing == 0) continue;
    // A window keeps the requested size and ignores the bit depth: the first entry in the
    // desktop's format supplies the format and the vertex processing flag. For 1000x700 the answer
    // is 1000x700 even though no such mode is listed.
    if (windowed) {
      if (entry.format != desktop_.format) continue;
      *mode = {width, height, entry.format, entry.hardwareVertexProcessing};
      return true;
    }
    if (entry.width == width && entry.height == height && FormatFitsBits(entry.format, bits)) {
      *mode = entry;
      return true;
    }
  }
  return false;
}

// The caller owns the result and gives it back through FreeDisplayModeList. Null can mean a
// failure or simply no modes.
DeviceSettings* CAdapterList::GetDisplayModeList() {
  if (!EnsureCreated()) return nullptr;
  DeviceSettings* head = nullptr;
  for (const AdapterInfo& adapter : adapters_) {
    for (const DeviceTypeInfo& deviceType : adapter.deviceTypes) {
      for (const DisplayModeEntry& mode : deviceType.modes) {
        auto* record = new (std::nothrow) DeviceSettings();
        if (record == nullptr) {
          // A part of the list would be a wrong answer: none at all is the honest one.
          FreeDisplayModeList(head);
          return nullptr;
        }
        // strncpy adds no terminator when it cuts a name at kNameSize - 1 characters; the end of
        // the text then rests on what the new record already held in the next byte.
        std::strncpy(record->deviceName, adapter.identifier.deviceName, DeviceSettings::kNameSize - 1);
        record->width = mode.width;
        record->height = mode.height;
        // Prepending reverses the order: modes sorted as 640x480, 800x600 come out as 800x600,
        // 640x480, and the last adapter's come first.
        record->link = head;
        head = record;
      }
    }
  }
  return head;
}

bool CAdapterList::AdapterSupportsRenderer(const char* deviceName) {
  if (!EnsureCreated()) return false;
  const DeviceTypeInfo* deviceType = FindAdapterDeviceType(deviceName);
  if (deviceType == nullptr) return false;
  const devicekit::DeviceCaps& caps = deviceType->caps;
  // All three conditions must hold: pixel shader 2.0 with vertex shader 1.1 and hardware transform
  // passes, pixel shader 1.4 fails whatever the rest.
  return devicekit::ShaderMajorVersion(caps.pixelShaderVersion) >= 2 && HasHardwareTransform(caps) &&
         devicekit::ShaderMajorVersion(caps.vertexShaderVersion) >= 1;
}

CAdapterList& GetAdapterList() {
  static CAdapterList list;
  return list;
}

DeviceSettings* GetDisplayModeList() { return GetAdapterList().GetDisplayModeList(); }

void FreeDisplayModeList(DeviceSettings* list) {
  while (list != nullptr) {
    // The link is read before the delete, as the record is gone afterwards. Each record must come
    // from its own new, as in GetDisplayModeList; a null list does nothing.
    DeviceSettings* next = list->link;
    delete list;
    list = next;
  }
}

bool AdapterSupportsRenderer(const char* deviceName) { return GetAdapterList().AdapterSupportsRenderer(deviceName); }

}  // namespace qv
