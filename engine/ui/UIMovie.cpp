/*
 * Wraps one running kit movie: the game's variable, call and input operations go on to it, with
 * mouse positions made relative to the viewport corner that SetViewport last stored. The wrapper
 * also owns a text manager, which Advance, Capture and SetViewport keep in step with the movie, so
 * that a display view pairs captures and viewports that belong together. A static table from kit
 * movie to wrapper, entered by the constructor and left by the destructor, lets FromKitMovie
 * answer without the kit's user data.
 */
#include "engine/ui/UIMovie.h"

#include <string_view>
#include <unordered_map>

#include "engine/render/renderer/Renderer.h"
#include "engine/ui/UIMovieInput.h"
#include "engine/ui/UIText.h"

namespace qv {

namespace {

// Building a string_view straight from a null pointer is undefined, so a null name becomes the
// empty view.
std::string_view View(const char* text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}

// to - from with 32-bit wrapping, as the input offsets are taken: a rectangle spanning more than
// the range gets a size that is not positive (which the kit ignores) instead of overflowing.
int32_t Span(int32_t from, int32_t to) {
  // From 100 to 900 gives 800; from -2147483648 to 2147483647 the bits are 0xFFFFFFFF, which reads
  // back as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

uikit::ESetVarType SetType(bool sticky) {
  return sticky ? uikit::ESetVarType::Sticky : uikit::ESetVarType::Normal;
}

// Every live wrapper by its kit movie. Never freed: a wrapper the game still holds at exit may be
// destroyed after any other static.
std::unordered_map<const uikit::IMovie*, CUIMovie*>& Wrappers() {
  static auto* wrappers = new std::unordered_map<const uikit::IMovie*, CUIMovie*>();
  return *wrappers;
}

}  // namespace

CUIMovie::CUIMovie(uikit::TRef<uikit::IMovie> movie, uikit::IMovieDef& def, IRenderer* renderer)
    : movie_(std::move(movie)), renderer_(renderer), textManager_(std::make_unique<CUITextManager>(def)) {
  movie_->SetUserData(this);
  // Replaces an entry another wrapper made for the same kit movie, so the newest wrapper is the
  // one found.
  Wrappers()[movie_.Get()] = this;
}

CUIMovie::~CUIMovie() {
  // The text manager goes first, while the kit movie is still held; movie_ is released after this
  // body, when the members are destroyed.
  textManager_.reset();
  movie_->SetUserData(nullptr);
  const auto found = Wrappers().find(movie_.Get());
  // A later wrapper of the same kit movie may own the entry by now and must stay findable, so the
  // entry goes only if it still points here.
  if (found != Wrappers().end() && found->second == this) Wrappers().erase(found);
}

CUIMovie* CUIMovie::FromKitMovie(const uikit::IMovie& movie) {
  const auto found = Wrappers().find(&movie);
  return found != Wrappers().end() ? found->second : nullptr;
}

uikit::IMovie* CUIMovie::GetKitMovie() const { return movie_.Get(); }

void CUIMovie::SetUserValue(uint32_t value) { userValue_ = value; }

void CUIMovie::Advance(float seconds, uint32_t frameCatchUp) {
  // Commands run inside the movie's Advance and may change text fields, so the text manager begins
  // its frame before it and captures after it. A capture taken earlier would miss those changes.
  textManager_->BeginFrame();
  movie_->Advance(seconds, frameCatchUp, true);
  textManager_->Capture();
}

void CUIMovie::Capture() {
  movie_->Capture();
  textManager_->Capture();
}

void CUIMovie::Draw() {
  // The wrapper goes along because MakeUIMovieView needs it to reach the text layers; the kit
  // movie alone yields only its own capture.
  if (renderer_ != nullptr) renderer_->DrawUIMovie(movie_.Get(), this);
}

void CUIMovie::SetViewport(const UISize& buffer, const UIRect& viewport, const UIRect& scissor) {
  // Kept for the mouse events: with left = 100, a click at x = 130 reaches the kit as 30.
  viewportLeft_ = viewport.left;
  viewportTop_ = viewport.top;
  uikit::SViewport kit;
  kit.bufferWidth = buffer.width;
  kit.bufferHeight = buffer.height;
  kit.left = viewport.left;
  kit.top = viewport.top;
  kit.width = Span(viewport.left, viewport.right);
  kit.height = Span(viewport.top, viewport.bottom);
  kit.scissorLeft = scissor.left;
  kit.scissorTop = scissor.top;
  kit.scissorWidth = Span(scissor.left, scissor.right);
  kit.scissorHeight = Span(scissor.top, scissor.bottom);
  kit.flags = uikit::kViewportScissor;
  kit.scale = 1.0f;
  kit.aspectRatio = 1.0f;
  movie_->SetViewport(kit);
  // The text layers get the same viewport as the movie, or the text would no longer line up with
  // it.
  textManager_->SetViewport(kit);
}

bool CUIMovie::SetVariable(const char* path, const uikit::CValue& value, bool sticky) {
  return movie_->SetVariable(View(path), value, SetType(sticky));
}

bool CUIMovie::GetVariable(uikit::CValue* value, const char* path) const {
  return movie_->GetVariable(value, View(path));
}

bool CUIMovie::SetVariableArray(const char* path, uint32_t index, const uikit::CValue* values, uint32_t count,
                                bool sticky) {
  return movie_->SetVariableArray(View(path), index, values, count, SetType(sticky));
}

uint32_t CUIMovie::GetVariableArraySize(const char* path) const {
  return movie_->GetVariableArraySize(View(path));
}

bool CUIMovie::GetVariableArray(const char* path, uint32_t index, uikit::CValue* values,
                                uint32_t count) const {
  return movie_->GetVariableArray(View(path), index, values, count);
}

bool CUIMovie::Invoke(const char* method, uikit::CValue* result, const uikit::CValue* args, uint32_t count) {
  return movie_->Invoke(View(method), result, args, count);
}

bool CUIMovie::InvokeFormat(const char* method, uikit::CValue* result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is held in a local because va_end must run in this function, after the arguments
  // are used and before it returns.
  const bool done = InvokeArgs(method, result, format, args);
  va_end(args);
  return done;
}

bool CUIMovie::InvokeArgs(const char* method, uikit::CValue* result, const char* format, va_list args) {
  return movie_->InvokeFormat(View(method), result, format != nullptr ? format : "", args);
}

void CUIMovie::SetBackgroundColor(uint32_t color) { movie_->SetBackgroundColor(color); }
void CUIMovie::SetBackgroundAlpha(float alpha) { movie_->SetBackgroundAlpha(alpha); }
uint32_t CUIMovie::GetCurrentFrame() const { return movie_->GetCurrentFrame(); }
// The reserved operations hold their slots: removing one would shift the position of each virtual
// operation after it.
void CUIMovie::Reserved18() {}
bool CUIMovie::Reserved19() { return true; }
void CUIMovie::Reserved20() {}
bool CUIMovie::Reserved21() { return false; }
void CUIMovie::GotoFrame(uint32_t frame) { movie_->GotoFrame(frame); }
void CUIMovie::SetPaused(bool paused) { movie_->SetPaused(paused); }
void CUIMovie::Reserved24() {}
double CUIMovie::Reserved25() { return 0.0; }
bool CUIMovie::IsAvailable(const char* path) const { return movie_->IsAvailable(View(path)); }

void CUIMovie::Send(const uikit::SEvent& event) { movie_->HandleEvent(event); }

void CUIMovie::MouseDown(uint32_t button, int32_t x, int32_t y) {
  uikit::SEvent event = MakeUIMouseEvent(uikit::EEventType::MouseDown, x, y, viewportLeft_, viewportTop_);
  event.button = KitMouseButton(button);
  Send(event);
}

void CUIMovie::MouseUp(uint32_t button, int32_t x, int32_t y) {
  uikit::SEvent event = MakeUIMouseEvent(uikit::EEventType::MouseUp, x, y, viewportLeft_, viewportTop_);
  event.button = KitMouseButton(button);
  Send(event);
}

void CUIMovie::MouseMove(int32_t x, int32_t y) {
  Send(MakeUIMouseEvent(uikit::EEventType::MouseMove, x, y, viewportLeft_, viewportTop_));
}

void CUIMovie::MouseWheel(int32_t x, int32_t y, int32_t delta) {
  uikit::SEvent event = MakeUIMouseEvent(uikit::EEventType::MouseWheel, x, y, viewportLeft_, viewportTop_);
  event.wheelDelta = static_cast<float>(delta);
  Send(event);
}

void CUIMovie::KeyDown(uint32_t keyCode, uint8_t character, char16_t wideCharacter, uint8_t modifiers) {
  Send(MakeUIKeyEvent(uikit::EEventType::KeyDown, keyCode, character, wideCharacter, modifiers));
}

void CUIMovie::KeyUp(uint32_t keyCode, uint8_t character, char16_t wideCharacter, uint8_t modifiers) {
  Send(MakeUIKeyEvent(uikit::EEventType::KeyUp, keyCode, character, wideCharacter, modifiers));
}

void CUIMovie::SetFocus() {
  uikit::SEvent event;
  event.type = uikit::EEventType::SetFocus;
  Send(event);
}

void CUIMovie::KillFocus() {
  uikit::SEvent event;
  event.type = uikit::EEventType::KillFocus;
  Send(event);
}

void CUIMovie::Resize() {
  uikit::SEvent event;
  event.type = uikit::EEventType::Resize;
  Send(event);
}

CUITextManager* CUIMovie::GetTextManager() { return textManager_.get(); }

void CUIMovie::CreateTextOnLayer(CUIText** out, const char16_t* text, const UITextStyle& style,
                                 bool firstLayer) {
  // With nowhere to put the caller's reference no field is made, since nobody could release it.
  if (out == nullptr) return;
  CUIText* field = textManager_->CreateField(firstLayer, style);
  // The style's font size, anchor and markup setting are taken in with the text, so a field made
  // without text gets them at its first SetText or SetTextW.
  if (field != nullptr && text != nullptr && *text != u'\0') field->SetTextW(text, style);
  *out = field;
}

void CUIMovie::CreateText(CUIText** out, const char16_t* text, const UITextStyle& style) {
  CreateTextOnLayer(out, text, style, false);
}

}  // namespace qv
