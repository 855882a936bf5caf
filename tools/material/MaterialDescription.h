// qv-material descriptions: the small text form from which content builds make a ".mat" file.
//
// One directive a line; "#" starts a comment; words are separated by spaces or tabs, so names have
// no spaces (and no "#").
//   effect NAME                  the effect resource the material draws with, e.g.
//                                shaders\internal\drawprim_modulate.fxo (once; none: no effect)
//   float NAME V                 a float parameter
//   float2 NAME V V              a float2 (likewise float3, float4 with 3 and 4 values)
//   float4x3 NAME V x 12         3 rows of 4 floats, row after row
//   float4x4 NAME V x 16         4 rows of 4 floats, row after row
//   int NAME N                   a 32-bit integer: decimal, negative or "0x" hex
//   bool NAME true|false|1|0     a 32-bit 0 or 1
//   texture NAME TEXTURE [plane=N]
//                                a texture parameter naming a "tex", "txanm" or "vid" resource;
//                                N (0-255, default 0) is the movie plane
// Values are finite floats. Names keep at most 259 bytes (the engine keeps no more), a name
// appears once per type, and a material has at most 255 parameters (the engine refuses more).
// Parameters are written in the order given (textures first).
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/DescriptionTool.h"
#include "tools/material/MaterialWriter.h"

namespace qv::tools {

inline constexpr size_t kMaterialMaxParameters = 255;
inline constexpr size_t kMaterialMaxNameLength = 259;

// The content a description describes, or false with "line N: why" (or a reason about the whole).
bool BuildMaterialContent(std::string_view text, MaterialContent& out, std::string& error);

// BuildMaterialContent, then WriteMaterial; the form qv-material's runner takes.
bool BuildMaterial(std::string_view text, const DescribedFileLoader& loadFile, std::vector<uint8_t>& out,
                   std::string& error);

}  // namespace qv::tools
