// UIMovieDef: a movie definition the manager loaded (the kit's definition, its name and a count
// of the instances made from it), and UIFontConfig: the font setup a movie is loaded with (font
// movies whose fonts become available, and font name mappings). The operations keep their slot
// order after the destructor. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/UIMgrInterface.h"
#include "kits/ui/UIKit.h"

namespace qv {

class IRenderer;

inline constexpr size_t kUIMovieNameSize = 260;

class UIMovieDef : public CUIObject {
 public:
  // renderer: where instances are drawn (null: nowhere).
  UIMovieDef(uikit::TRef<uikit::IMovieDef> def, const char* name, IRenderer* renderer);
  ~UIMovieDef() override;  // 0

  virtual void Release();        // 1 deletes the definition
  virtual bool IsValid() const;  // 2
  // A new running instance (counted), or null when the kit cannot make one.
  virtual CUIMovie* CreateInstance();  // 3
  // Deletes the instance, clears the caller's pointer and uncounts it; nothing for null.
  virtual void DestroyInstance(CUIMovie*& movie);  // 4

  const char* GetName() const { return name_; }
  uikit::IMovieDef* GetKitDef() const { return def_.Get(); }
  uint32_t GetInstanceCount() const { return instances_; }

 private:
  uikit::TRef<uikit::IMovieDef> def_;
  char name_[kUIMovieNameSize] = {};
  IRenderer* renderer_ = nullptr;
  uint32_t instances_ = 0;
};

class UIFontConfig : public CUIObject {
 public:
  struct Mapping {
    std::string original;
    std::string mapped;
    uint32_t flags = 0;
    float scale = 1.0f;
  };

  ~UIFontConfig() override = default;  // 0
  // Deletes any object the manager handed out; nothing for null.
  virtual void DeleteObject(CUIObject* object);                                                        // 1
  virtual void AddFontLibrary(const char* name);                                                       // 2
  virtual void AddFontMapping(const char* original, const char* mapped, uint32_t flags, float scale);  // 3

  const std::vector<std::string>& GetLibraries() const { return libraries_; }
  const std::vector<Mapping>& GetMappings() const { return mappings_; }

 private:
  std::vector<std::string> libraries_;
  std::vector<Mapping> mappings_;
};

}  // namespace qv
