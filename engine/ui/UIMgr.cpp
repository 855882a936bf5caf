#include "engine/ui/UIMgr.h"

#include <cstring>
#include <vector>

#include "engine/render/renderer/Renderer.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/ui/UIMgrHooks.h"
#include "engine/ui/UIMovie.h"
#include "engine/ui/UIMovieResourceType.h"

namespace qv {

namespace {

// Live managers, oldest first; the process's manager is the latest one still alive. Never freed:
// a manager held by a static may be destroyed after any other static.
std::vector<CUIMgr*>& LiveManagers() {
  static auto* managers = new std::vector<CUIMgr*>();
  return *managers;
}

// Hooks of managers already destroyed. Every movie a manager loaded points at its hooks and may
// outlive it, so they stay (reaching no manager) until the process ends. Never freed, like the
// list above: a manager held by a static may retire its hooks after any other static is gone.
std::vector<std::unique_ptr<CUIMgrHooks>>& RetiredHooks() {
  static auto* retired = new std::vector<std::unique_ptr<CUIMgrHooks>>();
  return *retired;
}

}  // namespace

CUIMgr* GetUIMgrInstance() { return LiveManagers().empty() ? nullptr : LiveManagers().back(); }

CUIMgr::CUIMgr(uikit::IKit& kit, IRenderer* renderer, UIDiagnosticHook diagnostics)
    : kit_(kit),
      renderer_(renderer),
      diagnostics_(diagnostics),
      hooks_(std::make_unique<CUIMgrHooks>(*this)) {
  LiveManagers().push_back(this);
}

CUIMgr::~CUIMgr() {
  Term();
  hooks_->Orphan();
  RetiredHooks().push_back(std::move(hooks_));
  std::erase(LiveManagers(), this);
}

bool CUIMgr::Init() {
  termPending_ = false;                 // a Term asked for during a load is called off
  if (loader_ != nullptr) return true;  // already initialised
  if (renderer_ != nullptr) UIDiagnostic(diagnostics_, "[UI]: Quorvane UI kit");
  if (!RegisterMovieTypes()) {
    Term();
    return false;
  }
  files_ = std::make_unique<CUIFileOpener>(*this);
  loader_ = kit_.CreateLoader(*files_);
  if (loader_ == nullptr) {
    Term();
    return false;
  }
  loader_->SetPathBuilder(hooks_.get());
  loader_->SetFontProvider(kit_.CreateSystemFontProvider());
  loader_->SetTranslator(hooks_.get());
  loader_->SetExternalInterface(hooks_.get());
  loader_->SetLog(hooks_.get());
  if (renderer_ != nullptr) {
    rendererHooked_ = true;
    renderer_->SetUIRenderCallback(&CUIMgr::OnUITextureManager, this);
  }
  return true;
}

void CUIMgr::Term() {
  if (loading_ > 0) {
    termPending_ = true;
    return;
  }
  UnregisterMovieTypes();
  if (rendererHooked_) renderer_->SetUIRenderCallback(nullptr, nullptr);
  rendererHooked_ = false;
  if (loader_ != nullptr) loader_->SetImageCreator(nullptr);
  imageCreator_.reset();
  loader_.reset();
  files_.reset();
}

bool CUIMgr::RegisterMovieTypes() {
  CResourceType* type = CreateUIMovieResourceType();
  swfRegistered_ = GetResourceTypeRegistry().Add(kUIMovieTypeSwf, type, kFinalizeQueueMain);
  gfxRegistered_ = GetResourceTypeRegistry().Add(kUIMovieTypeGfx, type, kFinalizeQueueMain);
  type->Release();
  // A loader already present for the extension stays.
  GetResourceLoaderRegistry().Add(kUIMovieTypeSwf, GetDefaultResourceLoader());
  GetResourceLoaderRegistry().Add(kUIMovieTypeGfx, GetDefaultResourceLoader());
  return swfRegistered_ && gfxRegistered_;
}

void CUIMgr::UnregisterMovieTypes() {
  // Only what this manager registered: a refused registration leaves the other owner's type.
  if (swfRegistered_) GetResourceTypeRegistry().Remove(kUIMovieTypeSwf);
  if (gfxRegistered_) GetResourceTypeRegistry().Remove(kUIMovieTypeGfx);
  swfRegistered_ = gfxRegistered_ = false;
}

void CUIMgr::OnUITextureManager(uikit::ITextureManager* textures, void* self) {
  auto* manager = static_cast<CUIMgr*>(self);
  if (manager->loader_ != nullptr) manager->loader_->SetImageCreator(nullptr);
  manager->imageCreator_.reset();
  if (textures == nullptr) return;
  manager->imageCreator_ = std::make_unique<CUIImageCreator>(*manager, *textures);
  if (manager->loader_ != nullptr) manager->loader_->SetImageCreator(manager->imageCreator_.get());
}

void CUIMgr::ApplyFontSetup(const UIFontConfig* fonts) {
  if (fonts != nullptr && !fonts->GetLibraries().empty()) {
    uikit::TRef<uikit::IFontLibrary> library = kit_.CreateFontLibrary();
    if (library) {
      for (const std::string& name : fonts->GetLibraries()) {
        uikit::TRef<uikit::IMovieDef> fontMovie = loader_->CreateMovie(name);
        if (fontMovie) kit_.AddFontsFrom(*library, *fontMovie);
      }
    }
    loader_->SetFontLibrary(std::move(library));
  } else {
    loader_->SetFontLibrary(nullptr);
  }
  if (fonts != nullptr && !fonts->GetMappings().empty()) {
    uikit::TRef<uikit::IFontMap> map = kit_.CreateFontMap();
    if (map) {
      for (const UIFontConfig::Mapping& mapping : fonts->GetMappings()) {
        map->AddMapping(mapping.original, mapping.mapped, mapping.flags, mapping.scale);
      }
    }
    loader_->SetFontMap(std::move(map));
  } else {
    loader_->SetFontMap(nullptr);
  }
}

UIMovieDef* CUIMgr::LoadMovie(const char* name, UIFontConfig* fonts) {
  if (loader_ == nullptr || name == nullptr || *name == '\0') return nullptr;
  // The game's path and image callbacks run inside the load and may Term the manager: the loader
  // stays until the outermost load is over, and the Term happens then (the load answers null).
  ++loading_;
  ApplyFontSetup(fonts);
  uikit::TRef<uikit::IMovieDef> def = loader_->CreateMovie(name);
  if (--loading_ == 0 && termPending_) {
    termPending_ = false;
    Term();
    return nullptr;
  }
  if (!def) return nullptr;
  return new UIMovieDef(std::move(def), name, renderer_);
}

UIFontConfig* CUIMgr::CreateFontConfig() { return new UIFontConfig(); }

void CUIMgr::DestroyObject(CUIObject** slot) {
  if (slot == nullptr) return;
  delete *slot;
  *slot = nullptr;
}

void CUIMgr::ReleaseValue(uikit::CValue& value) { value.Release(); }

bool CUIMgr::AddCommand(const char* name, UICommandCallback callback, uint32_t userValue) {
  return commands_.Add(name, callback, userValue);
}

void CUIMgr::RemoveCommand(const char* name) { commands_.Remove(name); }

void CUIMgr::SetTranslateCallback(UITranslateCallback callback, uint32_t userValue) {
  translate_ = callback;
  translateUser_ = userValue;
}

void CUIMgr::SetImageCallback(UIImageCallback callback, uint32_t userValue) {
  image_ = callback;
  imageUser_ = userValue;
}

void CUIMgr::SetPathCallback(UIPathCallback callback, uint32_t userValue) {
  path_ = callback;
  pathUser_ = userValue;
}

void CUIMgr::DispatchCall(uikit::IMovie& movie, const char* name, const uikit::CValue* args, uint32_t count) {
  if (name == nullptr || *name == '\0') return;
  const UICommand* command = commands_.Find(name);
  if (command == nullptr) {
    UIDiagnostic(diagnostics_, "[UI - Event]: No callback registered for command '%s'", name);
    return;
  }
  // A kit movie can outlive its wrapper while a value holds it; commands are promised the movie
  // that called, so such a call is dropped.
  CUIMovie* caller = CUIMovie::FromKitMovie(movie);
  if (caller == nullptr) {
    UIDiagnostic(diagnostics_, "[UI - Event]: Command '%s' from a movie that is gone", name);
    return;
  }
  command->callback(caller, args, count, command->userValue);
}

bool CUIMgr::TranslateKey(const char* key, std::u16string& translated) const {
  if (translate_ == nullptr) return false;
  const char16_t* text = translate_(key, translateUser_);
  if (text == nullptr) return false;
  translated = text;
  return true;
}

bool CUIMgr::BuildPath(const char* requested, char (&buffer)[kUIPathBufferSize]) const {
  if (path_ == nullptr) return false;
  const bool replaced = path_(requested, buffer, kUIPathBufferSize, pathUser_);
  buffer[kUIPathBufferSize - 1] = '\0';
  return replaced;
}

void CUIMgr::TellImage(const char* name, uikit::IImage* image) const {
  if (image_ != nullptr) image_(name, image, imageUser_);
}

}  // namespace qv
