// A frame of user-interface text: 200 text objects of 40 characters laid out and captured into a
// draw list, against the 16.7 ms a frame has at 60 Hz. "budget_share" is the part of that frame
// the text takes.
//   BM_FrameAllTextChanged: every object gets new text each frame (a score counting up).
//   BM_FrameTextUnchanged:  the same objects captured again with nothing changed.
//   BM_ExtentQueries:       200 extent queries (what the engine asks to size its fields).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "kits/ui/text/TextEngine.h"

namespace {

constexpr int kObjects = 200;
constexpr size_t kCharacters = 40;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

std::u16string Line(int object, int frame) {
  std::u16string text = u"Player " + std::u16string(1, static_cast<char16_t>(u'A' + object % 26)) + u" score ";
  const std::string number = std::to_string(object * 1000 + frame);
  text.append(number.begin(), number.end());
  while (text.size() < kCharacters) text += u" wave";
  text.resize(kCharacters);
  return text;
}

struct SScene {
  uikit::TRef<uikit::ITextManager> manager = uikit::CreateTextManager(uikit::SFontSources{}, nullptr);
  std::vector<uikit::TRef<uikit::IText>> texts;

  SScene() {
    uikit::SViewport viewport;
    viewport.width = 1920;
    viewport.height = 1080;
    manager->SetViewport(viewport);
    uikit::STextFormat format;
    format.fontName = "DejaVu Sans";
    format.fontSize = 18.0f;
    for (int i = 0; i < kObjects; ++i) {
      auto text = manager->CreateText();
      text->SetTextFormat(format);
      const float x = static_cast<float>((i % 4) * 480);
      const float y = static_cast<float>((i / 4) * 21);
      text->SetRect({x, y, x + 470.0f, y + 21.0f});
      text->SetText(Line(i, 0));
      texts.push_back(std::move(text));
    }
  }
};

// Wall time of the timed loop per iteration, as a share of the frame budget.
class CBudget {
 public:
  explicit CBudget(benchmark::State& state) : state_(state), start_(std::chrono::steady_clock::now()) {}
  ~CBudget() {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    if (state_.iterations() > 0) state_.counters["budget_share"] = ms / static_cast<double>(state_.iterations()) / kFrameBudgetMs;
  }

 private:
  benchmark::State& state_;
  std::chrono::steady_clock::time_point start_;
};

void BM_FrameAllTextChanged(benchmark::State& state) {
  SScene scene;
  int frame = 0;
  CBudget budget(state);
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kObjects; ++i) scene.texts[i]->SetText(Line(i, frame));
    scene.manager->BeginFrame();
    scene.manager->Capture();
    benchmark::DoNotOptimize(scene.manager->CapturedFrame());
  }
}

void BM_FrameTextUnchanged(benchmark::State& state) {
  SScene scene;
  CBudget budget(state);
  for (auto _ : state) {
    scene.manager->BeginFrame();
    scene.manager->Capture();
    benchmark::DoNotOptimize(scene.manager->CapturedFrame());
  }
}

void BM_ExtentQueries(benchmark::State& state) {
  SScene scene;
  uikit::STextFormat format;
  format.fontName = "DejaVu Sans";
  format.fontSize = 18.0f;
  int frame = 0;
  CBudget budget(state);
  for (auto _ : state) {
    ++frame;
    float width = 0.0f;
    float height = 0.0f;
    for (int i = 0; i < kObjects; ++i) scene.manager->GetTextExtent(Line(i, frame), format, 0.0f, false, width, height);
    benchmark::DoNotOptimize(width + height);
  }
}

BENCHMARK(BM_FrameAllTextChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTextUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtentQueries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
