/*
 * Builds and tears down the device objects that drawing needs, and supplies the factory for the
 * layer and its 2D renderer. Init takes a device reference, makes the three programs, the vertex
 * layout and the atlas, and attaches the texture manager last. If one of them fails, everything is
 * released again, so the layer is either complete or empty. ReleaseObjects serves a failed Init, a
 * repeated Init and the destructor alike.
 */
#include "kits/ui/render/RenderLayer.h"

#include "kits/ui/render/RenderShaders.h"

namespace uikit {

namespace {

// Must match SUIVertex byte for byte: position at 0, colour at 8, texture coordinate at 12, 20
// bytes in all.
constexpr devicekit::VertexElement kVertexElements[] = {
    {0, 0, devicekit::decltype_::kFloat2, devicekit::kDeclMethodDefault, devicekit::declusage::kPosition, 0},
    {0, 8, devicekit::decltype_::kColor, devicekit::kDeclMethodDefault, devicekit::declusage::kColor, 0},
    {0, 12, devicekit::decltype_::kFloat2, devicekit::kDeclMethodDefault, devicekit::declusage::kTexCoord, 0},
    devicekit::kDeclEnd,
};

devicekit::IShaderProgram* MakeProgram(devicekit::IDevice& device, const char* name, const char* fragment,
                                       const char* sampler) {
  // The binding lives on this stack frame and desc only points to it, so it has to be declared
  // before the call and outlast it.
  const devicekit::ShaderSamplerBinding binding{sampler, 0};
  devicekit::ShaderProgramDesc desc;
  desc.name = name;
  desc.vertexSource = kUIVertexShader;
  desc.fragmentSource = fragment;
  desc.samplers = sampler != nullptr ? &binding : nullptr;
  desc.samplerCount = sampler != nullptr ? 1 : 0;
  devicekit::IShaderProgram* program = nullptr;
  if (devicekit::Failed(device.CreateShaderProgram(desc, &program, nullptr, 0))) return nullptr;
  return program;
}

// One managed vertex buffer, replaced by a larger one when a frame needs more.
class CRenderBufferManager final : public IRenderBufferManager {
 public:
  devicekit::IVertexBuffer* VertexBuffer(devicekit::IDevice& device, uint32_t bytes) override {
    if (buffer_ != nullptr && size_ >= bytes) return buffer_;
    // The old buffer goes before the new one is made, so pointers from earlier calls and the
    // vertices written there are lost whenever the buffer grows.
    ReleaseBuffers();
    // Doubles from 64 KiB, so 100000 bytes get a buffer of 131072. The limit of 1 GiB keeps the
    // doubling from overflowing 32 bits; a larger request gets null.
    uint32_t size = 64 * 1024;
    while (size < bytes && size < (1u << 30)) size *= 2;
    if (size < bytes) return nullptr;
    if (devicekit::Failed(device.CreateVertexBuffer(size, devicekit::usage::kWriteOnly, 0,
                                                    devicekit::Pool::Managed, &buffer_))) {
      buffer_ = nullptr;
      return nullptr;
    }
    size_ = size;
    return buffer_;
  }
  void ReleaseBuffers() override {
    if (buffer_ != nullptr) buffer_->Release();
    buffer_ = nullptr;
    size_ = 0;
  }

 private:
  ~CRenderBufferManager() override { ReleaseBuffers(); }
  devicekit::IVertexBuffer* buffer_ = nullptr;
  uint32_t size_ = 0;
};

class CKitRendererFactory final : public IKitRendererFactory {
 public:
  TRef<IRenderLayer> CreateLayer(IReleaseQueue& releases) override { return MakeRef<CRenderLayer>(releases); }
  TRef<I2DRenderer> Create2DRenderer(IRenderLayer& layer) override {
    // The renderer needs the concrete layer's accessors, so another implementation of IRenderLayer
    // gets null, as does a layer without a device.
    auto* ours = dynamic_cast<CRenderLayer*>(&layer);
    if (ours == nullptr || ours->Device() == nullptr) return nullptr;
    return MakeRef<C2DRenderer>(*ours);
  }
};

}  // namespace

TRef<IRenderBufferManager> CreateRenderBufferManager() { return MakeRef<CRenderBufferManager>(); }

IKitRendererFactory& GetKitRendererFactory() {
  static CKitRendererFactory factory;
  return factory;
}

// link_ is declared before textures_ in the class and so is already built when textures_ receives
// it; swapping the members would pass an empty pointer.
CRenderLayer::CRenderLayer(IReleaseQueue& releases)
    : link_(std::make_shared<CReleaseLink>(&releases)), textures_(link_) {}

CRenderLayer::~CRenderLayer() {
  // Textures that outlive the layer release their holds where they die from now on.
  link_->Cut();
  ReleaseObjects();
}

// Can run at any stage, even twice, because each pointer is checked and then cleared. The device
// reference goes last, after the objects made from it. The buffer manager may be the caller's, so
// its buffers are given up explicitly rather than left to its destructor.
void CRenderLayer::ReleaseObjects() {
  textures_.Attach(nullptr, nullptr);
  atlas_.Release();
  for (devicekit::IShaderProgram*& program : programs_) {
    if (program != nullptr) program->Release();
    program = nullptr;
  }
  if (declaration_ != nullptr) declaration_->Release();
  declaration_ = nullptr;
  if (buffers_) buffers_->ReleaseBuffers();
  buffers_ = nullptr;
  if (device_ != nullptr) device_->Release();
  device_ = nullptr;
  initialised_ = false;
}

bool CRenderLayer::Init(const SRendererParams& params) {
  ReleaseObjects();
  if (params.device == nullptr) return false;
  device_ = params.device;
  device_->AddRef();
  buffers_ = params.buffers ? params.buffers : CreateRenderBufferManager();
  // The slot is the EBatchKind value, which is how Program finds it again. Solid has no sampler
  // because its batches carry no texture.
  programs_[static_cast<int>(EBatchKind::Solid)] = MakeProgram(*device_, "ui solid", kUISolidFragmentShader, nullptr);
  programs_[static_cast<int>(EBatchKind::Image)] =
      MakeProgram(*device_, "ui image", kUIImageFragmentShader, "imageTexture");
  programs_[static_cast<int>(EBatchKind::Glyph)] =
      MakeProgram(*device_, "ui glyphs", kUIGlyphFragmentShader, "glyphAtlas");
  const bool programs = programs_[0] != nullptr && programs_[1] != nullptr && programs_[2] != nullptr;
  const bool layout = devicekit::Succeeded(device_->CreateVertexDeclaration(kVertexElements, &declaration_));
  if (!layout) declaration_ = nullptr;
  if (!programs || !layout || !atlas_.Create(*device_)) {
    ReleaseObjects();
    return false;
  }
  // Attached only after everything else succeeded, so a failed Init leaves the texture manager
  // without device or resolver.
  textures_.Attach(device_, params.resolver);
  initialised_ = true;
  return true;
}

// Fails between PrepareForReset and RestoreAfterReset as well as before Init, without asking the
// device. A failure changes nothing, so the call can simply be repeated.
bool CRenderLayer::Begin() {
  if (!IsReady()) return false;
  return devicekit::Succeeded(device_->TestCooperativeLevel());
}

}  // namespace uikit
