// IUIMgr: the user-interface manager as the engine client hands it to the game module. The
// operations keep their slot order (the module calls by position): the destructor, then 1-11.
//
// Main thread only. Commands run inside the kit's calls (a movie's Advance or input event).
#pragma once

#include <cstdint>

#include "kits/ui/UIKit.h"

namespace qv {

class CUIMovie;
class UIFontConfig;
class UIMovieDef;

// Base of the objects the manager hands out (movie definitions, font setups): DestroyObject
// deletes them through the virtual destructor.
class CUIObject {
 public:
  virtual ~CUIObject() = default;
};

// A command a movie calls by name: (the calling movie, its arguments, their count, user value).
// The movie is never null: a call from a kit movie that no CUIMovie wraps is dropped.
using UICommandCallback = void (*)(CUIMovie* movie, const uikit::CValue* args, uint32_t count,
                                   uint32_t userValue);
// The text for a key (the field's text after "#"); null leaves the field's text as it is.
using UITranslateCallback = const char16_t* (*)(const char* key, uint32_t userValue);
// Told of every image the manager makes (its engine texture name and the kit image), and of the
// image's notifications 0 and 3 (name null: the image's texture is what changed).
using UIImageCallback = void (*)(const char* name, uikit::IImage* image, uint32_t userValue);
// The path to use for `requested`, written into `buffer` (bufferSize characters with the
// terminator); false: the kit's own rule. The buffer is always terminated afterwards.
using UIPathCallback = bool (*)(const char* requested, char* buffer, uint32_t bufferSize, uint32_t userValue);

inline constexpr uint32_t kUIPathBufferSize = 260;

class IUIMgr {
 public:
  virtual ~IUIMgr() = default;  // 0
  // Registers the movie resource types and makes the kit's loader; false when a type could
  // not be registered (the manager is then terminated).
  virtual bool Init() = 0;  // 1
  // Unregisters the types, releases the kit objects and the loader.
  virtual void Term() = 0;  // 2
  // A movie definition loaded from the named resource with the font setup (null: none); null
  // when it cannot be loaded.
  virtual UIMovieDef* LoadMovie(const char* name, UIFontConfig* fonts) = 0;  // 3
  virtual UIFontConfig* CreateFontConfig() = 0;                              // 4
  // Deletes *slot (when set) and clears it.
  virtual void DestroyObject(CUIObject** slot) = 0;  // 5
  // Drops the movie reference a value may hold and makes it empty.
  virtual void ReleaseValue(uikit::CValue& value) = 0;  // 6
  // False when a command of the same name hash exists (the first stays).
  virtual bool AddCommand(const char* name, UICommandCallback callback, uint32_t userValue) = 0;  // 7
  virtual void RemoveCommand(const char* name) = 0;                                               // 8
  virtual void SetTranslateCallback(UITranslateCallback callback, uint32_t userValue) = 0;        // 9
  virtual void SetImageCallback(UIImageCallback callback, uint32_t userValue) = 0;                // 10
  virtual void SetPathCallback(UIPathCallback callback, uint32_t userValue) = 0;                  // 11

  // Deletes an object the manager handed out and clears the caller's pointer.
  template <class T>
  void Destroy(T*& object) {
    CUIObject* base = object;
    object = nullptr;
    DestroyObject(&base);
  }
};

}  // namespace qv
