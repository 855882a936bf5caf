// The null factory: adapters, modes and capabilities from the script, and device creation.
#include <cstring>
#include <memory>

#include "kits/device/null/NullAdapters.h"
#include "kits/device/null/NullDeviceObject.h"

namespace devicekit::null {

namespace {

// The mask picks out the vertex processing bits, so CreateDevice can count them without regard to
// other behaviour flags.
constexpr uint32_t kVertexProcessingFlags =
    create::kSoftwareVertexProcessing | create::kHardwareVertexProcessing | 0x80;  // mixed

// Answers adapter queries from the script held in control_, mostly through WithAdapter, and hands
// the same control state to the devices it creates, so factory and devices work from one script
// and one log.
class NullFactory final : public CountedObject<IFactory> {
 public:
  explicit NullFactory(const NullScript& script) : control_(std::make_shared<NullControlState>(script)) {}

  // The pointer is borrowed: control_ keeps ownership, so callers must not delete it.
  NullControlState* Control() const { return control_.get(); }

  uint32_t GetAdapterCount() override {
    return control_->ReadScript(
        [](const NullScript& script) { return static_cast<uint32_t>(script.adapters.size()); });
  }

  uint64_t GetAdapterVideoMemory(uint32_t adapter) override {
    uint64_t bytes = 0;
    // The result is dropped on purpose: for an unknown adapter the lambda does not run and bytes
    // stays 0.
    WithAdapter(adapter, [&bytes](const NullAdapter& found) {
      bytes = found.videoMemory;
      return kOk;
    });
    return bytes;
  }

  HResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* identifier) override {
    if (identifier == nullptr) return kErrInvalidCall;
    return WithAdapter(adapter, [identifier](const NullAdapter& found) {
      *identifier = found.identifier;
      return kOk;
    });
  }

  uint32_t GetAdapterModeCount(uint32_t adapter, Format format) override {
    uint32_t count = 0;
    WithAdapter(adapter, [&](const NullAdapter& found) {
      // Uses the same format filter as EnumAdapterModes, so the valid indices there run from 0 to
      // this count minus 1.
      for (const DisplayMode& mode : found.modes) count += mode.format == format ? 1 : 0;
      return kOk;
    });
    return count;
  }

  HResult EnumAdapterModes(uint32_t adapter, Format format, uint32_t index, DisplayMode* mode) override {
    if (mode == nullptr) return kErrInvalidCall;
    return WithAdapter(adapter, [&](const NullAdapter& found) {
      uint32_t seen = 0;
      for (const DisplayMode& candidate : found.modes) {
        if (candidate.format != format) continue;
        // The index counts only modes of the wanted format. For formats A, B, A and index 1, the
        // first A compares 0 and raises seen to 1, B is skipped, and the third mode matches.
        if (seen++ == index) {
          *mode = candidate;
          return kOk;
        }
      }
      return kErrInvalidCall;
    });
  }

  HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override {
    if (mode == nullptr) return kErrInvalidCall;
    return WithAdapter(adapter, [mode](const NullAdapter& found) {
      *mode = found.desktop;
      return kOk;
    });
  }

  HResult CheckDeviceType(uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                          bool windowed) override {
    return WithAdapter(adapter, [&](const NullAdapter& found) {
      return CheckAdapterDeviceType(found, type, displayFormat, backBufferFormat, windowed);
    });
  }

  HResult CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat, uint32_t usage,
                            ResourceType resourceType, Format checkFormat) override {
    return WithAdapter(adapter, [&](const NullAdapter& found) {
      if (!IsDisplayFormat(adapterFormat)) return kErrInvalidCall;
      return CheckAdapterFormat(found, type, usage, resourceType, checkFormat);
    });
  }

  HResult GetDeviceCaps(uint32_t adapter, DeviceType type, DeviceCaps* caps) override {
    if (caps == nullptr) return kErrInvalidCall;
    // Tested before the adapter, so a type other than Hal gives kErrNotAvailable even when the
    // adapter number is unknown.
    if (type != DeviceType::Hal) return kErrNotAvailable;
    return WithAdapter(adapter, [&](const NullAdapter& found) {
      *caps = found.caps;
      // Set after the copy, so the ordinal and type match the question asked, whatever the
      // scripted capabilities hold.
      caps->adapterOrdinal = adapter;
      caps->deviceType = DeviceType::Hal;
      return kOk;
    });
  }

  HResult CreateDevice(uint32_t adapter, DeviceType type, void* focusWindow, uint32_t behaviorFlags,
                       PresentParameters* parameters, IDevice** device) override {
    if (device == nullptr || parameters == nullptr) return kErrInvalidCall;
    *device = nullptr;
    // Clearing the lowest set bit with x & (x - 1) leaves 0 only for a single bit: 0x80 & 0x7F is
    // 0 and passes, while 0xC0 & 0xBF is 0x80 and is refused.
    const uint32_t processing = behaviorFlags & kVertexProcessingFlags;
    // Exactly one way of processing vertices.
    if (processing == 0 || (processing & (processing - 1)) != 0) return kErrInvalidCall;
    NullAdapter found;
    bool refused = false;
    // The adapter is copied out and the refusal flag read in a single ReadScript call, so the rest
    // of the creation works on its own copy, outside the callback.
    const bool known = control_->ReadScript([&](const NullScript& script) {
      refused = script.refuseCreateDevice;
      if (adapter >= script.adapters.size()) return false;
      found = script.adapters[adapter];
      return true;
    });
    // An unknown adapter is reported ahead of a scripted refusal or a wrong type.
    if (!known) return kErrInvalidCall;
    if (type != DeviceType::Hal || refused) return kErrNotAvailable;
    // Resolved on a copy, so the caller's parameters stay untouched unless the device is made and
    // started.
    PresentParameters resolved = *parameters;
    HResult result = ResolvePresentParameters(found, focusWindow, &resolved);
    if (Failed(result)) return result;
    auto* made = new NullDevice(control_, found, adapter, behaviorFlags);
    result = made->Start(resolved);
    if (Failed(result)) {
      // The device is reference counted, so it is given up through Release; the caller's pointer
      // is still null from the start of the method.
      made->Release();
      return result;
    }
    *parameters = resolved;
    *device = made;
    return kOk;
  }

 private:
  // Runs answer on the adapter inside ReadScript and returns its result, or kErrInvalidCall when
  // the number is out of range. The adapter is passed by reference from the script, so an answer
  // should copy what it needs and not keep the address.
  template <class Answer>
  HResult WithAdapter(uint32_t adapter, Answer answer) {
    return control_->ReadScript([&](const NullScript& script) {
      return adapter < script.adapters.size() ? answer(script.adapters[adapter]) : kErrInvalidCall;
    });
  }

  // Shared ownership, because the same state is also passed to each new device.
  const std::shared_ptr<NullControlState> control_;
};

}  // namespace

IFactory* CreateFactory(const NullScript& script) { return new NullFactory(script); }

INullControl* GetControl(IFactory* factory) {
  // A null pointer or a factory of another kind makes the cast yield null, and the caller gets
  // null rather than a control.
  auto* null = dynamic_cast<NullFactory*>(factory);
  return null != nullptr ? null->Control() : nullptr;
}

INullControl* GetControl(IDevice* device) {
  auto* null = dynamic_cast<NullDevice*>(device);
  return null != nullptr ? &null->Control() : nullptr;
}

}  // namespace devicekit::null
