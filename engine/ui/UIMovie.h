// CUIMovie: one running instance of a movie (made by UIMovieDef::CreateInstance). It advances and
// draws the kit movie, gives it the game's input as kit events, forwards variable and call
// operations, and owns the text manager whose fields are laid over the movie. The kit movie's
// user data points back here; a movie's external calls find their CUIMovie through FromKitMovie,
// since the game may set that user data itself through GetKitMovie.
// The operations keep their slot order (the destructor is slot 0).
//
// Forwarded operations and the kit movie's operations they map onto (same arguments):
//   5 SetVariable, 8 GetVariable, 9 SetVariableArray, 10 GetVariableArraySize,
//   11 GetVariableArray, 12 Invoke (argument list), 13 InvokeFormat (format, variable arguments),
//   14 InvokeArgs (format, prepared va_list), 15 SetBackgroundColor, 16 SetBackgroundAlpha,
//   17 GetCurrentFrame, 22 GotoFrame, 23 SetPaused, 26 IsAvailable.
// Everything else of the kit movie is reached through GetKitMovie.
//
// Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>

#include "engine/ui/UIMovieView.h"
#include "engine/ui/UITextManager.h"
#include "kits/ui/UIKit.h"

namespace qv {

class CUIText;
class IRenderer;
struct UITextStyle;

struct UISize {
  int32_t width = 0;
  int32_t height = 0;
};

struct UIRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class CUIMovie {
 public:
  // renderer: what Draw hands the movie to (null: Draw does nothing).
  CUIMovie(uikit::TRef<uikit::IMovie> movie, uikit::IMovieDef& def, IRenderer* renderer);
  CUIMovie(const CUIMovie&) = delete;
  CUIMovie& operator=(const CUIMovie&) = delete;

  // Releases the text manager (its fields are detached) and the kit movie.
  virtual ~CUIMovie();                         // 0
  virtual uikit::IMovie* GetKitMovie() const;  // 1
  virtual void SetUserValue(uint32_t value);   // 2
  // A new frame of the text manager, then the kit movie advances and captures.
  virtual void Advance(float seconds, uint32_t frameCatchUp);                                     // 3
  virtual void Capture();                                                                         // 4
  virtual bool SetVariable(const char* path, const uikit::CValue& value, bool sticky);            // 5
  virtual void Draw();                                                                            // 6
  virtual void SetViewport(const UISize& buffer, const UIRect& viewport, const UIRect& scissor);  // 7
  virtual bool GetVariable(uikit::CValue* value, const char* path) const;                         // 8
  virtual bool SetVariableArray(const char* path, uint32_t index, const uikit::CValue* values, uint32_t count,
                                bool sticky);                     // 9
  virtual uint32_t GetVariableArraySize(const char* path) const;  // 10
  virtual bool GetVariableArray(const char* path, uint32_t index, uikit::CValue* values,
                                uint32_t count) const;  // 11
  virtual bool Invoke(const char* method, uikit::CValue* result, const uikit::CValue* args,
                      uint32_t count);                                                                   // 12
  virtual bool InvokeFormat(const char* method, uikit::CValue* result, const char* format, ...);         // 13
  virtual bool InvokeArgs(const char* method, uikit::CValue* result, const char* format, va_list args);  // 14
  virtual void SetBackgroundColor(uint32_t color);                                                       // 15
  virtual void SetBackgroundAlpha(float alpha);                                                          // 16
  virtual uint32_t GetCurrentFrame() const;                                                              // 17
  virtual void Reserved18();                                                                             // 18
  virtual bool Reserved19();                                      // 19 true
  virtual void Reserved20();                                      // 20
  virtual bool Reserved21();                                      // 21 false
  virtual void GotoFrame(uint32_t frame);                         // 22
  virtual void SetPaused(bool paused);                            // 23
  virtual void Reserved24();                                      // 24
  virtual double Reserved25();                                    // 25 0.0
  virtual bool IsAvailable(const char* path) const;               // 26
  virtual void MouseDown(uint32_t button, int32_t x, int32_t y);  // 27
  virtual void MouseUp(uint32_t button, int32_t x, int32_t y);    // 28
  virtual void MouseMove(int32_t x, int32_t y);                   // 29
  virtual void MouseWheel(int32_t x, int32_t y, int32_t delta);   // 30
  virtual void KeyDown(uint32_t keyCode, uint8_t character, char16_t wideCharacter, uint8_t modifiers);  // 31
  virtual void KeyUp(uint32_t keyCode, uint8_t character, char16_t wideCharacter, uint8_t modifiers);    // 32
  virtual void SetFocus();                                                                               // 33
  virtual void KillFocus();                                                                              // 34
  virtual void Resize();                                                                                 // 35
  virtual CUITextManager* GetTextManager();                                                              // 36
  // A new field (one reference for the caller, or null) on the first layer or the second; the
  // text, when not empty, is set with the style.
  virtual void CreateTextOnLayer(CUIText** out, const char16_t* text, const UITextStyle& style,
                                 bool firstLayer);                                         // 37
  virtual void CreateText(CUIText** out, const char16_t* text, const UITextStyle& style);  // 38

  uint32_t GetUserValue() const { return userValue_; }
  // What the renderer draws now: the movie's and the text layers' last captures with their
  // viewports (UIMovieView.h).
  UIMovieView GetDisplayView() const;

  // The live wrapper of a kit movie, or null when it has none (never made or already destroyed).
  static CUIMovie* FromKitMovie(const uikit::IMovie& movie);

 private:
  void Send(const uikit::SEvent& event);

  uikit::TRef<uikit::IMovie> movie_;
  IRenderer* renderer_;
  uint32_t userValue_ = 0;
  std::unique_ptr<CUITextManager> textManager_;
  int32_t viewportLeft_ = 0;
  int32_t viewportTop_ = 0;
};

}  // namespace qv
