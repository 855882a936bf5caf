// qv-material: builds a material (".mat") file from a text description.
//
// Usage
//   qv-material DESCRIPTION OUT
// Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be written (a
// message on stderr); 2 bad usage. OUT is written to "OUT.tmp" and renamed, so a failed run never
// leaves half a file.
//
// The description, one directive a line ("#" starts a comment; names have no spaces):
//   effect NAME                  the effect resource the material draws with (once)
//   float NAME V                 float, float2, float3, float4: 1 to 4 values
//   float4x3 NAME V x 12         3 rows of 4 floats, row after row
//   float4x4 NAME V x 16         4 rows of 4 floats, row after row
//   int NAME N                   decimal, negative or "0x" hex
//   bool NAME true|false|1|0
//   texture NAME TEXTURE [plane=N]
//                                a "tex", "txanm" or "vid" resource; N: the movie plane (0-255)
// At most 255 parameters; names keep at most 259 bytes and appear once per type. For example:
//   effect shaders\internal\drawprim_modulate.fxo
//   texture tDiffuseMap textures\hud\icons.tex
//   float4 vTint 1 0.5 0.25 1
//   bool bAlphaTest true
// (tools/material/MaterialDescription.h is the reference.)

#include "tools/common/DescriptionTool.h"
#include "tools/material/MaterialDescription.h"

int main(int argc, char** argv) {
  return qv::tools::RunDescriptionTool(argc, argv, "qv-material", &qv::tools::BuildMaterial);
}
