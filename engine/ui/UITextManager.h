// CUITextManager: the text fields of one movie, on two kit text managers made from the movie's
// definition (the first and the second layer; sizes are always measured with the second). It
// keeps the last viewport and moves every field when the viewport's size changes. Main thread.
#pragma once

#include <vector>

#include "kits/ui/UIKit.h"

namespace qv {

class CUIText;
struct UITextStyle;

class CUITextManager {
 public:
  explicit CUITextManager(uikit::IMovieDef& def);
  // Detaches every field still alive.
  ~CUITextManager();
  CUITextManager(const CUITextManager&) = delete;
  CUITextManager& operator=(const CUITextManager&) = delete;

  // A new field (one reference) over a kit text object of the first layer or the second; null
  // when the kit makes none.
  CUIText* CreateField(bool firstLayer, const UITextStyle& style);
  // Passes the viewport on and rescales every field's position by new / old width and height.
  // A viewport of zero width or height is passed on but rescales nothing and is not the "old"
  // size of the next change.
  void SetViewport(const uikit::SViewport& viewport);
  void BeginFrame();
  void Capture();

  bool MeasureText(std::u16string_view text, const uikit::STextFormat& format, float wrapWidth, bool markup,
                   float& width, float& height);
  void Unlink(CUIText* field);

  uikit::ITextManager* GetKitLayer(bool first) const { return first ? first_.Get() : second_.Get(); }
  const uikit::SViewport& GetViewport() const { return viewport_; }
  const std::vector<CUIText*>& GetFields() const { return fields_; }

 private:
  uikit::TRef<uikit::ITextManager> first_;
  uikit::TRef<uikit::ITextManager> second_;
  uikit::SViewport viewport_;  // width 1 and height 1 until the first viewport
  std::vector<CUIText*> fields_;
};

}  // namespace qv
