// The renderer's shaders (GLSL 330 in the device kit's conventions, Device.h): one vertex shader
// placing viewport-pixel vertices through `screenTransform`, and three fragment shaders: solid
// colour, an image (`imageTexture`) and glyph coverage (`glyphAtlas`, alpha). Each output is
// multiplied by `colourMultiply` (the profiling views tint through it).
#pragma once

namespace uikit {

extern const char* const kUIVertexShader;
extern const char* const kUISolidFragmentShader;
extern const char* const kUIImageFragmentShader;
extern const char* const kUIGlyphFragmentShader;

}  // namespace uikit
