// The GLSL the device wraps around an author's shaders so they behave as the engine's Direct3D
// design expects without the author writing any of it:
// - both stages get `#version 330 core` and the QV_ATTR_<USAGE><INDEX> attribute locations;
// - the vertex stage's main runs, then writes gl_ClipDistance from the clip planes (in clip
//   space, before the next steps), moves the position by half a pixel so that pixel centres
//   sit at integer coordinates as in Direct3D, and turns y over so that Direct3D's top lands in
//   row 0 of GL's lower-left window (with the top-left fill rule Direct3D has);
// - the fragment stage's main runs, then the alpha test discards against the reference.
// The author's main is renamed by the preprocessor; line numbers in compiler logs stay the
// author's.
#pragma once

#include <string>
#include <vector>

namespace devicekit::gl {

// The uniforms of the epilogues (never reported to the engine).
inline constexpr const char* kPixelFixupUniform = "qv_PixelFixup";
inline constexpr const char* kClipPlanesUniform = "qv_ClipPlanes";
inline constexpr const char* kAlphaFuncUniform = "qv_AlphaFunc";
inline constexpr const char* kAlphaRefUniform = "qv_AlphaRef";
inline constexpr const char* kReservedPrefix = "qv_";

// A colour output the fragment source declares at file scope.
struct FragmentOutput {
  std::string type;
  std::string name;
  int location = -1;  // -1 without a layout qualifier
};

// The file-scope `out` declarations of a fragment source, in order (comments ignored).
std::vector<FragmentOutput> FindFragmentOutputs(const std::string& source);

// The output the alpha test reads: the one at location 0, or the first one without a location
// when none names 0. Null when there is none or it is not a vec4.
const FragmentOutput* AlphaTestedOutput(const std::vector<FragmentOutput>& outputs);

std::string BuildVertexSource(const std::string& author);
// `alphaOutput` empty: no alpha test epilogue.
std::string BuildFragmentSource(const std::string& author, const std::string& alphaOutput);

}  // namespace devicekit::gl
