// The "tex" resource type: a texture file, read on the loader thread into a system-memory image
// and made into a device texture (CTexture) when the render thread finalises it.
//
// File layout (little-endian):
//   0   4  magic, the bytes "TEXR"
//   4   4  version, 1
//   8   1  mips to drop when "TextureLOD" is 2
//   9   1  mips to drop when "TextureLOD" is 1
//   10  1  mips to drop at any other "TextureLOD" (and when the value is absent)
//   11  1  private mark: non-zero marks the device texture (the renderer's private-data key,
//          RendererPrivateData.h, holds the 4-byte value 1)
//   12  .  a DDS image (LoadTextureImageDds, with its size limits)
//
// "TextureLOD" is the engine client's value (RendererClientValues.h), read at each finalisation
// as an unsigned number the way a 32-bit C library reads one with base 0 (decimal, 0x
// hexadecimal, leading-0 octal).
//
// Handler: Load answers a load object (null for another magic or version, or an unreadable
// image); Finalize answers the CTexture as an ILoadedTexture* (null when no texture could be
// made; the load object is freed either way) and records it for the run report
// (TextureLoadReport.h); Destroy releases the texture; the size is the texture's byte size + 20.
//
// Threads: Load on the loader thread; the rest on the render thread (queue 1).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class CResourceType;
class IStreamIn;

inline constexpr uint32_t kTextureFileMagic = 0x52584554u;  // "TEXR"
inline constexpr uint32_t kTextureFileVersion = 1;

// The drop byte's offset in the file that a "TextureLOD" text selects: 9 for 1, 8 for 2, else
// 10; `present` false (no value) selects 10.
uint32_t TextureLodDropOffset(bool present, const std::string& text);

// A new handler (count 1).
CResourceType* CreateTextureResourceType();

}  // namespace qv
