/*
 * Drives two kit text managers as a pair and lists the fields made on either. Frame calls and
 * viewports go to both where they exist, and a change of size also moves the listed fields. A
 * field leaves the list through Unlink, or when the destructor detaches them all.
 */
#include "engine/ui/UITextManager.h"

#include <algorithm>

#include "engine/ui/UIText.h"

namespace qv {

CUITextManager::CUITextManager(uikit::IMovieDef& def)
    : first_(def.CreateTextManager()), second_(def.CreateTextManager()) {}

CUITextManager::~CUITextManager() {
  // Fields the game still holds must not reach the kit text managers released below.
  const std::vector<CUIText*> fields = std::move(fields_);
  for (CUIText* field : fields) field->Detach();
}

CUIText* CUITextManager::CreateField(bool firstLayer, const UITextStyle& style) {
  uikit::ITextManager* layer = GetKitLayer(firstLayer);
  if (layer == nullptr) return nullptr;
  uikit::TRef<uikit::IText> text = layer->CreateText();
  if (!text) return nullptr;
  auto* field = new CUIText(*this, std::move(text), style);
  // The list takes no reference; the field's single one goes to the caller, so a deleted field
  // must be unlinked first.
  fields_.push_back(field);
  return field;
}

void CUITextManager::Unlink(CUIText* field) {
  const auto found = std::find(fields_.begin(), fields_.end(), field);
  if (found != fields_.end()) fields_.erase(found);
}

void CUITextManager::SetViewport(const uikit::SViewport& viewport) {
  if (first_) first_->SetViewport(viewport);
  if (second_) second_->SetViewport(viewport);
  // Returning before viewport_ is stored keeps zero from becoming the next divisor.
  if (viewport.width <= 0 || viewport.height <= 0) return;
  // The stored size starts at 1 by 1, so the first viewport turns fractions into pixels: x 0.5 at
  // width 800 becomes 400, then width 1600 doubles it to 800.
  const float scaleX = static_cast<float>(viewport.width) / static_cast<float>(viewport_.width);
  const float scaleY = static_cast<float>(viewport.height) / static_cast<float>(viewport_.height);
  viewport_ = viewport;
  for (CUIText* field : fields_) field->ScalePosition(scaleX, scaleY);
}

void CUITextManager::BeginFrame() {
  if (first_) first_->BeginFrame();
  if (second_) second_->BeginFrame();
}

void CUITextManager::Capture() {
  if (first_) first_->Capture();
  if (second_) second_->Capture();
}

bool CUITextManager::MeasureText(std::u16string_view text, const uikit::STextFormat& format, float wrapWidth,
                                 bool markup, float& width, float& height) {
  width = height = 0.0f;
  return second_ && second_->GetTextExtent(text, format, wrapWidth, markup, width, height);
}

}  // namespace qv
