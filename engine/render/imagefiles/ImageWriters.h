// The writers behind SaveBgraPixelsToFile, each over any CFileStreamAdapter so tests and benches
// can hand them outputs of their own. Each answers false on a failure of its own or of a write,
// and neither abandons nor closes the output: WriteBgraPixels abandons a failed one, and whoever
// made the output closes it.
//
// Thread: the caller's; no state is kept.
#pragma once

#include <cstdint>

#include "engine/render/imagefiles/FileStreamAdapter.h"
#include "engine/render/imagefiles/ImageFiles.h"

namespace qv {

// Pixels as ImageFiles.h describes them, already checked: data non-null, width and height at
// least 1, rowBytes at least width * 4.
struct BgraPixels {
  const uint8_t* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;

  const uint8_t* Row(uint32_t y) const { return data + static_cast<uint64_t>(y) * rowBytes; }
};

bool WriteBmp(CFileStreamAdapter& out, const BgraPixels& pixels);
bool WriteTga(CFileStreamAdapter& out, const BgraPixels& pixels);
bool WritePng(CFileStreamAdapter& out, const BgraPixels& pixels);
bool WriteJpg(CFileStreamAdapter& out, const BgraPixels& pixels);
bool WriteDds(CFileStreamAdapter& out, const BgraPixels& pixels);

// Checks the pixels, writes them in `type` and answers whether the whole file was written; on any
// failure the output is abandoned (so an atomic file is not kept). The caller closes the output.
bool WriteBgraPixels(CFileStreamAdapter& out, ImageFileType type, const uint8_t* pixels, uint32_t width,
                     uint32_t height, uint32_t rowBytes);

}  // namespace qv
