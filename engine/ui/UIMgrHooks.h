// The kit loader's hooks as the manager gives them: the engine's file opener (loaded resources
// only), the path builder, translator, external interface and log over the manager's callbacks,
// and the image creator over the renderer's user-interface texture manager. Main thread.
#pragma once

#include <memory>
#include <string_view>

#include "kits/ui/UIKit.h"

namespace qv {

class CUIMgr;

// Cuts a name after "://" when it has one.
std::string_view StripUIUrlScheme(std::string_view url);
// The engine texture an image name stands for: without the scheme, and with ".tga" names
// losing their last four characters ("ui/icon.tex.tga" is "ui/icon.tex").
std::string ImageTextureName(std::string_view url);

class CUIFileOpener final : public uikit::IFileOpener {
 public:
  explicit CUIFileOpener(CUIMgr& manager) : manager_(manager) {}
  // "gfx"/"swf": a memory file over the loaded movie resource; "tex": a file tagged "TEXR"
  // without bytes whose object is the loaded texture (CTexture; its pixels live on the device);
  // anything else, or a resource not loaded, fails.
  std::unique_ptr<uikit::IFile> Open(std::string_view url) override;

 private:
  CUIMgr& manager_;
};

class CUIMgrHooks final : public uikit::IPathBuilder,
                          public uikit::ITranslator,
                          public uikit::IExternalInterface,
                          public uikit::ILog {
 public:
  explicit CUIMgrHooks(CUIMgr& manager) : manager_(&manager) {}
  // The manager is going while movies it loaded may live on and still call: from now on their
  // calls reach nothing (no path, no translation, no command).
  void Orphan() { manager_ = nullptr; }
  bool BuildPath(std::string_view requested, std::string& path) override;
  bool Translate(std::u16string_view text, std::u16string& translated) override;
  void Callback(uikit::IMovie& movie, std::string_view name, const uikit::CValue* args,
                uint32_t count) override;
  // The kit's log lines are dropped, as every UI diagnostic is by default.
  void Message(std::string_view /*text*/) override {}

 private:
  CUIMgr* manager_;
};

class CUIImageCreator final : public uikit::IImageCreator {
 public:
  CUIImageCreator(CUIMgr& manager, uikit::ITextureManager& textures)
      : manager_(manager), textures_(textures) {}
  // A kit image of a loaded "tex" texture's size (its top uploaded level), bound to it through
  // the renderer's texture manager: the engine texture handed over is a UIEngineTexture record
  // (UIEngineTexture.h: the resource and its CTexture, whose device texture a renderer draws with)
  // and no pixel data; null when the texture is not loaded.
  uikit::TRef<uikit::IImage> CreateImage(std::string_view url) override;

 private:
  CUIMgr& manager_;
  uikit::ITextureManager& textures_;
};

}  // namespace qv
