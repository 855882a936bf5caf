// The GL factory: adapters (one virtual adapter headless, one per SDL display in a window), their
// modes, capabilities and format answers, and device creation. The GL facts (renderer, limits,
// extensions) come from a probe context made when the factory is, so adapters can be listed
// before any device exists.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

#include "kits/device/core/CountedObject.h"
#include "kits/device/gl/GlCaps.h"
#include "kits/device/gl/GlContext.h"
#include "kits/device/gl/GlDevice.h"
#include "kits/device/gl/GlDeviceImpl.h"
#include "kits/device/gl/GlPresentParameters.h"

namespace devicekit::gl {

namespace {

// One bit of its own, so CreateDevice can weigh it against the software and hardware flags in its
// single-bit test.
constexpr uint32_t kMixedVertexProcessing = 0x80;

// What one adapter answers with. Init fills it, the query methods only read it, and CreateDevice
// hands its desktop mode and mode list on to the new device.
struct Adapter {
  AdapterIdentifier identifier;
  DisplayMode desktop;
  std::vector<DisplayMode> modes;  // every format
};

// Used when a headless factory's options name no modes. Since all of these are X8R8G8B8, counting
// the modes of another format on such an adapter gives 0.
std::vector<DisplayMode> DefaultVirtualModes() {
  return {{640, 480, 60, Format::X8R8G8B8},
          {800, 600, 60, Format::X8R8G8B8},
          {1024, 768, 60, Format::X8R8G8B8},
          {1280, 720, 60, Format::X8R8G8B8},
          {1920, 1080, 60, Format::X8R8G8B8}};
}

// Chooses by the bit count SDL encodes in the format and ignores channel order. Whatever is
// neither 15 nor 16 bits, including SDL's unknown format with its 0 bits, becomes X8R8G8B8.
Format SdlModeFormat(uint32_t pixelFormat) {
  switch (SDL_BITSPERPIXEL(pixelFormat)) {
    case 15: return Format::X1R5G5B5;
    case 16: return Format::R5G6B5;
    default: return Format::X8R8G8B8;
  }
}

// SDL reports a refresh rate of 0 when it does not know it, and that 0 is passed on unchanged.
DisplayMode FromSdl(const SDL_DisplayMode& mode) {
  return DisplayMode{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                     static_cast<uint32_t>(mode.refresh_rate), SdlModeFormat(mode.format)};
}

// A hidden window's context, for the facts of the windowed adapters.
bool ProbeWindowed(GlFeatures* features, GlIdentity* identity, std::string* error) {
  // SDL can make a GL context only on a window created with SDL_WINDOW_OPENGL.
  SDL_Window* window = SDL_CreateWindow("probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    *error = std::string("no GL window: ") + SDL_GetError();
    return false;
  }
  bool ok = false;
  {
    // The inner scope destroys the context before the window it was made on goes. The feature and
    // identity reads ask the current context, so they have to happen in here.
    std::unique_ptr<CGlContext> context = CreateWindowContext(window, error);
    if (context != nullptr) {
      *features = ReadGlFeatures();
      *identity = ReadGlIdentity();
      ok = true;
    }
  }
  SDL_DestroyWindow(window);
  return ok;
}

// Construction has two steps: the constructor stores flags, and Init does the work that can fail.
// The features and adapters do not change after Init. The destructor is protected, so an instance
// ends through Release, not delete.
class CGlFactory final : public CountedObject<IFactory> {
 public:
  CGlFactory(const GlFactoryOptions& options, bool ownsSdlVideo)
      : headless_(options.headless), ownsSdlVideo_(ownsSdlVideo) {}

  // Reads the GL facts first, then builds the adapter list from them. On false the object still
  // exists and the caller must Release it, as CreateFactory does.
  bool Init(const GlFactoryOptions& options, std::string* error) {
    GlIdentity identity;
    if (headless_) {
      // The probe lives only to the end of this block; CreateDevice makes a separate context for
      // each device.
      std::unique_ptr<CGlContext> probe = CreateSurfacelessContext(error);
      if (probe == nullptr) return false;
      features_ = ReadGlFeatures();
      identity = ReadGlIdentity();
    } else if (!ProbeWindowed(&features_, &identity, error)) {
      return false;
    }
    if (!features_.clipControl) {
      *error = "the GL context has no glClipControl";
      return false;
    }
    if (headless_) {
      Adapter adapter;
      adapter.identifier = MakeAdapterIdentifier(identity, 0);
      adapter.desktop = options.virtualDesktop;
      adapter.modes = options.virtualModes.empty() ? DefaultVirtualModes() : options.virtualModes;
      adapters_.push_back(adapter);
      return true;
    }
    // SDL returns a negative count on failure. The loop then does not run, and the empty list is
    // reported as an error below.
    const int displays = SDL_GetNumVideoDisplays();
    for (int d = 0; d < displays; ++d) {
      Adapter adapter;
      adapter.identifier = MakeAdapterIdentifier(identity, static_cast<uint32_t>(d));
      SDL_DisplayMode desktop{};
      // When the query fails, the adapter keeps its default desktop mode and is still added, so
      // adapter numbers stay equal to SDL display numbers.
      if (SDL_GetDesktopDisplayMode(d, &desktop) == 0) adapter.desktop = FromSdl(desktop);
      const int count = SDL_GetNumDisplayModes(d);
      for (int m = 0; m < count; ++m) {
        SDL_DisplayMode mode{};
        // Nothing is merged: two SDL modes that differ only in pixel formats mapped to the same
        // Format are both listed.
        if (SDL_GetDisplayMode(d, m, &mode) == 0) adapter.modes.push_back(FromSdl(mode));
      }
      adapters_.push_back(adapter);
    }
    if (adapters_.empty()) {
      *error = "SDL reports no display";
      return false;
    }
    return true;
  }

  uint32_t GetAdapterCount() override { return static_cast<uint32_t>(adapters_.size()); }

  // Every adapter shares the probe context's GPU.
  uint64_t GetAdapterVideoMemory(uint32_t adapter) override {
    if (adapter >= adapters_.size()) return 0;
    // Widened before the multiplication: 8 GB is 8388608 KB, and times 1024 that no longer fits in
    // 32 bits.
    return static_cast<uint64_t>(features_.dedicatedVideoMemoryKb) * 1024u;
  }

  HResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* identifier) override {
    if (adapter >= adapters_.size() || identifier == nullptr) return kErrInvalidCall;
    *identifier = adapters_[adapter].identifier;
    return kOk;
  }

  // The result is the upper bound for `index` in EnumAdapterModes with the same format.
  uint32_t GetAdapterModeCount(uint32_t adapter, Format format) override {
    if (adapter >= adapters_.size()) return 0;
    const auto& modes = adapters_[adapter].modes;
    return static_cast<uint32_t>(
        std::count_if(modes.begin(), modes.end(), [format](const DisplayMode& m) { return m.format == format; }));
  }

  // `index` counts only modes of `format`, in list order. With a list of X8R8G8B8, R5G6B5,
  // X8R8G8B8, index 1 of X8R8G8B8 skips the middle mode and returns the third. An index past the
  // last match is an invalid call, which ends an enumeration loop.
  HResult EnumAdapterModes(uint32_t adapter, Format format, uint32_t index, DisplayMode* mode) override {
    if (adapter >= adapters_.size() || mode == nullptr) return kErrInvalidCall;
    uint32_t seen = 0;
    for (const DisplayMode& m : adapters_[adapter].modes) {
      if (m.format != format) continue;
      if (seen++ == index) {
        *mode = m;
        return kOk;
      }
    }
    return kErrInvalidCall;
  }

  // Gives the desktop mode recorded by Init; a desktop change after that does not show here.
  HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override {
    if (adapter >= adapters_.size() || mode == nullptr) return kErrInvalidCall;
    *mode = adapters_[adapter].desktop;
    return kOk;
  }

  HResult CheckDeviceType(uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                          bool windowed) override {
    if (adapter >= adapters_.size()) return kErrInvalidCall;
    if (type != DeviceType::Hal || !IsDisplayFormat(displayFormat)) return kErrNotAvailable;
    // In Direct3D 9 an unknown back buffer format stands for the current display format, which
    // only a windowed caller may leave open.
    if (backBufferFormat == Format::Unknown) return windowed ? kOk : kErrInvalidCall;
    if (!IsBackBufferFormat(backBufferFormat)) return kErrNotAvailable;
    // In full screen a back buffer pairs with a display format of its own colour depth.
    const bool eightBit = displayFormat == Format::X8R8G8B8;
    const bool eightBitBuffer = backBufferFormat == Format::A8R8G8B8 || backBufferFormat == Format::X8R8G8B8;
    // An X8R8G8B8 display with an R5G6B5 buffer gives true against false, so the pair is refused
    // in full screen; a window may mix depths.
    if (eightBit != eightBitBuffer && !windowed) return kErrNotAvailable;
    return kOk;
  }

  HResult CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat, uint32_t usage,
                            ResourceType resourceType, Format checkFormat) override {
    if (adapter >= adapters_.size()) return kErrInvalidCall;
    if (type != DeviceType::Hal) return kErrNotAvailable;
    return CheckFormatSupport(features_, usage, resourceType, checkFormat);
  }

  HResult GetDeviceCaps(uint32_t adapter, DeviceType type, DeviceCaps* caps) override {
    if (adapter >= adapters_.size() || caps == nullptr) return kErrInvalidCall;
    if (type != DeviceType::Hal) return kErrNotAvailable;
    *caps = SynthesizeCaps(features_, adapter);
    return kOk;
  }

  // Checks the arguments, makes a new context, reads the features from it, then builds and
  // initialises the device. Once `device` itself is known to be non-null, every failure leaves
  // `*device` null. On success the caller receives the device and has to Release it.
  HResult CreateDevice(uint32_t adapter, DeviceType type, void* focusWindow, uint32_t behaviorFlags,
                       PresentParameters* parameters, IDevice** device) override {
    if (device == nullptr) return kErrInvalidCall;
    *device = nullptr;
    if (adapter >= adapters_.size() || parameters == nullptr) return kErrInvalidCall;
    // Exactly one way of processing vertices, as the null device requires too.
    const uint32_t processing =
        behaviorFlags & (create::kSoftwareVertexProcessing | create::kHardwareVertexProcessing | kMixedVertexProcessing);
    // `x & (x - 1)` clears the lowest set bit, so anything left means two or more flags. 0x80
    // alone gives 0 and passes; 0xC0 leaves 0x80 and is refused.
    if (processing == 0 || (processing & (processing - 1)) != 0) return kErrInvalidCall;
    if (type != DeviceType::Hal) return kErrNotAvailable;
    std::string error;
    std::unique_ptr<CGlContext> context;
    if (headless_) {
      context = CreateSurfacelessContext(&error);
    } else {
      // The device window wins over the focus window. Either one is cast to SDL_Window*, so a
      // native window handle must not be passed here.
      void* window = parameters->deviceWindow != nullptr ? parameters->deviceWindow : focusWindow;
      if (window == nullptr) return kErrInvalidCall;
      context = CreateWindowContext(static_cast<SDL_Window*>(window), &error);
    }
    if (context == nullptr) {
      std::fprintf(stderr, "device: %s\n", error.c_str());
      return kErrNotAvailable;
    }
    // Queries the current context, so it has to follow the context's creation. The device works
    // from these values, not from the probe's `features_`.
    const GlFeatures features = ReadGlFeatures();
    if (!features.clipControl) {
      std::fprintf(stderr, "device: the GL context has no glClipControl\n");
      return kErrNotAvailable;
    }
    // The context moves into the device here, so after a failed Init releasing `result` is the
    // only cleanup left to do.
    auto* result = new CGlDevice(std::move(context), features, SynthesizeCaps(features, adapter),
                                 adapters_[adapter].desktop, adapters_[adapter].modes);
    const HResult init = result->Init(*parameters);
    if (Failed(init)) {
      result->Release();
      return init;
    }
    *device = result;
    return kOk;
  }

 protected:
  // Stops SDL video only if CreateFactory started it; a program that already had it running keeps
  // it.
  ~CGlFactory() override {
    if (ownsSdlVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

 private:
  bool headless_;
  bool ownsSdlVideo_;
  GlFeatures features_;
  // The index is the adapter number callers pass, and in windowed mode also the SDL display index.
  std::vector<Adapter> adapters_;
};

}  // namespace

// Starts SDL video if a windowed factory needs it, then constructs and initialises the factory.
// Returns null on failure, with the reason in `error` when the caller gave one; otherwise a local
// string takes the text.
IFactory* CreateFactory(const GlFactoryOptions& options, std::string* error) {
  std::string ignored;
  std::string& reason = error != nullptr ? *error : ignored;
  bool ownsSdlVideo = false;
  if (!options.headless && SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      reason = std::string("no SDL video: ") + SDL_GetError();
      return nullptr;
    }
    ownsSdlVideo = true;
  }
  // The factory takes over the duty to stop SDL video before Init runs, so the failure path below
  // needs only Release.
  auto* factory = new CGlFactory(options, ownsSdlVideo);
  if (!factory->Init(options, &reason)) {
    factory->Release();
    return nullptr;
  }
  return factory;
}

bool PresentWaitsForVerticalBlank(IDevice* device) {
  // The cast gives null both for a null device and for one of another back-end, and either answers
  // false.
  auto* gl = dynamic_cast<CGlDevice*>(device);
  return gl != nullptr && gl->PresentWaits();
}

// Gives 0 for a device that is not a CGlDevice too, so 0 alone does not prove that GL ran without
// errors.
uint64_t GetGlErrorCount(IDevice* device) {
  auto* gl = dynamic_cast<CGlDevice*>(device);
  return gl != nullptr ? gl->GlErrorCount() : 0;
}

}  // namespace devicekit::gl
