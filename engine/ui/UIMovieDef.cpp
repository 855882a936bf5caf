/*
 * Makes and destroys the running instances of one loaded movie definition and counts them, and
 * collects the font libraries and name mappings of a font setup. Instances share the definition's
 * renderer.
 */
#include "engine/ui/UIMovieDef.h"

#include <cstdio>

#include "engine/ui/UIMovie.h"

namespace qv {

UIMovieDef::UIMovieDef(uikit::TRef<uikit::IMovieDef> def, const char* name, IRenderer* renderer)
    : def_(std::move(def)), renderer_(renderer) {
  // Cuts a longer name to 259 characters and always terminates it.
  std::snprintf(name_, sizeof name_, "%s", name != nullptr ? name : "");
}

UIMovieDef::~UIMovieDef() = default;

void UIMovieDef::Release() { delete this; }

bool UIMovieDef::IsValid() const { return static_cast<bool>(def_); }

CUIMovie* UIMovieDef::CreateInstance() {
  if (!def_) return nullptr;
  uikit::TRef<uikit::IMovie> movie = def_->CreateInstance(uikit::SHeapDesc{});
  if (!movie) return nullptr;
  auto* instance = new CUIMovie(std::move(movie), *def_, renderer_);
  ++instances_;
  return instance;
}

void UIMovieDef::DestroyInstance(CUIMovie*& movie) {
  if (movie == nullptr) return;
  delete movie;
  movie = nullptr;
  // The test keeps the unsigned count from wrapping to 4294967295.
  if (instances_ > 0) --instances_;
}

void UIFontConfig::DeleteObject(CUIObject* object) { delete object; }

void UIFontConfig::AddFontLibrary(const char* name) {
  if (name != nullptr && *name != '\0') libraries_.emplace_back(name);
}

void UIFontConfig::AddFontMapping(const char* original, const char* mapped, uint32_t flags, float scale) {
  // Only null is refused here; empty names are stored, unlike in AddFontLibrary.
  if (original == nullptr || mapped == nullptr) return;
  mappings_.push_back(Mapping{original, mapped, flags, scale});
}

}  // namespace qv
