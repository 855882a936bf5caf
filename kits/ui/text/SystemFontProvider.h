#pragma once
// The system font provider: faces from the font files under a folder (the system's is
// /usr/share/fonts), found by family name and style. The folder is read once, on the first look-up;
// a face is opened when first asked for and kept.
#include <mutex>
#include <string>
#include <string_view>

#include "kits/ui/UIFont.h"
#include "kits/ui/text/FontNames.h"

namespace uikit {

inline constexpr std::string_view kDefaultFontFamily = "DejaVu Sans";

class CSystemFontProvider final : public IFontProvider {
 public:
  explicit CSystemFontProvider(std::string root);
  TRef<IFont> FindFont(std::string_view familyName, uint32_t style) override;
  // The default family's face, else any face the folder has; null only when it has none.
  TRef<IFont> DefaultFont(uint32_t style);

 private:
  struct SFile {
    std::string path;
    bool standardStyleName = false;
    TRef<IFont> face;  // opened on first use
  };
  void ScanOnce();
  TRef<IFont> Open(SFile& file);

  std::string root_;
  std::mutex mutex_;
  bool scanned_ = false;
  TFamilyTable<SFile> files_;
};

// The process's provider over /usr/share/fonts, shared by everything that falls back to it.
CSystemFontProvider& SharedSystemFontProvider();

}  // namespace uikit
