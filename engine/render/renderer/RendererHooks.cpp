/*
 * Gathers what the user-interface hooks are given into one process-wide HookState and hands it
 * back through plain getters. A stored callback is lent the texture manager while textures are
 * available, and each texture created through it adds to the records the readers see. Draws take a
 * separate path, through captured frames kept in a short history. Nothing here locks, so writers
 * and readers must not overlap.
 */
#include "engine/render/renderer/RendererHooks.h"

#include "engine/ui/UIMovie.h"

namespace qv {

namespace {

class CUITexture final : public uikit::ITexture {
 public:
  CUITexture(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }

 private:
  uint32_t width_;
  uint32_t height_;
};

class CUITextureManager final : public uikit::ITextureManager {
 public:
  uikit::TRef<uikit::ITexture> CreateTexture(void* engineTexture, const void* /*data*/, uint32_t width,
                                             uint32_t height, uikit::IImage& /*image*/) override {
    records.push_back(UITextureRecord{engineTexture, width, height});
    return uikit::MakeRef<CUITexture>(width, height);
  }
  std::vector<UITextureRecord> records;
};

struct HookState {
  CUITextureManager textures;
  bool texturesAvailable = true;
  UIRenderCallback callback = nullptr;
  void* userValue = nullptr;
  std::vector<UIDrawRecord> draws;
  uint64_t movieUpdates = 0;
};

HookState& State() {
  // Allocated once and not deleted, so the state stays usable during static destruction at exit.
  static HookState& state = *new HookState;
  return state;
}

void TellHook() {
  HookState& s = State();
  if (s.callback != nullptr) s.callback(s.texturesAvailable ? &s.textures : nullptr, s.userValue);
}

}  // namespace

void DrawUIMovieOnRenderThread(uikit::IMovie* movie, CUIMovie* wrapper) {
  if (movie == nullptr) return;
  HookState& s = State();
  constexpr size_t kKeptDraws = 64;
  // The oldest draw goes before the new one is added: with 64 held, the next erases the first and
  // the count stays 64.
  if (s.draws.size() >= kKeptDraws) s.draws.erase(s.draws.begin());
  UIDrawRecord record;
  record.wrapper = wrapper;
  record.movie = movie->CapturedFrame();
  CUITextManager* text = wrapper != nullptr ? wrapper->GetTextManager() : nullptr;
  if (text != nullptr) {
    if (uikit::ITextManager* layer = text->GetKitLayer(true)) record.firstTextLayer = layer->CapturedFrame();
    if (uikit::ITextManager* layer = text->GetKitLayer(false)) record.secondTextLayer = layer->CapturedFrame();
  }
  s.draws.push_back(std::move(record));
}

void SetUIRenderCallbackOnRenderThread(UIRenderCallback callback, void* userValue) {
  HookState& s = State();
  s.callback = callback;
  s.userValue = userValue;
  // With textures away the new hook is only stored; SetUITexturesAvailable(true) tells it later.
  if (callback != nullptr && s.texturesAvailable) TellHook();
}

void UpdateOpenMoviesOnRenderThread() { ++State().movieUpdates; }

void SetUITexturesAvailable(bool available) {
  HookState& s = State();
  // Repeating the current value makes no call, so the hook hears changes only. The flag starts
  // true.
  if (s.texturesAvailable == available) return;
  s.texturesAvailable = available;
  TellHook();
}

const std::vector<UITextureRecord>& GetUITextureRecords() { return State().textures.records; }
const std::vector<UIDrawRecord>& GetUIDrawRecords() { return State().draws; }
void ClearUIDrawRecords() { State().draws.clear(); }
void ClearUIRecords() {
  State().draws.clear();
  State().textures.records.clear();
}
uint64_t GetMovieUpdateCount() { return State().movieUpdates; }

}  // namespace qv
