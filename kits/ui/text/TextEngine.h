#pragma once
// The kit's text engine: FreeType faces, the font provider, library and map, and the text
// managers that lay out and draw text objects. The movie player (kits/ui/movie) draws its scene's
// text fields through a text manager of its own, so both find fonts the same way.
//
// Fonts are found by name in this order: the font map (a movie's font name to another name, with
// style flags and a size scale), the font library (fonts that font movies carry), the font
// provider (the system's font files); a name none of them knows falls back to the provider's
// default face (DejaVu Sans), so text always shows.
//
// Markup (SetMarkup, GetTextExtent with markup): a small HTML subset: <b>, <i>, <u>, <br>, and
// <font face="..." size="N" color="#RRGGBB">; entities &lt; &gt; &amp; &quot; &apos;; unknown
// tags are ignored and their text kept. Threads: main thread (reference counts: any thread).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kits/ui/UIKit.h"

namespace uikit {

struct SFontSources {
  TRef<IFontMap> map;
  TRef<IFontLibrary> library;
  TRef<IFontProvider> provider;  // null: the system font provider
};

// The face for a font name and style, and the size scale the font map gives it (1 without).
// Never null while any face exists on the system.
TRef<IFont> ResolveFont(const SFontSources& sources, std::string_view name, uint32_t style, float* sizeScale);

TRef<IFontProvider> CreateSystemFontProvider();
TRef<IFontLibrary> CreateFontLibrary();
// Adds a face from TrueType/OpenType bytes (a font movie's font) under a family name and style.
// False when FreeType refuses the bytes.
bool AddFontToLibrary(IFontLibrary& library, std::string_view family, uint32_t style,
                      std::span<const uint8_t> fontBytes);
TRef<IFontMap> CreateFontMap();

// A text manager over these fonts; the translator (may be null) is asked for every text set on its
// objects.
TRef<ITextManager> CreateTextManager(const SFontSources& sources, ITranslator* translator);

}  // namespace uikit
