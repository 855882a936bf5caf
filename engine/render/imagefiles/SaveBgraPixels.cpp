// SaveBgraPixelsToFile: the type from the caller, the checks, the user file, the writer of the type.
#include "engine/render/imagefiles/ImageWriters.h"

namespace qv {

// The result starts as false, so a type outside the switch ends like a failed write, with the
// output abandoned.
bool WriteBgraPixels(CFileStreamAdapter& out, ImageFileType type, const uint8_t* pixels, uint32_t width,
                     uint32_t height, uint32_t rowBytes) {
  bool written = false;
  // The product is taken in 64 bits: a width of 0x40000000 times 4 would wrap to 0 in 32 bits and
  // let any rowBytes pass.
  if (pixels != nullptr && width > 0 && height > 0 && rowBytes >= static_cast<uint64_t>(width) * 4) {
    const BgraPixels image{pixels, width, height, rowBytes};
    switch (type) {
      case ImageFileType::kBmp:
        written = WriteBmp(out, image);
        break;
      case ImageFileType::kJpg:
        written = WriteJpg(out, image);
        break;
      case ImageFileType::kTga:
        written = WriteTga(out, image);
        break;
      case ImageFileType::kPng:
        written = WritePng(out, image);
        break;
      case ImageFileType::kDds:
        written = WriteDds(out, image);
        break;
    }
  }
  // The output's own failure flag is asked as well as the writer's answer, so either one is enough
  // to abandon it.
  if (!written || out.Failed()) {
    out.Abandon();
    return false;
  }
  return true;
}

bool SaveBgraPixelsToFile(const char* fileName, ImageFileType type, const uint8_t* pixels, uint32_t width,
                          uint32_t height, uint32_t rowBytes) {
  switch (type) {
    case ImageFileType::kBmp:
    case ImageFileType::kJpg:
    case ImageFileType::kTga:
    case ImageFileType::kPng:
    case ImageFileType::kDds:
      break;
    default:
      return false;  // not a type of the table: nothing is opened
  }
  // The same conditions as in WriteBgraPixels, tested before the open so that bad arguments never
  // touch the user file.
  if (pixels == nullptr || width == 0 || height == 0 || rowBytes < static_cast<uint64_t>(width) * 4)
    return false;
  std::unique_ptr<CFileStreamAdapter> out = CFileStreamAdapter::OpenUserFile(fileName);
  if (out == nullptr) return false;
  const bool written = WriteBgraPixels(*out, type, pixels, width, height, rowBytes);
  // Close stands first because && would skip it after a failed write; the answer is true only when
  // both succeeded.
  return out->Close() && written;
}

}  // namespace qv
