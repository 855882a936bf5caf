#pragma once
// The UI kit: our own player of user-interface movies, and everything the engine's user-interface
// manager and movies call (engine/ui). This header is the whole interface; the engine reaches the
// kit only through it, so tests can put a recording fake kit in its place.
//
// - Movies are files in our own movie format (kits/ui/movie/MovieFormat.h): a header with the stage
//   size, frame rate and frame count; a scene of rectangles, images and text fields; named
//   variables; named buttons whose clicks call out by name (IExternalInterface). The loader reads
//   every file through the engine's IFileOpener, asks the IPathBuilder for the path of every file
//   a movie refers to, the IImageCreator for every image, and the ITranslator for every text.
// - Text goes through FreeType (UIFont.h): faces found through the font map, the font library
//   and the font provider, in that order. Text managers lay out and draw text objects over a
//   movie; their extent query gives the size a text takes.
// - Drawing: Capture snapshots what a movie or text manager shows into a CDrawFrame (UIDraw.h), on
//   the main thread; a renderer takes the last snapshot on its own thread.
//
// Threads: the main thread, except where a comment says otherwise (reference counts, IFont's
// metrics, taking a captured frame).
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kits/ui/UIDraw.h"
#include "kits/ui/UIFont.h"
#include "kits/ui/UIRef.h"
#include "kits/ui/UIValue.h"

namespace uikit {

class IMovie;

// ---- Files and the loader's hooks ----

// A file the kit reads: bytes that stay valid while the file object lives, and a tag (the four
// bytes of a texture file, "TEXR", read as a little-endian u32; 0 for plain files).
class IFile {
 public:
  virtual ~IFile() = default;
  virtual std::span<const uint8_t> Bytes() const = 0;
  virtual uint32_t Tag() const { return 0; }
  // What a tagged file stands for (for "TEXR", the engine's texture resource).
  virtual void* Object() const { return nullptr; }
  virtual int64_t ModificationTime() const { return 0; }
};

inline constexpr uint32_t kTextureFileTag = 0x52584554u;  // "TEXR"

class IFileOpener {
 public:
  virtual ~IFileOpener() = default;
  // Null when the file cannot be opened.
  virtual std::unique_ptr<IFile> Open(std::string_view url) = 0;
};

class IPathBuilder {
 public:
  virtual ~IPathBuilder() = default;
  // The path of a file a movie refers to; false: the kit's own rule (the name as written).
  virtual bool BuildPath(std::string_view requested, std::string& path) = 0;
};

class ITranslator {
 public:
  virtual ~ITranslator() = default;
  // The text a movie's text field shows in place of `text`; false leaves it as it is.
  virtual bool Translate(std::u16string_view text, std::u16string& translated) = 0;
};

class IExternalInterface {
 public:
  virtual ~IExternalInterface() = default;
  // A movie calls out by name (a button's click, or the movie's own call).
  virtual void Callback(IMovie& movie, std::string_view name, const CValue* args, uint32_t count) = 0;
};

class ILog {
 public:
  virtual ~ILog() = default;
  virtual void Message(std::string_view text) = 0;
};

// ---- Images and textures ----

// A texture of the renderer's user-interface texture manager, kept by the image it was made for.
class ITexture : public CRefCounted {
 public:
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
};

class IImage;

// Told of an image's notifications (its texture lost, restored, ...: the codes are the texture
// manager's).
class IImageObserver {
 public:
  virtual ~IImageObserver() = default;
  virtual void OnImageNotify(IImage& image, uint32_t code) = 0;
};

class IImage : public CRefCounted {
 public:
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  virtual void SetTexture(TRef<ITexture> texture) = 0;
  virtual ITexture* GetTexture() const = 0;
  // Null removes the observer.
  virtual void SetObserver(IImageObserver* observer) = 0;
  // The texture manager's notification; passed to the observer.
  virtual void Notify(uint32_t code) = 0;
};

// The renderer's user-interface texture manager: makes a kit texture from an engine texture.
class ITextureManager {
 public:
  virtual ~ITextureManager() = default;
  virtual TRef<ITexture> CreateTexture(void* engineTexture, const void* data, uint32_t width, uint32_t height,
                                       IImage& image) = 0;
};

class IImageCreator {
 public:
  virtual ~IImageCreator() = default;
  // The image a movie refers to by `url`; null when there is none.
  virtual TRef<IImage> CreateImage(std::string_view url) = 0;
};

// ---- Movies ----

struct SMovieInfo {
  uint32_t stageWidth = 0;
  uint32_t stageHeight = 0;
  float frameRate = 0.0f;
  uint32_t frameCount = 0;
};

// The memory an instance may use (kept for the kit's budget; our kit only records it).
struct SHeapDesc {
  uint32_t flags = 0;
  uint32_t minAlignment = 16;
  uint32_t granularity = 8192;
  uint32_t reserve = 8192;
  uint32_t threshold = ~0u;
  uint32_t limit = 0;
  uint32_t heapId = 0;
  uint32_t arena = 0;
  float limitMultiplier = 0.25f;
  uint32_t maxCollectionRoots = ~0u;
  uint32_t framesBetweenCollections = ~0u;
};

enum class EEventType : uint8_t {
  None = 0,
  MouseMove = 1,
  MouseDown = 2,
  MouseUp = 3,
  MouseWheel = 4,
  KeyDown = 5,
  KeyUp = 6,
  Resize = 7,
  SetFocus = 8,
  KillFocus = 9,
};

struct SEvent {
  EEventType type = EEventType::None;
  float x = 0.0f;  // mouse events: position in the viewport
  float y = 0.0f;
  uint32_t button = 0;        // 0 left, 1 right, 2 middle, 3 and 4 the extra buttons
  float wheelDelta = 0.0f;
  uint32_t keyCode = 0;       // key events
  uint8_t asciiCode = 0;
  char16_t wideCode = 0;
  uint8_t modifiers = 0;
  uint8_t keyboardIndex = 0;
};

inline constexpr uint32_t kViewportScissor = 0x1;

struct SViewport {
  int bufferWidth = 0;
  int bufferHeight = 0;
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  int scissorLeft = 0;
  int scissorTop = 0;
  int scissorWidth = 0;
  int scissorHeight = 0;
  uint32_t flags = 0;
  float scale = 1.0f;
  float aspectRatio = 1.0f;
};

// What Capture snapshots: immutable once made, shared with the renderer.
class CDrawFrame : public CRefCounted {
 public:
  explicit CDrawFrame(CDrawList list) : list_(std::move(list)) {}
  const CDrawList& List() const { return list_; }

 private:
  CDrawList list_;
};

enum class ESetVarType : uint8_t { Normal, Sticky, Permanent };

class IMovie : public CRefCounted {
 public:
  virtual SMovieInfo Info() const = 0;
  virtual void SetUserData(void* userData) = 0;
  virtual void* GetUserData() const = 0;

  // Plays `seconds` on (at most frameCatchUp + 1 frames); with capture, snapshots the result.
  // The time until the next frame is due.
  virtual float Advance(float seconds, uint32_t frameCatchUp, bool capture) = 0;
  virtual void Capture() = 0;
  // The last snapshot (null before the first). Any thread.
  virtual TRef<CDrawFrame> CapturedFrame() const = 0;

  // True when the movie used the event (a button took the click, say).
  virtual bool HandleEvent(const SEvent& event) = 0;
  virtual void SetViewport(const SViewport& viewport) = 0;
  virtual SViewport GetViewport() const = 0;

  // Variables by path ("score", "menu.title.text"); arrays are variables holding values by index.
  virtual bool SetVariable(std::string_view path, const CValue& value, ESetVarType type) = 0;
  virtual bool GetVariable(CValue* value, std::string_view path) const = 0;
  virtual bool SetVariableArray(std::string_view path, uint32_t index, const CValue* values, uint32_t count,
                                ESetVarType type) = 0;
  virtual bool SetVariableArraySize(std::string_view path, uint32_t count, ESetVarType type) = 0;
  virtual uint32_t GetVariableArraySize(std::string_view path) const = 0;
  virtual bool GetVariableArray(std::string_view path, uint32_t index, CValue* values, uint32_t count) const = 0;
  virtual bool IsAvailable(std::string_view path) const = 0;

  // Calls the movie's function `method` (our movies' functions: "gotoFrame", "setVisible",
  // "setText", "click", MovieFormat.h). False when the movie has no such function or the
  // arguments do not fit it.
  virtual bool Invoke(std::string_view method, CValue* result, const CValue* args, uint32_t count) = 0;
  // Arguments from a format: each "%d" (int), "%f" (double), "%s" (const char*), "%ls"
  // (const char16_t*) or "%b" (int, as a bool) takes one argument; other characters are ignored.
  virtual bool InvokeFormat(std::string_view method, CValue* result, const char* format, va_list args) = 0;

  virtual void SetBackgroundColor(uint32_t color) = 0;
  virtual void SetBackgroundAlpha(float alpha) = 0;
  virtual uint32_t GetCurrentFrame() const = 0;
  virtual void GotoFrame(uint32_t frame) = 0;
  virtual void SetPaused(bool paused) = 0;
};

inline CValue CValue::Object(IMovie& movie, std::string_view path) {
  CValue value;
  value.type_ = EValueType::Object;
  value.text_ = std::string(path);
  value.movie_ = &movie;
  value.movieRef_ = TRef<CRefCounted>(&movie);
  return value;
}

// ---- Text ----

struct STextFormat {
  std::string fontName;
  uint32_t color = 0xFF000000u;  // 0xAARRGGBB
  float fontSize = 12.0f;        // pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// Horizontal alignment 0 left, 1 right, 2 centre, 3 justify; vertical 0 top, 1 bottom, 2 centre.
struct SParagraphFormat {
  uint8_t alignment = 0;
  uint8_t verticalAlignment = 0;
};

// A filter drawn under the text: kind 1 glow (value = blur radius in pixels), colour 0xAARRGGBB.
struct STextFilter {
  uint8_t kind = 0;
  float value = 0.0f;
  uint32_t color = 0xFF000000u;
};

class IText : public CRefCounted {
 public:
  // Plain text, or markup (MovieFormat.h: the markup our text understands).
  virtual void SetText(std::u16string_view text) = 0;
  virtual void SetMarkup(std::u16string_view markup) = 0;
  virtual const std::u16string& GetText() const = 0;
  virtual void SetTextFormat(const STextFormat& format) = 0;
  virtual STextFormat GetTextFormat() const = 0;
  virtual void SetParagraphFormat(const SParagraphFormat& format) = 0;
  virtual void SetMultiline(bool multiline) = 0;
  virtual void SetWordWrap(bool wordWrap) = 0;
  virtual void SetRect(const SRectF& rect) = 0;
  virtual SRectF GetRect() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  // At most a few filters; an empty span removes them.
  virtual void SetFilters(std::span<const STextFilter> filters) = 0;
  virtual std::span<const STextFilter> GetFilters() const = 0;
};

// Text objects laid over a movie. Rectangles are in viewport pixels.
class ITextManager : public CRefCounted {
 public:
  virtual TRef<IText> CreateText() = 0;
  virtual void SetViewport(const SViewport& viewport) = 0;
  // A new frame: what the text objects show is laid out again where it changed.
  virtual void BeginFrame() = 0;
  // The width and height `text` takes in `format` (markup or plain), wrapped at wrapWidth
  // (0: no wrapping): the font's advances and kerning, lines of ascent + descent + gap.
  virtual bool GetTextExtent(std::u16string_view text, const STextFormat& format, float wrapWidth, bool markup,
                             float& width, float& height) = 0;
  virtual void Capture() = 0;
  // Any thread.
  virtual TRef<CDrawFrame> CapturedFrame() const = 0;
};

// ---- Movie definitions and the loader ----

class IMovieDef : public CRefCounted {
 public:
  virtual SMovieInfo Info() const = 0;
  virtual const std::string& Url() const = 0;
  virtual TRef<IMovie> CreateInstance(const SHeapDesc& heap) = 0;
  // A text manager that finds fonts as this movie's loader does.
  virtual TRef<ITextManager> CreateTextManager() = 0;
};

class ILoader {
 public:
  virtual ~ILoader() = default;
  // Each hook must outlive its use by the loader and by the movies it loads; null clears it.
  virtual void SetPathBuilder(IPathBuilder* paths) = 0;
  virtual void SetTranslator(ITranslator* translator) = 0;
  virtual void SetExternalInterface(IExternalInterface* external) = 0;
  virtual void SetLog(ILog* log) = 0;
  virtual void SetImageCreator(IImageCreator* images) = 0;
  virtual void SetFontProvider(TRef<IFontProvider> provider) = 0;
  virtual void SetFontLibrary(TRef<IFontLibrary> library) = 0;
  virtual void SetFontMap(TRef<IFontMap> map) = 0;
  // Loads and checks a movie (synchronously); null, with a line to the log, when it cannot.
  virtual TRef<IMovieDef> CreateMovie(std::string_view url) = 0;
};

// The kit's factory: the engine makes everything else through the loader and the objects it
// hands out.
class IKit {
 public:
  virtual ~IKit() = default;
  virtual std::unique_ptr<ILoader> CreateLoader(IFileOpener& files) = 0;
  // Faces from the system's font files (Debian's font packages).
  virtual TRef<IFontProvider> CreateSystemFontProvider() = 0;
  // A library filled from font movies: each font a movie carries becomes available.
  virtual TRef<IFontLibrary> CreateFontLibrary() = 0;
  virtual bool AddFontsFrom(IFontLibrary& library, IMovieDef& fontMovie) = 0;
  virtual TRef<IFontMap> CreateFontMap() = 0;
  virtual TRef<IImage> CreateImage(uint32_t width, uint32_t height) = 0;
};

// The real kit (one per process).
IKit& GetKit();

}  // namespace uikit
