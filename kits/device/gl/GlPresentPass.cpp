/*
 * Draws the back buffer through a 256-entry gamma table into a front image that persists between
 * presents, then copies that image to the window. Init has to succeed before Resolve, and Resolve
 * has to run before BlitToWindow, which copies whatever was resolved last. The front image is made
 * on the first Resolve and remade when the size changes. GL names go back through the context
 * holder.
 */
#include "kits/device/gl/GlPresentPass.h"

#include <cstdio>

namespace devicekit::gl {

namespace {

// A triangle covering the target, made from the vertex number alone.
constexpr const char* kVertexSource = R"(#version 330 core
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// Texel for texel: the front image's row r is the back buffer's row r (sampled at texel centres
// through a nearest, non-decoding sampler: texel fetches of an sRGB texture decode on some
// drivers whatever the texture says). Each channel's 8-bit value indexes its column of the lookup.
constexpr const char* kFragmentSource = R"(#version 330 core
uniform sampler2D backBuffer;
uniform sampler2D lookup;
out vec4 color;
void main() {
  vec3 c = texture(backBuffer, gl_FragCoord.xy / vec2(textureSize(backBuffer, 0))).rgb;
  ivec3 index = ivec3(floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5));
  color = vec4(texelFetch(lookup, ivec2(index.r, 0), 0).r, texelFetch(lookup, ivec2(index.g, 0), 0).g,
               texelFetch(lookup, ivec2(index.b, 0), 0).b, 1.0);
}
)";

// Returns 0 after a failed compile with the shader already deleted, so the caller only has to
// clean up a stage that did compile.
GLuint CompileStage(GLenum stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "device: the present shader does not compile: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

CGlPresentPass::CGlPresentPass(CContextHolder& holder) : holder_(holder) {}

// The holder is kept by reference and used here, so it must outlive the pass.
CGlPresentPass::~CGlPresentPass() { Retire(); }

bool CGlPresentPass::Init(bool srgbDecode) {
  srgbDecode_ = srgbDecode;
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, kVertexSource);
  const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kFragmentSource);
  // Both stages are compiled before either is checked, so one run reports the errors of both.
  if (vertex == 0 || fragment == 0) {
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);
    return false;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glLinkProgram(program_);
  // Deleting an attached shader only marks it; GL frees it when the program goes.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::fprintf(stderr, "device: the present program does not link\n");
    // program_ keeps its name here and is given back by Retire, at the latest from the destructor.
    return false;
  }
  // glUniform1i writes to the program in use. The numbers 0 and 1 must match the texture units
  // that Resolve binds.
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "backBuffer"), 0);
  glUniform1i(glGetUniformLocation(program_, "lookup"), 1);
  glUseProgram(0);
  // A bound sampler object overrides the texture's own parameters, so filters set on the back
  // buffer for other drawing cannot blur the copy.
  glGenSamplers(1, &sampler_);
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Without this an sRGB back buffer would be read as linear values, and the shader would look up
  // the wrong entries of the ramp.
  if (srgbDecode) glSamplerParameteri(sampler_, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
  glGenVertexArrays(1, &vertexArray_);
  glGenTextures(1, &lookup_);
  BindForSetup(GL_TEXTURE_2D, lookup_);
  // Sixteen bits a channel keep the ramp's full precision. The texels are undefined until an
  // upload, so the first Resolve must pass rampChanged as true.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, nullptr);
  // The default minifying filter wants mipmaps; limiting the chain to level 0 makes the
  // single-level texture complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return true;
}

void CGlPresentPass::MakeFront(uint32_t width, uint32_t height) {
  holder_.Delete(GlObjectKind::Framebuffer, frontFramebuffer_);
  holder_.Delete(GlObjectKind::Texture, front_);
  glGenTextures(1, &front_);
  BindForSetup(GL_TEXTURE_2D, front_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &frontFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, frontFramebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, front_, 0);
  const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &drawBuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glClearBufferfv(GL_COLOR, 0, black);
  // Resolve compares against this size to decide on a remake, and BlitToWindow uses it as the
  // source rectangle.
  width_ = width;
  height_ = height;
}

void CGlPresentPass::Resolve(GLuint backBuffer, uint32_t width, uint32_t height, const GammaRamp& ramp,
                             bool rampChanged) {
  if (front_ == 0 || width != width_ || height != height_) MakeFront(width, height);
  // When the flag is false the ramp argument is ignored and the table of an earlier call stays in
  // force.
  if (rampChanged) {
    uint16_t table[256 * 4];
    for (int i = 0; i < 256; ++i) {
      // Entry i takes four values, so red for input 128 sits at table[512] and its green at
      // table[513]. Alpha is filler that the shader does not read.
      table[i * 4 + 0] = ramp.red[i];
      table[i * 4 + 1] = ramp.green[i];
      table[i * 4 + 2] = ramp.blue[i];
      table[i * 4 + 3] = 65535;
    }
    BindForSetup(GL_TEXTURE_2D, lookup_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_SHORT, table);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, frontFramebuffer_);
  // The pass inherits the state of the last drawing, and leftovers would show: blending would mix
  // in the previous front image, while a scissor or clip plane would leave part of it stale.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_POLYGON_OFFSET_FILL);
  for (int i = 0; i < 8; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glUseProgram(program_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, backBuffer);
  glBindSampler(0, sampler_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, lookup_);
  // No sampler object here, so the lookup's own parameters apply instead of those of a sampler
  // left on unit 1.
  glBindSampler(1, 0);
  glBindVertexArray(vertexArray_);
  // Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), which covers the viewport without a
  // diagonal seam. No attributes are read, but the core profile still wants a vertex array bound.
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Does nothing before the first Resolve or for an empty drawable. Blits obey the scissor test, so
// this relies on Resolve having turned it off: call it before re-applying other state.
void CGlPresentPass::BlitToWindow(int drawableWidth, int drawableHeight) {
  if (frontFramebuffer_ == 0 || drawableWidth <= 0 || drawableHeight <= 0) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frontFramebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  // Equal sizes are copied pixel for pixel; an 800x600 image in a 1600x1200 window is filtered
  // linearly.
  const bool sameSize = static_cast<uint32_t>(drawableWidth) == width_ && static_cast<uint32_t>(drawableHeight) == height_;
  // Destination rows reversed: the image's row 0 lands at the window's top.
  glBlitFramebuffer(0, 0, static_cast<GLint>(width_), static_cast<GLint>(height_), 0, drawableHeight, drawableWidth,
                    0, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
}

// Zeroing the names keeps a second call, such as the destructor's, from handing over the same
// objects twice. Init must run again before the pass can draw.
void CGlPresentPass::Retire() {
  holder_.Delete(GlObjectKind::Framebuffer, frontFramebuffer_);
  holder_.Delete(GlObjectKind::Texture, front_);
  holder_.Delete(GlObjectKind::Texture, lookup_);
  holder_.Delete(GlObjectKind::VertexArray, vertexArray_);
  holder_.Delete(GlObjectKind::Program, program_);
  holder_.Delete(GlObjectKind::Sampler, sampler_);
  frontFramebuffer_ = front_ = lookup_ = vertexArray_ = program_ = sampler_ = 0;
}

}  // namespace devicekit::gl
