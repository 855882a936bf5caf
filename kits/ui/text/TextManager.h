#pragma once
// The text manager and its text objects. Objects are drawn in the order they were made; each keeps
// its layout until its text, format, rectangle or wrapping changes, and is laid out again at the
// next BeginFrame or Capture. An object outliving its manager keeps working on its own (it is just
// no longer drawn).
#include <memory>
#include <mutex>
#include <vector>

#include "kits/ui/text/TextEngine.h"
#include "kits/ui/text/TextLayout.h"

namespace uikit {

class CText;

// What a manager and its objects share.
struct STextSet {
  SFontSources sources;
  ITranslator* translator = nullptr;
  SViewport viewport;
  bool viewportSet = false;
  std::vector<CText*> texts;  // alive, in creation order
};

class CText final : public IText {
 public:
  explicit CText(std::shared_ptr<STextSet> set);

  void SetText(std::u16string_view text) override;
  void SetMarkup(std::u16string_view markup) override;
  const std::u16string& GetText() const override { return text_; }
  void SetTextFormat(const STextFormat& format) override;
  STextFormat GetTextFormat() const override { return format_; }
  void SetParagraphFormat(const SParagraphFormat& format) override;
  void SetMultiline(bool multiline) override;
  void SetWordWrap(bool wordWrap) override;
  void SetRect(const SRectF& rect) override;
  SRectF GetRect() const override { return rect_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  bool IsVisible() const override { return visible_; }
  void SetFilters(std::span<const STextFilter> filters) override;
  std::span<const STextFilter> GetFilters() const override { return filters_; }

  void UpdateLayout();
  void Draw(CDrawList& list);

 private:
  ~CText() override;
  void Assign(std::u16string_view text, bool markup);

  std::shared_ptr<STextSet> set_;
  std::u16string text_;
  bool markup_ = false;
  STextFormat format_;
  SParagraphFormat paragraph_;
  bool multiline_ = false;
  bool wordWrap_ = false;
  SRectF rect_;
  bool visible_ = true;
  std::vector<STextFilter> filters_;
  bool dirty_ = true;
  STextLayout layout_;
};

class CTextManager final : public ITextManager {
 public:
  CTextManager(const SFontSources& sources, ITranslator* translator);

  TRef<IText> CreateText() override;
  void SetViewport(const SViewport& viewport) override;
  void BeginFrame() override;
  bool GetTextExtent(std::u16string_view text, const STextFormat& format, float wrapWidth, bool markup, float& width,
                     float& height) override;
  void Capture() override;
  TRef<CDrawFrame> CapturedFrame() const override;

 private:
  std::shared_ptr<STextSet> set_;
  mutable std::mutex frameMutex_;
  TRef<CDrawFrame> frame_;
};

}  // namespace uikit
