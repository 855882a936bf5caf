/*
 * Keeps text objects, lays them out when something that affects their lines has changed, and turns
 * them into draw lists. The manager and its texts share one set holding the font sources, the
 * translator, the viewport and a list of the live texts. Setters only store values and mark the
 * layout stale. BeginFrame or Capture then refreshes it, and drawing uses whatever layout was made
 * last. Capture publishes the finished list as a frame under a mutex, so a reader can take it
 * while the next one is being built.
 */
#include "kits/ui/text/TextManager.h"

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

// A text object keeps at most this many filters; more are dropped.
constexpr size_t kMaxFilters = 4;
constexpr uint8_t kGlowFilter = 1;

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

SRectF Intersect(const SRectF& a, const SRectF& b) {
  SRectF out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give an empty result, not one with negative size: spans 0 to 10
  // and 20 to 30 give 20 to 20.
  out.right = std::max(out.right, out.left);
  out.bottom = std::max(out.bottom, out.top);
  return out;
}

SStyledText Styled(std::u16string_view text, const STextFormat& format, bool markup) {
  return markup ? ParseMarkup(text, format) : ParsePlainText(text, format);
}

// A run of glyphs of one font on one line, in `color`, clipped; empty runs are not added.
void AddRun(CDrawList& list, const STextLayout& layout, const SLaidLine& line, size_t begin, size_t end, float left,
            float baseline, uint32_t color, const SRectF& clip) {
  const SLayoutFont& font = layout.fonts[line.glyphs[begin].font];
  SGlyphRun run;
  run.font = font.font;
  run.pixelSize = font.pixelSize;
  run.color = color;
  run.clip = clip;
  const float top = baseline - font.ascent;
  const float bottom = baseline + font.descent;
  // A run wholly above or below the clip is dropped before its glyphs are looked at. Glyphs partly
  // inside are kept, and the run carries the clip for the exact cut.
  if (bottom <= clip.top || top >= clip.bottom) return;
  for (size_t i = begin; i < end; ++i) {
    const SLaidGlyph& glyph = line.glyphs[i];
    const float x = left + glyph.x;
    if (x + glyph.advance <= clip.left || x >= clip.right) continue;
    // A character above 0xFFFF adds two units to the text but one glyph, so the two sequences
    // cannot be matched by index.
    AppendUtf16(run.text, glyph.character);
    run.glyphs.push_back({glyph.glyphIndex, x, baseline});
  }
  if (!run.glyphs.empty() && run.font) list.AddGlyphRun(std::move(run));
}

}  // namespace

// The set lists plain pointers and does not own the texts, so each text must remove itself when
// destroyed. Sharing ownership of the set keeps it alive for that, even if the manager goes first.
CText::CText(std::shared_ptr<STextSet> set) : set_(std::move(set)) { set_->texts.push_back(this); }

CText::~CText() { std::erase(set_->texts, this); }

// Translation happens once, when the text is set, and only the result is kept. For markup the
// translator gets the source with its tags, and its answer is what gets parsed.
void CText::Assign(std::u16string_view text, bool markup) {
  std::u16string translated;
  if (set_->translator != nullptr && set_->translator->Translate(text, translated)) {
    text_ = std::move(translated);
  } else {
    text_ = std::u16string(text);
  }
  markup_ = markup;
  dirty_ = true;
}

void CText::SetText(std::u16string_view text) { Assign(text, false); }
void CText::SetMarkup(std::u16string_view markup) { Assign(markup, true); }

void CText::SetTextFormat(const STextFormat& format) {
  format_ = SanitisedFormat(format);
  dirty_ = true;
}

// Alignment is applied in Draw, from the finished line widths, so the layout is not marked stale.
void CText::SetParagraphFormat(const SParagraphFormat& format) { paragraph_ = format; }

void CText::SetMultiline(bool multiline) {
  // The comparison must come before the assignment, and |= keeps a mark left by an earlier setter.
  // UpdateLayout wraps only when both multiline_ and wordWrap_ are set.
  dirty_ |= multiline_ != multiline;
  multiline_ = multiline;
}

void CText::SetWordWrap(bool wordWrap) {
  dirty_ |= wordWrap_ != wordWrap;
  wordWrap_ = wordWrap;
}

void CText::SetRect(const SRectF& rect) {
  // Values that are not finite become 0, and a right or bottom edge before its opposite is pulled
  // up to it, so the stored width and height are not negative.
  SRectF clean{Finite(rect.left), Finite(rect.top), Finite(rect.right), Finite(rect.bottom)};
  clean.right = std::max(clean.right, clean.left);
  clean.bottom = std::max(clean.bottom, clean.top);
  // Only the width changes where lines wrap.
  dirty_ |= clean.Width() != rect_.Width();
  rect_ = clean;
}

void CText::SetFilters(std::span<const STextFilter> filters) {
  filters_.assign(filters.begin(), filters.begin() + static_cast<ptrdiff_t>(std::min(filters.size(), kMaxFilters)));
}

void CText::UpdateLayout() {
  if (!dirty_) return;
  dirty_ = false;
  // A zero-width rectangle still wraps (a character a line) rather than not at all.
  const float wrapWidth = multiline_ && wordWrap_ ? std::max(rect_.Width(), 1e-3f) : 0.0f;
  layout_ = LayOutText(Styled(text_, format_, markup_), set_->sources, wrapWidth);
}

// Works from the layout UpdateLayout last made, so changes made since then do not show until it
// runs again.
void CText::Draw(CDrawList& list) {
  if (!visible_ || layout_.lines.empty()) return;
  SRectF clip = rect_;
  if (set_->viewportSet) {
    clip = Intersect(clip, SRectF{0.0f, 0.0f, static_cast<float>(set_->viewport.width),
                                  static_cast<float>(set_->viewport.height)});
  }
  if (clip.Width() <= 0.0f || clip.Height() <= 0.0f) return;

  float top = rect_.top;
  if (paragraph_.verticalAlignment == 1) {
    // With a rectangle from 10 to 110 and a layout 40 high, the text starts at 70 here and at 40
    // when centred. Text taller than the rectangle starts above it and is cut by the clip.
    top = rect_.bottom - layout_.height;
  } else if (paragraph_.verticalAlignment == 2) {
    top = rect_.top + (rect_.Height() - layout_.height) * 0.5f;
  }

  // Glow filters draw every run in the filter's colour under the text (the blur is the
  // renderer's to add); then the text, then underlines.
  std::vector<uint32_t> passes;
  // A glow colour whose top byte is zero gets no pass. With two glows the passes are both colours
  // and then a placeholder 0, so textPass is 2 and the text lands on top.
  for (const STextFilter& filter : filters_) {
    if (filter.kind == kGlowFilter && (filter.color >> 24) != 0) passes.push_back(filter.color);
  }
  const size_t textPass = passes.size();
  passes.push_back(0);

  for (size_t pass = 0; pass < passes.size(); ++pass) {
    float lineTop = top;
    for (const SLaidLine& line : layout_.lines) {
      float left = rect_.left;
      if (paragraph_.alignment == 1) {
        left = rect_.right - line.width;
      } else if (paragraph_.alignment == 2) {
        left = rect_.left + (rect_.Width() - line.width) * 0.5f;
      }
      const float baseline = lineTop + line.ascent;
      for (size_t begin = 0; begin < line.glyphs.size();) {
        const uint16_t font = line.glyphs[begin].font;
        // A run extends while the font index stays the same. Each layout font has a single colour,
        // so one run needs only one.
        size_t end = begin + 1;
        while (end < line.glyphs.size() && line.glyphs[end].font == font) ++end;
        const SLayoutFont& face = layout_.fonts[font];
        AddRun(list, layout_, line, begin, end, left, baseline, pass == textPass ? face.color : passes[pass], clip);
        if (pass == textPass && face.underline) {
          // Thickness and offset grow with the font but stay at least 1: at pixel size 32 the line
          // is 2 thick, and a descent of 10 puts it 3 below the baseline.
          const float thickness = std::max(1.0f, face.pixelSize / 16.0f);
          const float y = baseline + std::max(1.0f, face.descent * 0.3f);
          const SLaidGlyph& last = line.glyphs[end - 1];
          SDrawQuad quad;
          quad.rect = Intersect(SRectF{left + line.glyphs[begin].x, y, left + last.x + last.advance, y + thickness},
                                clip);
          quad.color = face.color;
          if (quad.rect.Width() > 0.0f && quad.rect.Height() > 0.0f) list.AddQuad(std::move(quad));
        }
        begin = end;
      }
      lineTop += line.height;
    }
  }
}

CTextManager::CTextManager(const SFontSources& sources, ITranslator* translator)
    : set_(std::make_shared<STextSet>()) {
  set_->sources = sources;
  set_->translator = translator;
}

TRef<IText> CTextManager::CreateText() { return MakeRef<CText>(set_); }

void CTextManager::SetViewport(const SViewport& viewport) {
  set_->viewport = viewport;
  set_->viewportSet = true;
}

void CTextManager::BeginFrame() {
  // Only refreshes layouts and draws nothing; texts that are not stale return at once.
  for (CText* text : set_->texts) text->UpdateLayout();
}

bool CTextManager::GetTextExtent(std::u16string_view text, const STextFormat& format, float wrapWidth, bool markup,
                                 float& width, float& height) {
  // A width that is zero, negative or not finite means no wrapping. The text is measured as given,
  // without asking the translator, and the layout is thrown away afterwards.
  const float wrap = std::isfinite(wrapWidth) && wrapWidth > 0.0f ? wrapWidth : 0.0f;
  const STextLayout layout = LayOutText(Styled(text, SanitisedFormat(format), markup), set_->sources, wrap);
  width = layout.width;
  height = layout.height;
  return true;
}

void CTextManager::Capture() {
  CDrawList list;
  for (CText* text : set_->texts) {
    text->UpdateLayout();
    text->Draw(list);
  }
  auto frame = MakeRef<CDrawFrame>(std::move(list));
  // The list is built before the lock is taken, so a reader waits only for the pointer swap. A
  // reader holding the previous frame keeps it alive through its own reference.
  std::lock_guard lock(frameMutex_);
  frame_ = std::move(frame);
}

TRef<CDrawFrame> CTextManager::CapturedFrame() const {
  std::lock_guard lock(frameMutex_);
  return frame_;
}

TRef<ITextManager> CreateTextManager(const SFontSources& sources, ITranslator* translator) {
  return MakeRef<CTextManager>(sources, translator);
}

}  // namespace uikit
