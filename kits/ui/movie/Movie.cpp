/*
 * Plays one instance of a movie definition: it keeps the frame clock, variables, field texts and
 * visibility, turns mouse events into named callbacks, and snapshots what shows into a draw list.
 * The description stays in the definition, and the instance's own vectors run parallel to its
 * lists by index. Advance moves the clock, lets the text manager lay out, then may call Capture,
 * which publishes a frame under a mutex for other threads. SetVariable and Invoke share the
 * helpers that change texts and visibility.
 */
#include "kits/ui/movie/Movie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "kits/ui/movie/Utf.h"

namespace uikit::movie {
namespace {

// Live movies by serial: how a kept object value finds its movie without holding it. Never freed:
// a movie held by a static may be destroyed after every other static.
struct LiveMovies {
  std::mutex lock;
  std::unordered_map<uint64_t, CMovie*> bySerial;
  // Starts at 1 because Give reads a serial of 0 as "not an object of one of these movies".
  uint64_t nextSerial = 1;
};
LiveMovies& GetLiveMovies() {
  static auto* live = new LiveMovies();
  return *live;
}

constexpr std::string_view kTextSuffix = ".text";
constexpr std::string_view kVisibleSuffix = ".visible";

CValue FromMovieValue(const SMovieValue& v) {
  switch (v.kind) {
    case EMovieValueKind::Number: return CValue(v.number);
    case EMovieValueKind::String: return CValue(std::string_view(v.text));
    case EMovieValueKind::Bool: return CValue(v.flag);
  }
  // A kind outside the three above becomes an Undefined value.
  return {};
}

// "name.suffix" -> name; empty when path does not end in suffix.
std::string_view Owner(std::string_view path, std::string_view suffix) {
  // The "<=" also refuses a path that is nothing but the suffix: "menu.title.text" gives
  // "menu.title", ".text" gives an empty name.
  if (path.size() <= suffix.size() || path.substr(path.size() - suffix.size()) != suffix) return {};
  return path.substr(0, path.size() - suffix.size());
}

// A value as text: strings as they are, numbers as the shortest form that reads back.
bool ToText(const CValue& value, std::u16string& out) {
  switch (value.Type()) {
    case EValueType::String: out = Utf8ToUtf16(value.GetString()); return true;
    case EValueType::WideString: out = value.GetWideString(); return true;
    case EValueType::Number: {
      char buffer[32];
      // 15 significant digits, so 3.0 becomes "3" and 0.5 stays "0.5". The longest result is 22
      // characters (sign, 15 digits, point, exponent such as e-308), which fits the buffer.
      std::snprintf(buffer, sizeof buffer, "%.15g", value.GetNumber());
      out = Utf8ToUtf16(buffer);
      return true;
    }
    case EValueType::Bool: out = value.GetBool() ? u"true" : u"false"; return true;
    // Undefined, Null and Object have no text form; the callers then fail and leave the field as
    // it was.
    default: return false;
  }
}

// Strings are refused, not parsed, so the text "false" cannot be taken for true.
bool ToBool(const CValue& value, bool& out) {
  if (value.Type() == EValueType::Bool) out = value.GetBool();
  else if (value.Type() == EValueType::Number) out = value.GetNumber() != 0.0;
  else return false;
  return true;
}

// An Object gives its path, so a script can pass either a name or an object value where a name is
// wanted.
bool ToName(const CValue& value, std::string& out) {
  if (value.Type() == EValueType::String || value.Type() == EValueType::Object) out = value.GetString();
  else if (value.Type() == EValueType::WideString) out = Utf16ToUtf8(value.GetWideString());
  else return false;
  return true;
}

// Left and top edges belong to the rectangle, right and bottom do not. Of two buttons spanning 0
// to 100 and 100 to 200, x = 100 hits just the second.
bool Inside(const SRect& r, float x, float y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

CMovie::CMovie(TRef<CMovieDef> def, const SHeapDesc& heap) : def_(std::move(def)), heap_(heap) {
  {
    LiveMovies& live = GetLiveMovies();
    std::lock_guard lock(live.lock);
    serial_ = live.nextSerial++;
    live.bySerial.emplace(serial_, this);
  }
  const SMovieDesc& desc = def_->Desc();
  // Starting at the stage size makes both scales 1 until SetViewport is called.
  viewport_.bufferWidth = viewport_.width = static_cast<int>(desc.header.stageWidth);
  viewport_.bufferHeight = viewport_.height = static_cast<int>(desc.header.stageHeight);
  rectVisible_.assign(desc.rectangles.size(), true);
  imageVisible_.assign(desc.images.size(), true);
  buttonVisible_.assign(desc.buttons.size(), true);
  // Values from the file are numbers, strings or bools, so Keep stores them unchanged here.
  for (const SVariableDesc& v : desc.variables) variables_[v.name].value = Keep(FromMovieValue(v.value));

  const SMovieHooks& hooks = def_->Hooks();
  // The movie translates its texts itself, once, so the text manager gets none.
  if (hooks.textManagers) texts_ = hooks.textManagers(hooks.fonts, nullptr);
  if (texts_) texts_->SetViewport(viewport_);
  fields_.resize(desc.textFields.size());
  for (size_t i = 0; i < desc.textFields.size(); ++i) {
    const STextFieldDesc& f = desc.textFields[i];
    SField& field = fields_[i];
    field.text = Utf8ToUtf16(f.text);
    std::u16string translated;
    if (hooks.translator != nullptr && hooks.translator->Translate(field.text, translated)) field.text = translated;
    field.visible = (f.flags & kTextHidden) == 0;
    if (texts_) {
      field.object = texts_->CreateText();
      if (field.object) {
        SParagraphFormat paragraph;
        paragraph.alignment = f.alignment;
        field.object->SetParagraphFormat(paragraph);
        field.object->SetMultiline((f.flags & kTextMultiline) != 0);
        field.object->SetWordWrap((f.flags & kTextWordWrap) != 0);
        field.object->SetVisible(field.visible);
      }
    }
    // Comes after the object is created and stored in the field, since SetFieldText passes the
    // text on to it. With no object the field still keeps its text.
    SetFieldText(i, field.text);
  }
  // Gives each text object its format and rectangle, which the loop above leaves unset.
  PlaceTexts();
}

// Viewport pixels per stage unit: a 1280 wide stage in a 1920 wide viewport gives 1.5. The stage
// size must not be zero.
float CMovie::ScaleX() const { return static_cast<float>(viewport_.width) / def_->Desc().header.stageWidth; }
float CMovie::ScaleY() const { return static_cast<float>(viewport_.height) / def_->Desc().header.stageHeight; }

SRectF CMovie::ToViewport(const SRect& stage) const {
  const float sx = ScaleX();
  const float sy = ScaleY();
  return SRectF{stage.left * sx, stage.top * sy, stage.right * sx, stage.bottom * sy};
}

// Has to run again whenever the viewport changes, because font sizes and rectangles are handed
// over already scaled.
void CMovie::PlaceTexts() {
  const SMovieDesc& desc = def_->Desc();
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!fields_[i].object) continue;
    const STextFieldDesc& f = desc.textFields[i];
    STextFormat format;
    format.fontName = f.fontName;
    format.color = f.color;
    // Letters follow the height scale alone, even when the viewport stretches the stage unevenly.
    // A size of 20 on a 720 high stage becomes 30 in a 1080 high viewport.
    format.fontSize = f.fontSize * ScaleY();
    fields_[i].object->SetTextFormat(format);
    fields_[i].object->SetRect(ToViewport(f.rect));
  }
}

// The text is stored first, so GetVariable can read it back even when there is no object to draw
// it. Texts set later go through here without the translator, which the constructor asks once per
// field.
void CMovie::SetFieldText(size_t field, std::u16string text) {
  SField& f = fields_[field];
  f.text = std::move(text);
  if (!f.object) return;
  if ((def_->Desc().textFields[field].flags & kTextMarkup) != 0) f.object->SetMarkup(f.text);
  else f.object->SetText(f.text);
}

// At 4 frames a second a frame takes 0.25 s. From time 0, a step of 0.6 s plays 2 frames, keeps
// 0.1 s and returns 0.15. With frameCatchUp 2, a step of 1.0 s is due 4 frames but plays 3, drops
// the rest and returns 0.25. A paused movie skips the clock, yet still refreshes its texts and can
// be captured.
float CMovie::Advance(float seconds, uint32_t frameCatchUp, bool capture) {
  const SMovieHeader& header = def_->Desc().header;
  const float frameTime = 1.0f / header.frameRate;
  if (!paused_ && std::isfinite(seconds) && seconds > 0.0f) {
    time_ += seconds;
    // Compared before converting: a huge step is more frames than any counter holds.
    const float due = std::floor(time_ / frameTime);
    const uint64_t limit = uint64_t{frameCatchUp} + 1;
    // Written as a negated "<=" so that a value that does not compare, as well as infinity, lands
    // on the dropped side and is not converted to an integer.
    const bool dropped = !(static_cast<double>(due) <= static_cast<double>(limit));
    const uint64_t played = dropped ? limit : static_cast<uint64_t>(due);
    // Frames past the catch-up limit are dropped with their time, not owed.
    time_ = dropped ? 0.0f : time_ - static_cast<float>(played) * frameTime;
    // The subtraction can leave a rounding error just outside one frame; the clamp keeps the
    // leftover within it.
    time_ = std::clamp(time_, 0.0f, frameTime);
    // Playback loops: 2 frames on from frame 9 of 10 is frame 1. The sum is taken in 64 bits, so
    // it cannot overflow before the remainder.
    frame_ = static_cast<uint32_t>((frame_ + played) % header.frameCount);
  }
  // Must come before Capture, so that the snapshot shows texts changed since the last frame in
  // their new layout.
  if (texts_) texts_->BeginFrame();
  if (capture) Capture();
  return std::max(0.0f, frameTime - time_);
}

// Items are added in a fixed order: background, rectangles, images, then texts. Buttons add
// nothing of their own; they are areas to click.
void CMovie::Capture() {
  const SMovieDesc& desc = def_->Desc();
  CDrawList list;
  // A background with zero alpha would show nothing, so no quad is spent on it.
  if ((background_ >> 24) != 0) {
    SDrawQuad quad;
    quad.rect = SRectF{0.0f, 0.0f, static_cast<float>(viewport_.width), static_cast<float>(viewport_.height)};
    quad.color = background_;
    list.AddQuad(std::move(quad));
  }
  for (size_t i = 0; i < desc.rectangles.size(); ++i) {
    const SRectangleDesc& r = desc.rectangles[i];
    // Both ends of the frame range count: first 2 and last 4 shows on frames 2, 3 and 4.
    if (!rectVisible_[i] || frame_ < r.firstFrame || frame_ > r.lastFrame) continue;
    SDrawQuad quad;
    quad.rect = ToViewport(r.rect);
    quad.color = r.color;
    list.AddQuad(std::move(quad));
  }
  for (size_t i = 0; i < desc.images.size(); ++i) {
    const TRef<IImage>& image = def_->Images()[i];
    // A missing image, or one without a texture yet, draws nothing.
    if (!imageVisible_[i] || !image || image->GetTexture() == nullptr) continue;
    SDrawQuad quad;
    quad.rect = ToViewport(desc.images[i].rect);
    quad.texture = TRef<ITexture>(image->GetTexture());
    list.AddQuad(std::move(quad));
  }
  if (texts_) {
    texts_->Capture();
    if (const TRef<CDrawFrame> text = texts_->CapturedFrame()) {
      // The text manager's items are copied, not moved, because its captured frame is immutable
      // and may be shared.
      for (const SDrawItem& item : text->List().Items()) {
        if (item.kind == SDrawItem::EKind::Quad) list.AddQuad(item.quad);
        else list.AddGlyphRun(item.run);
      }
    }
  }
  TRef<CDrawFrame> frame = MakeRef<CDrawFrame>(std::move(list));
  // The frame is complete before the lock is taken, so a reader waits no longer than the pointer
  // swap. A thread still holding the previous frame keeps it alive through its own reference.
  std::lock_guard lock(capturedMutex_);
  captured_ = std::move(frame);
}

TRef<CDrawFrame> CMovie::CapturedFrame() const {
  std::lock_guard lock(capturedMutex_);
  return captured_;
}

// Brings the mouse position back to stage units, where the button rectangles are: x = 150 at a
// scale of 1.5 tests stage x = 100. Hidden buttons are passed over, so one beneath can take the
// click. Returns -1 for no button.
int CMovie::ButtonAt(float x, float y) const {
  const float sx = ScaleX();
  const float sy = ScaleY();
  if (sx <= 0.0f || sy <= 0.0f) return -1;
  const float stageX = x / sx;
  const float stageY = y / sy;
  const auto& buttons = def_->Desc().buttons;
  // The last one drawn is on top.
  for (size_t i = buttons.size(); i-- > 0;)
    if (buttonVisible_[i] && Inside(buttons[i].rect, stageX, stageY)) return static_cast<int>(i);
  return -1;
}

bool CMovie::Click(int button) {
  if (button < 0) return false;
  const SButtonDesc& b = def_->Desc().buttons[static_cast<size_t>(button)];
  IExternalInterface* external = def_->Hooks().external;
  // Without an interface nobody is called, but the button still took the click.
  if (external == nullptr) return true;
  std::vector<CValue> args;
  args.reserve(b.args.size());
  for (const SMovieValue& a : b.args) args.push_back(FromMovieValue(a));
  // Keeps this movie alive should the callback drop the game's last reference.
  TRef<IMovie> self(this);
  // The callback may run any game code, and once self goes out of scope the movie may be gone.
  // Callers must not touch members after Click returns.
  external->Callback(*this, b.call, args.data(), static_cast<uint32_t>(args.size()));
  return true;
}

bool CMovie::HandleEvent(const SEvent& event) {
  switch (event.type) {
    case EEventType::MouseDown:
      if (event.button != 0) return false;
      // A press off every button stores -1, which also forgets an earlier press that saw no
      // release.
      pressed_ = ButtonAt(event.x, event.y);
      return pressed_ >= 0;
    case EEventType::MouseUp: {
      if (event.button != 0) return false;
      // The press is cleared before Click runs, so a callback that sends events back into this
      // movie finds no press pending.
      const int pressed = std::exchange(pressed_, -1);
      if (pressed < 0) return false;
      // Released off the button it went down on: no click, but the movie had the press.
      if (ButtonAt(event.x, event.y) != pressed) return true;
      return Click(pressed);
    }
    // The release may go elsewhere once focus is lost; forgetting the press keeps a later release
    // from counting as a click.
    case EEventType::KillFocus: pressed_ = -1; return false;
    default: return false;
  }
}

void CMovie::SetViewport(const SViewport& viewport) {
  // A zero-sized viewport would make every scale zero and every later mouse position infinite.
  if (viewport.width <= 0 || viewport.height <= 0) return;
  viewport_ = viewport;
  if (texts_) texts_->SetViewport(viewport_);
  PlaceTexts();
}

void CMovie::SetBackgroundAlpha(float alpha) {
  // 0.5 gives 127.5, rounded to 128 (0x80). NaN and infinities become fully transparent, since
  // clamp would let NaN through to the conversion.
  const float a = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
  background_ = (background_ & 0x00FFFFFFu) | (static_cast<uint32_t>(std::lround(a * 255.0f)) << 24);
}

void CMovie::GotoFrame(uint32_t frame) {
  // Past the end stops on the last frame instead of wrapping as Advance does: frame 25 of 10
  // becomes 9. The count must be at least 1, or the subtraction wraps.
  frame_ = std::min(frame, def_->Desc().header.frameCount - 1);
  time_ = 0.0f;
}

CMovie::~CMovie() {
  LiveMovies& live = GetLiveMovies();
  std::lock_guard lock(live.lock);
  // From here on, Give answers Undefined for values that name an object of this movie.
  live.bySerial.erase(serial_);
}

// An Object value holds a reference on its movie, so a movie storing one of its own objects would
// keep itself alive forever. Such a value is therefore stored as its path plus the movie's serial,
// and Give rebuilds it.
CMovie::SKeptValue CMovie::Keep(const CValue& value) const {
  if (value.Type() != EValueType::Object) return SKeptValue{value, 0};
  const auto* movie = dynamic_cast<const CMovie*>(value.GetMovie());
  if (movie == nullptr) return SKeptValue{value, 0};  // not a movie of this kit: held as it is
  return SKeptValue{CValue(std::string_view(value.GetString())), movie->serial_};
}

CValue CMovie::Give(const SKeptValue& kept) const {
  if (kept.objectMovie == 0) return kept.value;
  CMovie* movie = nullptr;
  {
    LiveMovies& live = GetLiveMovies();
    std::lock_guard lock(live.lock);
    const auto it = live.bySerial.find(kept.objectMovie);
    if (it != live.bySerial.end()) movie = it->second;
  }
  // The movie the object belonged to is gone, so the reader gets Undefined.
  if (movie == nullptr) return {};
  return CValue::Object(*movie, kept.value.GetString());
}

int CMovie::FieldIndex(std::string_view name) const {
  const auto& fields = def_->Desc().textFields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == name) return static_cast<int>(i);
  return -1;
}

int CMovie::ButtonIndex(std::string_view name) const {
  const auto& buttons = def_->Desc().buttons;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].name == name) return static_cast<int>(i);
  return -1;
}

// Looks for a text field first, then a button, then "rect" or "image" with an index, as in
// "rect0". If a field and a button share a name, just the field changes.
bool CMovie::SetVisible(std::string_view name, bool visible) {
  if (const int f = FieldIndex(name); f >= 0) {
    fields_[f].visible = visible;
    if (fields_[f].object) fields_[f].object->SetVisible(visible);
    return true;
  }
  if (const int b = ButtonIndex(name); b >= 0) {
    buttonVisible_[b] = visible;
    return true;
  }
  auto numbered = [&](std::string_view prefix, std::vector<bool>& flags) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    size_t index = 0;
    for (char c : name.substr(prefix.size())) {
      // Stopping once index exceeds the count keeps long digit strings from overflowing. With 3
      // flags, "rect12" reaches 12 and is refused below; "rect129" stops at the 9.
      if (c < '0' || c > '9' || index > flags.size()) return false;
      index = index * 10 + static_cast<size_t>(c - '0');
    }
    if (index >= flags.size()) return false;
    flags[index] = visible;
    return true;
  };
  return numbered("rect", rectVisible_) || numbered("image", imageVisible_);
}

// "name.text" and "name.visible" reach the field or button itself when one has that name; other
// paths are plain variables. So "rect0.visible" merely stores a variable, and rectangles are shown
// or hidden through Invoke's "setVisible".
bool CMovie::SetVariable(std::string_view path, const CValue& value, ESetVarType type) {
  if (path.empty()) return false;
  if (const int f = FieldIndex(Owner(path, kTextSuffix)); f >= 0) {
    std::u16string text;
    // A value that does not convert fails here instead of falling through and creating a variable
    // that hides the mistake.
    if (!ToText(value, text)) return false;
    SetFieldText(static_cast<size_t>(f), std::move(text));
    return true;
  }
  if (const std::string_view owner = Owner(path, kVisibleSuffix); FieldIndex(owner) >= 0 || ButtonIndex(owner) >= 0) {
    bool visible = false;
    return ToBool(value, visible) && SetVisible(owner, visible);
  }
  variables_[std::string(path)].value = Keep(value);
  return true;
}

bool CMovie::GetVariable(CValue* value, std::string_view path) const {
  if (value == nullptr) return false;
  // A field's text comes back as a WideString whatever type was set: the number 5 reads back as
  // the text "5".
  if (const int f = FieldIndex(Owner(path, kTextSuffix)); f >= 0) {
    *value = CValue(std::u16string_view(fields_[f].text));
    return true;
  }
  const std::string_view owner = Owner(path, kVisibleSuffix);
  if (const int f = FieldIndex(owner); f >= 0) {
    *value = CValue(fields_[f].visible);
    return true;
  }
  if (const int b = ButtonIndex(owner); b >= 0) {
    *value = CValue(static_cast<bool>(buttonVisible_[b]));
    return true;
  }
  const auto it = variables_.find(path);
  if (it == variables_.end()) return false;
  *value = Give(it->second.value);
  return true;
}

bool CMovie::SetVariableArray(std::string_view path, uint32_t index, const CValue* values, uint32_t count,
                              ESetVarType type) {
  if (path.empty() || (values == nullptr && count > 0)) return false;
  // index is checked first so that the subtraction cannot wrap, and the sum index + count below
  // then cannot overflow.
  if (index > kMaxArraySize || count > kMaxArraySize - index) return false;
  auto& array = variables_[std::string(path)].array;
  // Writing past the end grows the array and never shrinks it. With 2 elements, writing 3 at index
  // 4 makes 7, and elements 2 and 3 stay empty.
  if (array.size() < index + count) array.resize(index + count);
  std::transform(values, values + count, array.begin() + index, [this](const CValue& v) { return Keep(v); });
  return true;
}

bool CMovie::SetVariableArraySize(std::string_view path, uint32_t count, ESetVarType type) {
  if (path.empty() || count > kMaxArraySize) return false;
  // Creates the variable if needed, even for a count of 0; a smaller count drops the tail.
  variables_[std::string(path)].array.resize(count);
  return true;
}

uint32_t CMovie::GetVariableArraySize(std::string_view path) const {
  const auto it = variables_.find(path);
  return it == variables_.end() ? 0 : static_cast<uint32_t>(it->second.array.size());
}

bool CMovie::GetVariableArray(std::string_view path, uint32_t index, CValue* values, uint32_t count) const {
  const auto it = variables_.find(path);
  if (it == variables_.end() || (values == nullptr && count > 0)) return false;
  const auto& array = it->second.array;
  // All or nothing: with 5 elements, asking for 3 from index 3 fails and writes no value. Unlike
  // SetVariableArray, reading does not grow the array.
  if (index > array.size() || count > array.size() - index) return false;
  std::transform(array.begin() + index, array.begin() + index + count, values,
                 [this](const SKeptValue& kept) { return Give(kept); });
  return true;
}

bool CMovie::IsAvailable(std::string_view path) const {
  // A bare field or button name counts as available, though GetVariable reads it just through
  // ".text" or ".visible" unless a variable has the same name.
  if (FieldIndex(path) >= 0 || ButtonIndex(path) >= 0 || variables_.contains(path)) return true;
  if (FieldIndex(Owner(path, kTextSuffix)) >= 0) return true;
  const std::string_view owner = Owner(path, kVisibleSuffix);
  return FieldIndex(owner) >= 0 || ButtonIndex(owner) >= 0;
}

// On failure result is left untouched. "getFrame" writes the frame number; the other functions set
// result to Undefined on success.
bool CMovie::Invoke(std::string_view method, CValue* result, const CValue* args, uint32_t count) {
  if (args == nullptr && count > 0) return false;
  std::string name;
  if (method == "gotoFrame") {
    if (count != 1 || args[0].Type() != EValueType::Number || !std::isfinite(args[0].GetNumber())) return false;
    // Clamped as a double because converting a negative or too large one to uint32_t is undefined.
    // Fractions are cut off, so 2.9 goes to frame 2, and GotoFrame then limits it to the movie's
    // last frame.
    const double frame = std::clamp(args[0].GetNumber(), 0.0, static_cast<double>(kMaxFrames));
    GotoFrame(static_cast<uint32_t>(frame));
  } else if (method == "setVisible") {
    bool visible = false;
    if (count != 2 || !ToName(args[0], name) || !ToBool(args[1], visible) || !SetVisible(name, visible)) return false;
  } else if (method == "setText") {
    std::u16string text;
    if (count != 2 || !ToName(args[0], name) || !ToText(args[1], text)) return false;
    const int f = FieldIndex(name);
    if (f < 0) return false;
    SetFieldText(static_cast<size_t>(f), std::move(text));
  } else if (method == "click") {
    if (count != 1 || !ToName(args[0], name)) return false;
    const int b = ButtonIndex(name);
    // A hidden button cannot be clicked by name either, matching the mouse.
    if (b < 0 || !buttonVisible_[b]) return false;
    Click(b);
  } else if (method == "getFrame") {
    if (count != 0) return false;
    if (result != nullptr) *result = CValue(static_cast<double>(frame_));
    return true;
  } else {
    return false;
  }
  if (result != nullptr) *result = CValue();
  return true;
}

// "%s,%d" with "title" and 3 makes the arguments "title" and 3. The letter must follow the percent
// sign directly, as flags and widths are not understood. A null format calls the method with no
// arguments.
bool CMovie::InvokeFormat(std::string_view method, CValue* result, const char* format, va_list args) {
  std::vector<CValue> values;
  va_list list;
  // Reading from a copy leaves the caller's list where it was; the caller still has to end its
  // own.
  va_copy(list, args);
  for (const char* p = format; p != nullptr && *p != '\0'; ++p) {
    if (*p != '%' || p[1] == '\0') continue;
    ++p;
    switch (*p) {
      case 'd': values.emplace_back(va_arg(list, int)); break;
      case 'f': values.emplace_back(va_arg(list, double)); break;
      // A bool passed through "..." arrives as an int, so it is read as one; the comparison turns
      // it into a Bool value instead of a Number.
      case 'b': values.emplace_back(va_arg(list, int) != 0); break;
      case 's': values.emplace_back(va_arg(list, const char*)); break;
      case 'l':
        // "%l" without the "s" takes no argument.
        if (p[1] == 's') {
          ++p;
          const char16_t* text = va_arg(list, const char16_t*);
          values.emplace_back(std::u16string_view(text != nullptr ? text : u""));
        }
        break;
      default: break;
    }
  }
  va_end(list);
  return Invoke(method, result, values.data(), static_cast<uint32_t>(values.size()));
}

}  // namespace uikit::movie
