// Reads the texels of level 0 of a device texture (2D or volume) back through a read-only lock,
// as 32-bit A8R8G8B8 values, rows and slices in order without padding.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kits/device/Device.h"

namespace qv::test {

// Copies the top level of a texture into a plain vector that tests can compare as a whole.
// ReadTexels asks the resource type, locks a rectangle or a box accordingly and packs the rows one
// after another. Problems are recorded as test failures and do not stop the caller, which gets
// back whatever was filled in by then. The copy takes four bytes per texel, so callers check the
// format as well as the values.
struct Texels {
  uint32_t width = 0, height = 0, depth = 0;
  devicekit::Format format = devicekit::Format::Unknown;
  std::vector<uint32_t> values;
};

inline Texels ReadTexels(devicekit::IBaseTexture* texture) {
  Texels out;
  if (texture == nullptr) {
    ADD_FAILURE() << "no texture";
    return out;
  }
  if (texture->GetType() == devicekit::ResourceType::Texture) {
    auto* flat = static_cast<devicekit::ITexture*>(texture);
    devicekit::SurfaceDesc desc;
    EXPECT_EQ(flat->GetLevelDesc(0, &desc), devicekit::kOk);
    out.width = desc.width;
    out.height = desc.height;
    // One slice, so width * height * depth is the number of values for both kinds of texture.
    out.depth = 1;
    out.format = desc.format;
    devicekit::LockedRect locked;
    // The size and format are already set here, so a failed lock returns them with an empty value
    // list.
    if (flat->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly) != devicekit::kOk) {
      ADD_FAILURE() << "the texture cannot be locked";
      return out;
    }
    out.values.resize(static_cast<size_t>(out.width) * out.height);
    // Copied row by row because the pitch may exceed the texel bytes: a row of 3 texels takes 12
    // bytes in the result whatever the pitch.
    for (uint32_t y = 0; y < out.height; ++y) {
      std::memcpy(out.values.data() + static_cast<size_t>(y) * out.width,
                  static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                  out.width * 4u);
    }
    flat->UnlockRect(0);
  } else if (texture->GetType() == devicekit::ResourceType::VolumeTexture) {
    auto* volume = static_cast<devicekit::IVolumeTexture*>(texture);
    devicekit::VolumeDesc desc;
    EXPECT_EQ(volume->GetLevelDesc(0, &desc), devicekit::kOk);
    out.width = desc.width;
    out.height = desc.height;
    out.depth = desc.depth;
    out.format = desc.format;
    devicekit::LockedBox locked;
    if (volume->LockBox(0, &locked, nullptr, devicekit::lock::kReadOnly) != devicekit::kOk) {
      ADD_FAILURE() << "the volume cannot be locked";
      return out;
    }
    out.values.resize(static_cast<size_t>(out.width) * out.height * out.depth);
    for (uint32_t z = 0; z < out.depth; ++z) {
      for (uint32_t y = 0; y < out.height; ++y) {
        // The target index counts texels and the source offset counts bytes. In a 16 x 16 x 16
        // volume, slice 2 row 3 starts at texel (2 * 16 + 3) * 16 = 560.
        std::memcpy(out.values.data() + (static_cast<size_t>(z) * out.height + y) * out.width,
                    static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(z) * locked.slicePitch +
                        static_cast<size_t>(y) * locked.rowPitch,
                    out.width * 4u);
      }
    }
    volume->UnlockBox(0);
  } else {
    ADD_FAILURE() << "not a 2D texture or a volume";
  }
  return out;
}

}  // namespace qv::test
