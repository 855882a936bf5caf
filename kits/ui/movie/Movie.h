#pragma once
// A playing movie: its frame, the visibility and texts of its scene objects, its variables, its
// viewport (the stage stretched over it) and its last captured drawing. Main thread, except
// CapturedFrame.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kits/ui/movie/MovieDef.h"

namespace uikit::movie {

class CMovie final : public IMovie {
 public:
  CMovie(TRef<CMovieDef> def, const SHeapDesc& heap);
  ~CMovie() override;

  SMovieInfo Info() const override { return def_->Info(); }
  void SetUserData(void* userData) override { userData_ = userData; }
  void* GetUserData() const override { return userData_; }

  float Advance(float seconds, uint32_t frameCatchUp, bool capture) override;
  void Capture() override;
  TRef<CDrawFrame> CapturedFrame() const override;

  bool HandleEvent(const SEvent& event) override;
  void SetViewport(const SViewport& viewport) override;
  SViewport GetViewport() const override { return viewport_; }

  bool SetVariable(std::string_view path, const CValue& value, ESetVarType type) override;
  bool GetVariable(CValue* value, std::string_view path) const override;
  bool SetVariableArray(std::string_view path, uint32_t index, const CValue* values, uint32_t count,
                        ESetVarType type) override;
  bool SetVariableArraySize(std::string_view path, uint32_t count, ESetVarType type) override;
  uint32_t GetVariableArraySize(std::string_view path) const override;
  bool GetVariableArray(std::string_view path, uint32_t index, CValue* values, uint32_t count) const override;
  bool IsAvailable(std::string_view path) const override;

  bool Invoke(std::string_view method, CValue* result, const CValue* args, uint32_t count) override;
  bool InvokeFormat(std::string_view method, CValue* result, const char* format, va_list args) override;

  void SetBackgroundColor(uint32_t color) override { background_ = color; }
  void SetBackgroundAlpha(float alpha) override;
  uint32_t GetCurrentFrame() const override { return frame_; }
  void GotoFrame(uint32_t frame) override;
  void SetPaused(bool paused) override { paused_ = paused; }

  // Longest array a variable may hold (a bad index must not allocate without bound).
  static constexpr uint32_t kMaxArraySize = 1u << 16;

 private:
  struct SField {
    std::u16string text;
    bool visible = true;
    TRef<IText> object;  // null without a text manager
  };
  // A value as a variable keeps it, except an object of a movie: that keeps the path and the
  // movie's serial, so no movie keeps another (or itself) alive - two movies holding each other's
  // objects would otherwise never be freed. Read back after its movie is gone, it is undefined.
  struct SKeptValue {
    CValue value;
    uint64_t objectMovie = 0;  // serial of the object's movie; 0: not an object
  };
  struct SVariable {
    SKeptValue value;
    std::vector<SKeptValue> array;
  };
  SKeptValue Keep(const CValue& value) const;
  CValue Give(const SKeptValue& kept) const;

  // Which field or button a name is; -1 when none.
  int FieldIndex(std::string_view name) const;
  int ButtonIndex(std::string_view name) const;
  int ButtonAt(float x, float y) const;
  bool Click(int button);
  bool SetVisible(std::string_view name, bool visible);
  void SetFieldText(size_t field, std::u16string text);
  void PlaceTexts();
  SRectF ToViewport(const SRect& stage) const;
  float ScaleX() const;
  float ScaleY() const;

  TRef<CMovieDef> def_;
  SHeapDesc heap_;
  void* userData_ = nullptr;
  uint64_t serial_ = 0;  // this movie's key among the live movies
  SViewport viewport_;
  uint32_t frame_ = 0;
  float time_ = 0.0f;  // into the current frame, seconds
  bool paused_ = false;
  uint32_t background_ = 0;  // 0xAARRGGBB; alpha 0 draws no background
  std::vector<bool> rectVisible_;
  std::vector<bool> imageVisible_;
  std::vector<bool> buttonVisible_;
  std::vector<SField> fields_;
  std::map<std::string, SVariable, std::less<>> variables_;
  TRef<ITextManager> texts_;
  int pressed_ = -1;  // the button the mouse went down on

  mutable std::mutex capturedMutex_;
  TRef<CDrawFrame> captured_;
};

}  // namespace uikit::movie
