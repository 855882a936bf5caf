/*
 * Keeps one text field's content, font, scale and anchor point, and works out from them the
 * rectangle its kit text object gets. A change of text or scale runs in a fixed order: the font
 * size is set, the text is measured through the manager, and the rectangle is placed around the
 * anchor point. The field is reference counted and may outlive its manager: after Detach both
 * pointers are null and the setters do nothing.
 */
#include "engine/ui/UIText.h"

#include <cstring>
#include <vector>

#include "engine/core/string/TextConvert.h"
#include "engine/ui/UITextManager.h"

namespace qv {

namespace {

// The kit's rectangle is this much larger than the text's extent.
constexpr float kTextMargin = 5.0f;

// Values outside the kit's range fall back to 0: 3 stays 3, but 4 becomes 0.
uint8_t KitHorizontalAlignment(uint8_t alignment) { return alignment >= 1 && alignment <= 3 ? alignment : 0; }
uint8_t KitVerticalAlignment(uint8_t alignment) { return alignment == 1 || alignment == 2 ? alignment : 0; }

}  // namespace

CUIText::CUIText(CUITextManager& manager, uikit::TRef<uikit::IText> text, const UITextStyle& style)
    : manager_(&manager), text_(std::move(text)) {
  // Starts from the kit object's own format, so what the style does not set here keeps the kit's
  // values. Multiline and word wrap are taken from the style only in this constructor.
  format_ = text_->GetTextFormat();
  format_.fontName = style.fontName != nullptr ? style.fontName : "";
  format_.color = style.color;
  text_->SetTextFormat(format_);
  text_->SetMultiline(style.multiline != 0);
  text_->SetWordWrap(style.wordWrap != 0);
  text_->SetParagraphFormat(uikit::SParagraphFormat{KitHorizontalAlignment(style.horizontalAlignment),
                                                    KitVerticalAlignment(style.verticalAlignment)});
  rect_ = text_->GetRect();
}

CUIText::~CUIText() {
  // The manager must forget the field before its memory goes; a detached field has no manager left
  // to tell.
  if (manager_ != nullptr) manager_->Unlink(this);
}

void CUIText::AddRef() { ++refs_; }

void CUIText::Release() {
  if (refs_ > 0 && --refs_ == 0) delete this;
}

void CUIText::Detach() {
  text_ = nullptr;
  manager_ = nullptr;
}

void CUIText::SetText(const char* text, const UITextStyle& style) {
  if (!text_) return;
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  std::u16string wide(Utf8ToUtf16Length(text, length), u'\0');
  // The extra character is the terminator, which a std::u16string holds just past its size.
  Utf8ToUtf16(text, length, wide.data(), wide.size() + 1);
  ApplyText(std::move(wide), style);
}

void CUIText::SetTextW(const char16_t* text, const UITextStyle& style) {
  if (!text_) return;
  ApplyText(text != nullptr ? std::u16string(text) : std::u16string(), style);
}

void CUIText::ApplyText(std::u16string text, const UITextStyle& style) {
  // The field's colour and styles stay as the kit object has them; font and size come with the
  // style.
  const uikit::STextFormat current = text_->GetTextFormat();
  format_.fontName = style.fontName != nullptr ? style.fontName : "";
  // Kept unscaled, so that a later SetScale starts from the style's size and scales do not pile
  // up.
  baseSize_ = static_cast<float>(style.fontSize);
  format_.color = current.color;
  format_.bold = current.bold;
  format_.italic = current.italic;
  format_.underline = current.underline;
  text_->SetParagraphFormat(uikit::SParagraphFormat{KitHorizontalAlignment(style.horizontalAlignment),
                                                    KitVerticalAlignment(style.verticalAlignment)});
  anchor_ = style.anchor;
  markup_ = style.markup != 0;
  content_ = std::move(text);
  // The content must be in the kit object before UpdateSize, which measures the text read back
  // from it.
  if (markup_) {
    text_->SetMarkup(content_);
  } else {
    text_->SetText(content_);
  }
  UpdateFontSize();
  UpdateSize();
  Place();
}

void CUIText::SetVisible(bool visible) {
  if (text_) text_->SetVisible(visible);
}

void CUIText::SetScale(const UIPoint& position, float scale) {
  if (!text_) return;
  // An unchanged scale skips the measuring, and the field is only moved.
  if (scale != scale_) {
    scale_ = scale;
    UpdateFontSize();
    UpdateSize();
  }
  x_ = static_cast<float>(position.x);
  y_ = static_cast<float>(position.y);
  Place();
}

void CUIText::SetPosition(const UIPoint& position) {
  if (!text_) return;
  x_ = static_cast<float>(position.x);
  y_ = static_cast<float>(position.y);
  Place();
}

void CUIText::SetWrapWidth(float width) {
  if (!text_) return;
  wrapWidth_ = width;
  UpdateSize();
  Place();
}

template <class Change>
void CUIText::ChangeFilter(Change change) {
  if (!text_) return;
  // Works on a copy of the filter list and hands the whole list back, changing only the first
  // filter of kind 1. Without such a filter nothing is set.
  const auto current = text_->GetFilters();
  std::vector<uikit::STextFilter> filters(current.begin(), current.end());
  for (uikit::STextFilter& filter : filters) {
    if (filter.kind != 1) continue;
    change(filter);
    text_->SetFilters(filters);
    return;
  }
}

void CUIText::SetFilterValue(float value) {
  ChangeFilter([value](uikit::STextFilter& filter) { filter.value = value; });
}

void CUIText::SetFilterColor(const UIColor& color) {
  // Alpha ends up in the top byte: alpha 255, red 16, green 32, blue 48 pack to 0xFF102030.
  const uint32_t packed = (uint32_t{color.alpha} << 24) | (uint32_t{color.red} << 16) |
                          (uint32_t{color.green} << 8) | uint32_t{color.blue};
  ChangeFilter([packed](uikit::STextFilter& filter) { filter.color = packed; });
}

void CUIText::SetColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (!text_) return;
  format_.color = (uint32_t{alpha} << 24) | (uint32_t{red} << 16) | (uint32_t{green} << 8) | uint32_t{blue};
  // ApplyText reads the colour back from the kit object, so a colour set here survives a change of
  // text.
  text_->SetTextFormat(format_);
}

void CUIText::ScalePosition(float scaleX, float scaleY) {
  if (!text_) return;
  x_ *= scaleX;
  y_ *= scaleY;
  Place();
}

void CUIText::UpdateFontSize() {
  // A base size of 12 at scale 1.5 gives 18. Setting the format here is also what brings the font
  // name ApplyText stored to the kit object.
  format_.fontSize = baseSize_ * scale_;
  text_->SetTextFormat(format_);
}

void CUIText::UpdateSize() {
  float width = 0.0f, height = 0.0f;
  // What the kit object shows: the kit translates a "#KEY" text as it is set.
  if (manager_ != nullptr) manager_->MeasureText(text_->GetText(), format_, wrapWidth_, markup_, width, height);
  // Only the size counts at this point; the callers run Place next, which moves the rectangle to
  // the anchor.
  rect_.right = rect_.left + width + kTextMargin;
  rect_.bottom = rect_.top + height + kTextMargin;
}

void CUIText::Place() {
  // The size includes the margin: text 80 wide makes 85, so with x_ = 200 a right anchor puts left
  // at 115 and the centre anchor at 157.5.
  const float width = rect_.Width();
  const float height = rect_.Height();
  float left = 0.0f, top = 0.0f;
  switch (anchor_) {
    case kUIAnchorTopLeft:
      left = x_;
      top = y_;
      break;
    case kUIAnchorTopRight:
      left = x_ - width;
      top = y_;
      break;
    case kUIAnchorCentre:
      left = x_ - width / 2.0f;
      top = y_ - height / 2.0f;
      break;
    case kUIAnchorBottomLeft:
      left = x_;
      top = y_ - height;
      break;
    case kUIAnchorBottomRight:
      left = x_ - width;
      top = y_ - height;
      break;
    default:
      return;  // an unknown anchor leaves the rectangle where it is
  }
  rect_ = uikit::SRectF{left, top, left + width, top + height};
  text_->SetRect(rect_);
}

}  // namespace qv
