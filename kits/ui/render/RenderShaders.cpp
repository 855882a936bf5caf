/*
 * Supplies the GLSL bodies for one shared vertex stage and three fragment stages, which the
 * renderer picks per batch kind and draws with after setting their uniforms.
 */
#include "kits/ui/render/RenderShaders.h"

namespace uikit {

const char* const kUIVertexShader = R"(
layout(location = QV_ATTR_POSITION0) in vec2 position;
layout(location = QV_ATTR_COLOR0) in vec4 colour;
layout(location = QV_ATTR_TEXCOORD0) in vec2 uv;
uniform mat4 screenTransform;
out vec4 vColour;
out vec2 vUv;
void main() {
  gl_Position = screenTransform * vec4(position, 0.0, 1.0);
  vColour = colour;
  vUv = uv;
}
)";

const char* const kUISolidFragmentShader = R"(
uniform vec4 colourMultiply;
in vec4 vColour;
in vec2 vUv;
out vec4 result;
void main() { result = vColour * colourMultiply; }
)";

const char* const kUIImageFragmentShader = R"(
uniform vec4 colourMultiply;
uniform sampler2D imageTexture;
in vec4 vColour;
in vec2 vUv;
out vec4 result;
void main() { result = texture(imageTexture, vUv) * vColour * colourMultiply; }
)";

// Coverage scales alpha alone and leaves the colour whole, as source-alpha blending expects: alpha
// 0.5 at coverage 0.5 gives 0.25.
const char* const kUIGlyphFragmentShader = R"(
uniform vec4 colourMultiply;
uniform sampler2D glyphAtlas;
in vec4 vColour;
in vec2 vUv;
out vec4 result;
void main() {
  float coverage = texture(glyphAtlas, vUv).a;
  result = vec4(vColour.rgb, vColour.a * coverage) * colourMultiply;
}
)";

}  // namespace uikit
