/*
 * Turns a texture stream into a device texture in two stages that share a heap-allocated
 * TextureLoad. Load checks the magic and version, then fills the four header bytes and the image;
 * Finalize picks a drop byte by the setting, creates the texture, records it and deletes the load.
 * Finalize and Discard each delete the load, so a load may go to one of them only. Destroy and
 * GetSize work on the finished texture instead.
 */
#include "engine/render/texture/TextureResourceType.h"

#include <cstdint>

#include "engine/core/console/Long32.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/render/targets/RendererPrivateData.h"
#include "engine/render/texture/Texture.h"
#include "engine/render/texture/TextureLoadReport.h"
#include "engine/resource/core/ResourceType.h"
#include "kits/device/core/FormatInfo.h"

namespace qv {

namespace {

constexpr char kTextureLodName[] = "TextureLOD";

// What the loader thread hands the render thread: the four bytes after the version (offsets 8 to
// 11 of the file), then the image.
struct TextureLoad {
  uint8_t header[4] = {};
  CTextureImage image;
};

const char* FormatName(const CTextureImage& image) {
  const devicekit::FormatInfo* info = devicekit::FindFormatInfo(GetD3DFormat(image.GetFormat()));
  return info != nullptr ? info->name : "unknown";
}

uint32_t ImageMipCount(const CTextureImage& image) {
  uint32_t width = 0, height = 0, faces = 0, mips = 0;
  image.GetExtents(&width, &height, &faces, &mips);
  return mips;
}

class CTextureResourceType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    const uint32_t magic = ReadU32LE(stream);
    const uint32_t version = ReadU32LE(stream);
    if (stream.HasError() || magic != kTextureFileMagic || version != kTextureFileVersion) return nullptr;
    auto* load = new TextureLoad();
    // The four bytes must be read first, because the image follows them in the stream; a failure
    // of either read deletes the half-filled load.
    if (stream.Read(load->header, sizeof load->header) != 0 || !LoadTextureImageDds(stream, load->image)) {
      delete load;
      return nullptr;
    }
    return load;
  }

  void* Finalize(void* data, const char* name) override {
    auto* load = static_cast<TextureLoad*>(data);
    if (load == nullptr) return nullptr;
    IRendererClientValues& values = GetRendererClientValues();
    const bool present = values.HasValue(kTextureLodName);
    const std::string lodText = present ? values.GetValueString(kTextureLodName) : std::string();
    const uint32_t offset = TextureLodDropOffset(present, lodText);
    // header[0] is file offset 8, hence the subtraction: a text of "1" gives offset 9 and so
    // header[1], while a missing value gives offset 10 and header[2].
    const uint32_t drop = load->header[offset - 8];
    CTexture* texture = CreateTextureFromImage(load->image, drop);
    if (texture != nullptr && load->header[3] != 0) {
      const uint32_t one = 1;
      texture->GetDeviceTexture()->SetPrivateData(kRendererPrivateDataGuid, &one, sizeof one, 0);
    }
    if (texture != nullptr) {
      TextureLoadRecord record;
      record.name = name != nullptr ? name : "";
      record.format = FormatName(load->image);
      record.width = texture->GetWidth();
      record.height = texture->GetHeight();
      record.keptLevels = texture->GetDeviceTexture()->GetLevelCount();
      record.fileLevels = ImageMipCount(load->image);
      // Takes the same image and drop as the creation above, so the record's first mip follows
      // from the same inputs.
      record.firstMip = static_cast<uint32_t>(ChooseFirstMip(load->image, drop));
      record.bytes = texture->GetByteSize();
      RecordTextureLoad(record, present ? lodText : std::string());
    }
    // Must stay after the record, which still reads the image's format and mip count.
    delete load;
    // The void* has to be made from an ILoadedTexture*, since AsTexture casts back through that
    // type; one made straight from a CTexture* could hold a different address.
    return texture != nullptr ? static_cast<ILoadedTexture*>(texture) : nullptr;
  }

  void Discard(void* data) override { delete static_cast<TextureLoad*>(data); }

  void Destroy(void* data) override {
    if (data != nullptr) DestroyTexture(AsTexture(data));
  }

  uint32_t GetSize(void* data) override { return data != nullptr ? AsTexture(data)->GetByteSize() + 20 : 0; }

 private:
  static CTexture* AsTexture(void* data) {
    return static_cast<CTexture*>(static_cast<ILoadedTexture*>(data));
  }
};

}  // namespace

uint32_t TextureLodDropOffset(bool present, const std::string& text) {
  if (!present) return 10;
  // Base 0 lets the prefix choose the radix, so "0x2" and "02" select offset 8 just as "2" does;
  // "0" or "3" falls to the default.
  switch (StrToULong32(text.c_str(), 0)) {
    case 1:
      return 9;
    case 2:
      return 8;
    default:
      return 10;
  }
}

CResourceType* CreateTextureResourceType() { return new CTextureResourceType(); }

}  // namespace qv
