// CUIText: a text field the engine lays over a movie (through one of its text manager's two kit
// text managers), placed by an anchor around its position. The operations keep their slot order
// (the destructor is slot 9). Counted: made with one reference, deleted by the last Release.
//
// Once its manager is gone (the movie was destroyed) a field is detached: it keeps its count, and
// every other operation does nothing, so a game that still holds it touches no freed kit object.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "kits/ui/UIKit.h"

namespace qv {

class CUITextManager;

struct UIPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct UIColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0xFF;
};

// Anchors: where the position sits on the field's rectangle.
enum EUITextAnchor : uint8_t {
  kUIAnchorTopLeft = 0,
  kUIAnchorTopRight = 1,
  kUIAnchorCentre = 2,
  kUIAnchorBottomLeft = 3,
  kUIAnchorBottomRight = 4,
};

struct UITextStyle {
  const char* fontName = "";
  uint32_t color = 0xFFFFFFFFu;  // 0xAARRGGBB
  uint16_t fontSize = 12;
  uint8_t multiline = 0;  // given to the kit text object when the field is made
  uint8_t wordWrap = 0;
  uint8_t verticalAlignment = 0;    // 1 bottom, 2 centre, else top
  uint8_t horizontalAlignment = 0;  // 1 right, 2 centre, 3 justify, else left
  uint8_t anchor = kUIAnchorTopLeft;
  uint8_t markup = 0;  // the text is markup
};

class CUIText {
 public:
  CUIText(CUITextManager& manager, uikit::TRef<uikit::IText> text, const UITextStyle& style);
  CUIText(const CUIText&) = delete;
  CUIText& operator=(const CUIText&) = delete;

  virtual void SetText(const char* text, const UITextStyle& style);       // 0 (UTF-8)
  virtual void SetTextW(const char16_t* text, const UITextStyle& style);  // 1
  virtual void SetVisible(bool visible);                                  // 2
  // Changes the font size only when the scale changed, then places the field at `position`.
  virtual void SetScale(const UIPoint& position, float scale);  // 3
  virtual void SetPosition(const UIPoint& position);            // 4
  virtual void SetWrapWidth(float width);                       // 5
  // The value and colour of the field's glow filter (kind 1), when it has one.
  virtual void SetFilterValue(float value);                                        // 6
  virtual void SetColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);  // 7
  virtual void SetFilterColor(const UIColor& color);                               // 8

 protected:
  virtual ~CUIText();  // 9

 public:
  virtual void AddRef();  // 10
  // Deletes the field (and unlinks it from its manager) at 0.
  virtual void Release();  // 11

  // ---- The manager's side and queries ----
  // Positions are kept as floats: before the first viewport they are fractions of the screen.
  void ScalePosition(float scaleX, float scaleY);
  void Detach();
  bool IsDetached() const { return !text_; }
  uikit::IText* GetKitText() const { return text_.Get(); }
  float GetX() const { return x_; }
  float GetY() const { return y_; }
  uikit::SRectF GetRect() const { return rect_; }
  uint32_t GetRefCount() const { return refs_; }

 private:
  void ApplyText(std::u16string text, const UITextStyle& style);
  void UpdateFontSize();
  void UpdateSize();
  void Place();
  template <class Change>
  void ChangeFilter(Change change);

  CUITextManager* manager_;
  uikit::TRef<uikit::IText> text_;
  std::u16string content_;
  uikit::STextFormat format_;
  uikit::SRectF rect_;
  float x_ = 0.0f;
  float y_ = 0.0f;
  float baseSize_ = 12.0f;
  float scale_ = 1.0f;
  float wrapWidth_ = 0.0f;
  uint8_t anchor_ = kUIAnchorTopLeft;
  bool markup_ = false;
  uint32_t refs_ = 1;
};

}  // namespace qv
