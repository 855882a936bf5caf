// The device's life: creation, the GL set-up the Direct3D behaviour rests on, Reset, Present,
// scenes, the gamma ramp, the thread hand-off and teardown.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "kits/device/gl/GlDeviceImpl.h"
#include "kits/device/gl/GlPresentPass.h"
#include "kits/device/gl/GlPresentParameters.h"
#include "kits/device/gl/GlResources.h"

namespace devicekit::gl {

namespace {

// The vertex epilogue turns clip space upside down (see GlShaderSource.h), which turns windings
// around too: what Direct3D calls clockwise, GL sees counter-clockwise.
constexpr GLenum kFrontFace = GL_CCW;

// What GetAvailableTextureMem counts down from.
constexpr uint64_t kTextureMemoryBudget = uint64_t{1} << 30;

#ifndef NDEBUG
void APIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                               const GLchar* message, const void* user) {
  // The compiler's and linker's complaints reach the caller through the program's log.
  if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
  auto* device = static_cast<CGlDevice*>(const_cast<void*>(user));
  if (type == GL_DEBUG_TYPE_ERROR) device->CountGlError();
  if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) {
    std::fprintf(stderr, "GL: %.*s\n", static_cast<int>(length), message);
  }
}
#endif

GammaRamp IdentityRamp() {
  GammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    const auto value = static_cast<uint16_t>(i * 257);
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
  }
  return ramp;
}

}  // namespace

CGlDevice::CGlDevice(std::unique_ptr<CGlContext> context, const GlFeatures& features, const DeviceCaps& caps,
                     const DisplayMode& desktop, const std::vector<DisplayMode>& modes)
    : holder_(std::make_unique<CContextHolder>(std::move(context))),
      features_(features),
      caps_(caps),
      desktop_(desktop),
      modes_(modes) {
  gamma_ = IdentityRamp();
}

void CGlDevice::SetUpDebugOutput() {
#ifndef NDEBUG
  if (!features_.debug) return;
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(OnDebugMessage, this);
  // Group pushes and pops are our own markers.
  glDebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PUSH_GROUP, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  glDebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_POP_GROUP, GL_DONT_CARE, 0, nullptr, GL_FALSE);
#endif
}

void CGlDevice::SetUpContext() {
  SetUpDebugOutput();
  // Direct3D's depth range 0..1. Row 0 at the top of every target comes from the vertex
  // epilogue's flip rather than the upper-left origin: with that origin GL leaves pixels whose
  // centres lie on a top edge outside (llvmpipe does), so every full-screen pass would lose its
  // top row; flipped clip space in the lower-left origin keeps Direct3D's top-left rule.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  glFrontFace(kFrontFace);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glGenSamplers(kSamplerCount, samplers_);
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) glBindSampler(unit, samplers_[unit]);
  framebuffers_ = std::make_unique<CFramebufferCache>(*holder_);
  vertexArrays_ = std::make_unique<CVertexArrayCache>(*holder_);
  presentPass_ = std::make_unique<CGlPresentPass>(*holder_);
}

HResult CGlDevice::Init(PresentParameters& parameters) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  SetUpContext();
  if (!presentPass_->Init(features_.srgbDecode)) return kErrNotAvailable;
  CGlContext& context = holder_->Context();
  PresentParameters resolved = parameters;
  HResult result = ResolvePresentParameters(desktop_, modes_, context.Window(), &resolved);
  if (Failed(result)) return result;
  result = CreateBackBuffers(resolved);
  if (Failed(result)) return result;
  parameters = resolved;
  ApplySwapInterval(parameters);
  // The creating thread lets go: the render thread takes the context on its first GL call.
  holder_->Release();
  return kOk;
}

HResult CGlDevice::CreateBackBuffers(const PresentParameters& parameters) {
  const PresentParameters& p = parameters;
  const auto maxExtent = static_cast<uint32_t>(features_.maxTextureSize);
  auto color = std::make_unique<CGlImage>();
  HResult result = color->Init(ImageKind::Texture2D, p.backBufferFormat, p.backBufferWidth, p.backBufferHeight, 1, 1,
                               usage::kRenderTarget, Pool::Default, features_.srgbDecode, maxExtent);
  if (Failed(result)) return result;
  std::unique_ptr<CGlImage> depth;
  if (p.enableAutoDepthStencil != 0) {
    depth = std::make_unique<CGlImage>();
    result = depth->Init(ImageKind::DepthStencil, p.autoDepthStencilFormat, p.backBufferWidth, p.backBufferHeight, 1,
                         1, usage::kDepthStencil, Pool::Default, false, maxExtent);
    if (Failed(result)) return result;
  }
  backBuffer_ = new CGlSurface(this, std::move(color), true);
  if (depth != nullptr) autoDepth_ = new CGlSurface(this, std::move(depth), true);
  parameters_ = p;
  record_.PowerOn(autoDepth_ != nullptr, p.backBufferWidth, p.backBufferHeight);
  record_.renderTargets[0].Set(backBuffer_);
  if (autoDepth_ != nullptr) record_.depthStencil.Set(autoDepth_);
  record_.MarkChanged(statechange::kAll);
  dirty_ = kDirtyAll;
  dirtySamplers_ = dirtyTextures_ = 0xFFFF;
  return kOk;
}

void CGlDevice::ReleaseBackBuffers() {
  record_.ClearBindings();
  if (backBuffer_ != nullptr) backBuffer_->ReleaseInternalRef();
  if (autoDepth_ != nullptr) autoDepth_->ReleaseInternalRef();
  backBuffer_ = nullptr;
  autoDepth_ = nullptr;
}

bool CGlDevice::AcquireForGl(const char* operation) {
  if (holder_->Acquire()) return true;
  if (operation != nullptr) WarnOnce(operation);
  return false;
}

void CGlDevice::WarnOnce(const char* operation) {
  if (!warnedOperations_.insert(operation).second) return;
  std::fprintf(stderr, "device: %s refused: another thread holds the GL context\n", operation);
}

HResult CGlDevice::TestCooperativeLevel() { return kOk; }

HResult CGlDevice::Reset(PresentParameters& parameters) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (blockers_.Total() > 0) return kErrInvalidCall;
  PresentParameters p = parameters;
  const HResult resolved = ResolvePresentParameters(desktop_, modes_, holder_->Context().Window(), &p);
  if (Failed(resolved)) return resolved;
  if (buildingOcclusion_ != nullptr) return kErrInvalidCall;
  ReleaseBackBuffers();
  HResult result = CreateBackBuffers(p);
  if (Failed(result)) {
    // Keep a usable device: the old parameters again.
    PresentParameters old = parameters_;
    if (Failed(CreateBackBuffers(old))) return kErrDeviceLost;
    return result;
  }
  inScene_ = false;
  // The swap interval belongs to the context: set now when the context is free, else at the
  // holder's next present.
  swapIntervalPending_ = true;
  if (holder_->HeldByCaller() || holder_->HeldByNobody()) {
    if (holder_->Acquire()) ApplySwapInterval(parameters_);
  }
  parameters = parameters_;
  return kOk;
}

void CGlDevice::ApplySwapInterval(const PresentParameters& parameters) {
  swapIntervalPending_ = false;
  CGlContext& context = holder_->Context();
  const bool wait = parameters.presentationInterval != presentinterval::kImmediate;
  // SDL's offscreen and dummy drivers accept an interval but their swaps show nothing and wait
  // for nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool realDisplay =
      driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
  presentWaits_.store(context.Window() != nullptr && realDisplay && context.SetSwapInterval(wait ? 1 : 0) && wait,
                      std::memory_order_release);
}

HResult CGlDevice::Present() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!AcquireForGl("Present")) return kErrInvalidCall;
  if (swapIntervalPending_) ApplySwapInterval(parameters_);
  CGlImage& back = backBuffer_->Image();
  const GLuint name = back.Materialize();
  presentPass_->Resolve(name, back.Width(), back.Height(), gamma_, gammaChanged_);
  gammaChanged_ = false;
  CGlContext& context = holder_->Context();
  if (context.Window() != nullptr) {
    int width = 0;
    int height = 0;
    context.DrawableSize(&width, &height);
    presentPass_->BlitToWindow(width, height);
    context.SwapBuffers();
  }
  // The pass changed what it needed; everything is applied again at the next draw.
  dirty_ = kDirtyAll;
  dirtySamplers_ |= 0x3;
  dirtyTextures_ |= 0x3;
  for (uint32_t unit = 0; unit < 2; ++unit) {
    boundTextures_[unit] = ~0u;
    boundTargets_[unit] = GL_TEXTURE_2D;
  }
  boundFramebuffer_ = ~0u;
  boundProgram_ = ~0u;
  glBindVertexArray(0);
  vertexArrays_->ForgetBinding();
  return kOk;
}

HResult CGlDevice::GetDeviceCaps(DeviceCaps* caps) {
  if (caps == nullptr) return kErrInvalidCall;
  *caps = caps_;
  return kOk;
}

uint32_t CGlDevice::GetAvailableTextureMem() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  uint64_t used = 0;
  for (const CGlImage* image : images_) {
    if (image->GetPool() != Pool::SystemMem && image->GetPool() != Pool::Scratch) used += image->DeviceBytes();
  }
  const uint64_t left = used >= kTextureMemoryBudget ? 0 : kTextureMemoryBudget - used;
  return static_cast<uint32_t>(left > 0xFFFFFFFFull ? 0xFFFFFFFFull : left);
}

HResult CGlDevice::EvictManagedResources() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (CGlImage* image : images_) {
    if (image->GetPool() != Pool::Managed) continue;
    framebuffers_->ForgetTexture(image->Name());
    for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
      if (image->Name() != 0 && boundTextures_[unit] == image->Name()) boundTextures_[unit] = ~0u;
    }
    image->Evict(*holder_);
  }
  dirty_ |= kDirtyFramebuffer;
  for (CGlBufferStore* buffer : buffers_) {
    if (buffer->GetPool() != Pool::Managed) continue;
    vertexArrays_->ForgetBuffer(buffer->Name());
    buffer->Evict(*holder_);
  }
  dirtyTextures_ = 0xFFFF;
  return kOk;
}

HResult CGlDevice::SetSoftwareVertexProcessing(bool software) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  softwareVertexProcessing_ = software;
  return kOk;
}

bool CGlDevice::GetSoftwareVertexProcessing() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return softwareVertexProcessing_;
}

HResult CGlDevice::BeginScene() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (inScene_) return kErrInvalidCall;
  inScene_ = true;
  return kOk;
}

HResult CGlDevice::EndScene() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!inScene_) return kErrInvalidCall;
  inScene_ = false;
  return kOk;
}

HResult CGlDevice::GetBackBuffer(ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return kOk;
}

void CGlDevice::SetGammaRamp(uint32_t flags, const GammaRamp& ramp) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  gamma_ = ramp;
  gammaChanged_ = true;
}

void CGlDevice::GetGammaRamp(GammaRamp* ramp) {
  if (ramp == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *ramp = gamma_;
}

void CGlDevice::BeginMarker(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!features_.debug || !holder_->Acquire()) return;
  glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name != nullptr ? name : "");
  ++markerDepth_;
}

void CGlDevice::EndMarker() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (markerDepth_ == 0 || !holder_->HeldByCaller() || !holder_->Acquire()) return;
  glPopDebugGroup();
  --markerDepth_;
}

void CGlDevice::ReleaseThreadContext() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Groups opened on this thread end with its hold on the context.
  if (holder_->HeldByCaller() && holder_->Acquire()) {
    while (markerDepth_ > 0) {
      glPopDebugGroup();
      --markerDepth_;
    }
  }
  holder_->Release();
}

void CGlDevice::TrackImage(CGlImage* image, bool live) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (live) {
    images_.insert(image);
  } else {
    images_.erase(image);
  }
}

void CGlDevice::TrackBuffer(CGlBufferStore* buffer, bool live) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (live) {
    buffers_.insert(buffer);
  } else {
    buffers_.erase(buffer);
  }
}

void CGlDevice::RetireImage(CGlImage& image) {
  if (image.Kind() == ImageKind::DepthStencil) {
    framebuffers_->ForgetRenderbuffer(image.Name());
  } else {
    framebuffers_->ForgetTexture(image.Name());
    // GL unbinds a deleted texture and may hand its name out again: the mirror must not think
    // a unit still holds it.
    for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
      if (image.Name() != 0 && boundTextures_[unit] == image.Name()) {
        boundTextures_[unit] = ~0u;
        dirtyTextures_ |= 1u << unit;
      }
    }
  }
  dirty_ |= kDirtyFramebuffer;
  image.Retire(*holder_);
}

void CGlDevice::RetireBuffer(CGlBufferStore& buffer) {
  vertexArrays_->ForgetBuffer(buffer.Name());
  buffer.Retire(*holder_);
}

void CGlDevice::RetireDeclaration(uint64_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  vertexArrays_->ForgetDeclaration(id);
}

void CGlDevice::RetireProgram(GLuint program) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (boundProgram_ == program) boundProgram_ = ~0u;
  holder_->Delete(GlObjectKind::Program, program);
}

bool CGlDevice::BeginOcclusion(CGlQuery* query) {
  if (buildingOcclusion_ != nullptr) return false;
  buildingOcclusion_ = query;
  return true;
}

void CGlDevice::EndOcclusion(CGlQuery* query) {
  if (buildingOcclusion_ == query) buildingOcclusion_ = nullptr;
}

void CGlDevice::AbandonOcclusion(CGlQuery* query) {
  if (buildingOcclusion_ != query) return;
  if (holder_->Acquire()) glEndQuery(GL_SAMPLES_PASSED);
  buildingOcclusion_ = nullptr;
}

void CGlDevice::OnExternalReleased() {
  // The caller is done with the device: it lets go of everything it bound and owns, so the
  // resources still alive keep it only until they go.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ReleaseBackBuffers();
}

void CGlDevice::OnFinalRelease() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (presentPass_ != nullptr) presentPass_->Retire();
    if (framebuffers_ != nullptr) framebuffers_->Clear();
    if (vertexArrays_ != nullptr) vertexArrays_->Clear();
    for (GLuint sampler : samplers_) holder_->Delete(GlObjectKind::Sampler, sampler);
    presentPass_.reset();
    framebuffers_.reset();
    vertexArrays_.reset();
    // Takes the context when free, deletes what waits, and ends the context.
    holder_.reset();
  }
  delete this;
}

}  // namespace devicekit::gl
