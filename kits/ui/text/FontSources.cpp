// The font library (faces from bytes), the font map, and the look-up through map, library and
// provider with the default face last.
#include <cmath>
#include <mutex>

#include "kits/ui/text/FontNames.h"
#include "kits/ui/text/FreeTypeFace.h"
#include "kits/ui/text/SystemFontProvider.h"
#include "kits/ui/text/TextEngine.h"

namespace uikit {

namespace {

// Faces added from bytes, behind a lock so that look-ups and additions may come from different
// threads.
class CFontLibrary final : public IFontLibrary {
 public:
  TRef<IFont> FindFont(std::string_view familyName, uint32_t style) override {
    std::lock_guard lock(mutex_);
    TRef<IFont>* face = faces_.Find(familyName, style);
    // The reference is copied out while the lock is held, so a later Add that replaces the entry
    // cannot take the face from the caller.
    return face != nullptr ? *face : nullptr;
  }
  void Add(std::string_view family, uint32_t style, TRef<IFont> face) {
    std::lock_guard lock(mutex_);
    faces_.Add(family, style, std::move(face));
  }

 private:
  std::mutex mutex_;
  TFamilyTable<TRef<IFont>> faces_;
};

class CFontMap final : public IFontMap {
 public:
  bool AddMapping(std::string_view original, std::string_view mapped, uint32_t flags, float scale) override {
    // A zero, negative or NaN scale would spoil every size multiplied by it.
    if (original.empty() || mapped.empty() || !std::isfinite(scale) || scale <= 0.0f) return false;
    // Mapping the same name again, in whatever letter case, replaces the earlier entry.
    SMapping& mapping = mappings_[FoldFamilyName(original)];
    mapping.mapped = std::string(mapped);
    mapping.flags = flags;
    mapping.scale = scale;
    return true;
  }
  bool Find(std::string_view original, SMapping& out) const override {
    auto found = mappings_.find(FoldFamilyName(original));
    if (found == mappings_.end()) return false;
    out = found->second;
    return true;
  }

 private:
  std::map<std::string, SMapping> mappings_;
};

// The library wins whenever it has the family in some style, even if the provider has the exact
// one. A given provider's answer is final, null included; the shared system provider is asked only
// when there is none.
TRef<IFont> FindByName(const SFontSources& sources, std::string_view name, uint32_t style) {
  if (name.empty()) return nullptr;
  if (sources.library) {
    if (auto face = sources.library->FindFont(name, style)) return face;
  }
  if (sources.provider) return sources.provider->FindFont(name, style);
  return SharedSystemFontProvider().FindFont(name, style);
}

}  // namespace

TRef<IFontLibrary> CreateFontLibrary() { return MakeRef<CFontLibrary>(); }

bool AddFontToLibrary(IFontLibrary& library, std::string_view family, uint32_t style,
                      std::span<const uint8_t> fontBytes) {
  auto* ours = dynamic_cast<CFontLibrary*>(&library);
  if (ours == nullptr || family.empty()) return false;
  auto face = CFreeTypeFace::OpenBytes(fontBytes, family, style);
  if (!face) return false;
  // Other bits are dropped from the key, just as ResolveFont drops them from the request.
  ours->Add(family, style & (kFontBold | kFontItalic), TRef<IFont>(face.Get()));
  return true;
}

TRef<IFontMap> CreateFontMap() { return MakeRef<CFontMap>(); }

// Tries the mapped name, then the name itself, then the default family of the provider, and last
// the system's default face.
TRef<IFont> ResolveFont(const SFontSources& sources, std::string_view name, uint32_t style, float* sizeScale) {
  if (sizeScale != nullptr) *sizeScale = 1.0f;
  style &= kFontBold | kFontItalic;
  IFontMap::SMapping mapping;
  if (sources.map && sources.map->Find(name, mapping)) {
    if (sizeScale != nullptr) *sizeScale = mapping.scale;
    // A mapping can add bold or italic but not take them away: a regular request through a bold
    // mapping asks for bold.
    const uint32_t mappedStyle = style | (mapping.flags & (kFontBold | kFontItalic));
    if (auto face = FindByName(sources, mapping.mapped, mappedStyle)) return face;
    // The added style also holds for the fallbacks below.
    style = mappedStyle;
  }
  if (auto face = FindByName(sources, name, style)) return face;
  if (sources.provider) {
    if (auto face = sources.provider->FindFont(kDefaultFontFamily, style)) return face;
  }
  return SharedSystemFontProvider().DefaultFont(style);
}

}  // namespace uikit
