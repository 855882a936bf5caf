// The engine's user interface: CUIMgr connects the UI kit (kits/ui/UIKit.h) to the engine.
//
// What it is for
// - Loading: the kit reads every movie, font movie and image from engine resources that are
//   already loaded (the "swf"/"gfx" resource types registered here, and "tex" textures), so UI
//   files come from resource bundles and never straight from the file system.
// - Movies call out by name to commands the game module registers (AddCommand); the game module
//   translates "#KEY" texts and may rewrite the paths of the files movies refer to.
// - LoadMovie makes movie definitions (UIMovieDef.h) with a font setup (UIFontConfig); their
//   instances are CUIMovie (UIMovie.h), whose text fields are CUIText (UIText.h).
//
// Who calls it, on which thread
// - The engine client makes the manager with the kit (the real one, uikit::GetKit(); tests give a
//   fake), calls Init at start-up and Term at shutdown, and hands it to the game module as IUIMgr.
// - The renderer calls the image-creator hook when its user-interface texture manager comes and
//   goes. Everything runs on the main thread.
//
// Lifetime: movies may outlive the manager (and its Term); their external calls, paths and
// translations then reach nothing. A Term from a callback run inside LoadMovie (paths, images)
// waits for the load to finish, which then answers null.
//
// Failure: a file that is not a loaded resource does not open, so the kit's load fails and
// LoadMovie answers null; diagnostics go to the diagnostic hook (EmptyHook: discarded).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/UICommandTable.h"
#include "engine/ui/UIDiagnostics.h"
#include "engine/ui/UIMgrInterface.h"
#include "engine/ui/UIMovieDef.h"
#include "kits/ui/UIKit.h"

namespace qv {

class IRenderer;
class CUIFileOpener;
class CUIImageCreator;
class CUIMgrHooks;

class CUIMgr final : public IUIMgr {
 public:
  // renderer: the renderer whose user-interface hooks are used (null: none).
  explicit CUIMgr(uikit::IKit& kit, IRenderer* renderer = nullptr, UIDiagnosticHook diagnostics = EmptyHook);
  ~CUIMgr() override;
  CUIMgr(const CUIMgr&) = delete;
  CUIMgr& operator=(const CUIMgr&) = delete;

  bool Init() override;
  void Term() override;
  UIMovieDef* LoadMovie(const char* name, UIFontConfig* fonts) override;
  UIFontConfig* CreateFontConfig() override;
  void DestroyObject(CUIObject** slot) override;
  void ReleaseValue(uikit::CValue& value) override;
  bool AddCommand(const char* name, UICommandCallback callback, uint32_t userValue) override;
  void RemoveCommand(const char* name) override;
  void SetTranslateCallback(UITranslateCallback callback, uint32_t userValue) override;
  void SetImageCallback(UIImageCallback callback, uint32_t userValue) override;
  void SetPathCallback(UIPathCallback callback, uint32_t userValue) override;

  // ---- What the kit's hooks call (UIMgrHooks.cpp) ----
  // Runs the command of that name with the calling movie; a miss, or a call from a kit movie whose
  // wrapper is gone, is reported and dropped.
  void DispatchCall(uikit::IMovie& movie, const char* name, const uikit::CValue* args, uint32_t count);
  bool TranslateKey(const char* key, std::u16string& translated) const;
  bool BuildPath(const char* requested, char (&buffer)[kUIPathBufferSize]) const;
  void TellImage(const char* name, uikit::IImage* image) const;

  void SetDiagnosticHook(UIDiagnosticHook hook) { diagnostics_ = hook; }
  UIDiagnosticHook GetDiagnosticHook() const { return diagnostics_; }
  uikit::IKit& GetKit() const { return kit_; }
  uikit::ILoader* GetLoader() const { return loader_.get(); }
  bool HasImageCreator() const { return imageCreator_ != nullptr; }
  const CUICommandTable& GetCommands() const { return commands_; }

 private:
  static void OnUITextureManager(uikit::ITextureManager* textures, void* self);
  bool RegisterMovieTypes();
  void UnregisterMovieTypes();
  void ApplyFontSetup(const UIFontConfig* fonts);

  uikit::IKit& kit_;
  IRenderer* renderer_;
  UIDiagnosticHook diagnostics_;
  CUICommandTable commands_;
  UITranslateCallback translate_ = nullptr;
  uint32_t translateUser_ = 0;
  UIImageCallback image_ = nullptr;
  uint32_t imageUser_ = 0;
  UIPathCallback path_ = nullptr;
  uint32_t pathUser_ = 0;
  std::unique_ptr<CUIMgrHooks> hooks_;
  std::unique_ptr<CUIFileOpener> files_;
  std::unique_ptr<uikit::ILoader> loader_;
  std::unique_ptr<CUIImageCreator> imageCreator_;
  bool swfRegistered_ = false;
  bool gfxRegistered_ = false;
  bool rendererHooked_ = false;
  uint32_t loading_ = 0;      // LoadMovie calls under way (a callback may load again)
  bool termPending_ = false;  // Term was asked for while loading
};

// The manager the process made (set by its constructor, cleared by its destructor), or null. With
// more than one alive, the latest made: destroying another leaves it in place.
CUIMgr* GetUIMgrInstance();

}  // namespace qv
