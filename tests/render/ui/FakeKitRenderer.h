// A kit renderer that writes what the glue asks of it into a log: "init", "begin", "frame",
// "display <tag>" (the capture's viewport left), "end", "lost", "restored", "mode <value>".
// Init and Begin answer what the test scripts. The frames displayed are kept, in order.
#pragma once

#include <string>
#include <vector>

#include "kits/ui/render/KitRenderer.h"

namespace qv::test {

// The answers a test scripts and the log it reads back, shared by reference between the factory,
// the layer and the 2D renderer, so it must outlive them all. The answers are read at the moment
// of each call, so a test can change one halfway, for instance to let a second Init succeed.
struct FakeKitScript {
  bool init = true;
  bool begin = true;
  // False makes Create2DRenderer return null, a failure that comes after the layer itself was
  // made.
  bool make2D = true;
  std::vector<std::string> log;
  std::vector<uikit::TRef<uikit::CDrawFrame>> frames;
};

class CFakeTextureManager final : public uikit::ITextureManager {
 public:
  uikit::TRef<uikit::ITexture> CreateTexture(void*, const void*, uint32_t, uint32_t, uikit::IImage&) override {
    return nullptr;
  }
};

class CFakeLayer final : public uikit::IRenderLayer {
 public:
  explicit CFakeLayer(FakeKitScript& script) : script_(script) {}
  bool Init(const uikit::SRendererParams& params) override {
    script_.log.push_back("init");
    // Kept so that a test can check which flags the renderer passed to Init.
    flags = params.flags;
    return script_.init;
  }
  bool Begin() override {
    script_.log.push_back("begin");
    return script_.begin;
  }
  void PrepareForReset() override { script_.log.push_back("lost"); }
  void RestoreAfterReset() override { script_.log.push_back("restored"); }
  void SetProfileMode(uint64_t mode) override {
    // Stored as well as logged, so GetProfileMode reads back the last mode set.
    mode_ = mode;
    script_.log.push_back("mode " + std::to_string(mode));
  }
  uint64_t GetProfileMode() const override { return mode_; }
  uikit::ITextureManager* GetTextureManager() override { return &textures; }
  uint64_t BatchesDrawn() const override { return 0; }

  // A member of the layer, so the pointer GetTextureManager gives out is valid only while the
  // layer lives.
  CFakeTextureManager textures;
  uint32_t flags = 0;

 private:
  FakeKitScript& script_;
  uint64_t mode_ = 0;
};

class CFake2DRenderer final : public uikit::I2DRenderer {
 public:
  explicit CFake2DRenderer(FakeKitScript& script) : script_(script) {}
  void BeginFrame() override { script_.log.push_back("frame"); }
  void Display(const uikit::SDisplayCapture& capture) override {
    script_.log.push_back("display " + std::to_string(capture.viewport.left));
    // Takes a counted reference, which keeps the frame alive after the movie view that carried it
    // is gone.
    script_.frames.push_back(capture.frame);
  }
  void EndFrame() override { script_.log.push_back("end"); }

 private:
  FakeKitScript& script_;
};

class CFakeKitFactory final : public uikit::IKitRendererFactory {
 public:
  explicit CFakeKitFactory(FakeKitScript& script) : script_(script) {}
  uikit::TRef<uikit::IRenderLayer> CreateLayer(uikit::IReleaseQueue&) override {
    return uikit::MakeRef<CFakeLayer>(script_);
  }
  uikit::TRef<uikit::I2DRenderer> Create2DRenderer(uikit::IRenderLayer&) override {
    if (!script_.make2D) return nullptr;
    return uikit::MakeRef<CFake2DRenderer>(script_);
  }

 private:
  FakeKitScript& script_;
};

// A counted object that notes its destruction.
class CNotedObject final : public uikit::CRefCounted {
 public:
  explicit CNotedObject(bool& gone) : gone_(gone) {}

 private:
  // Private, so the object cannot live on the stack or be deleted directly; it has to be made with
  // new and ends with its last release. The flag it sets must still exist then.
  ~CNotedObject() override { gone_ = true; }
  bool& gone_;
};

}  // namespace qv::test
