#pragma once
// The kit's movie player: the movie file format, the description a file reads into, and what a
// movie instance understands. The loader (Loader.h) reads files through the engine's file opener
// on the main thread; readers and descriptions are plain data, usable from any thread.
//
// File layout, little-endian throughout:
//
//   header (28 bytes)
//     u8[4] magic "QVMV"
//     u16   version (kMovieVersion)
//     u16   flags (0; other values are refused)
//     u32   stage width, u32 stage height   pixels, 1..kMaxStageSize
//     f32   frame rate                      frames a second, finite, (0, kMaxFrameRate], and
//                                           its frame time (1 / rate) finite too
//     u32   frame count                     1..kMaxFrames
//     u32   scene size                      bytes after the header; must be all that follows
//   scene: six sections in this order, each a u16 count then its entries
//     rectangles  u32 colour (0xAARRGGBB), rect, u32 first frame, u32 last frame
//                 (first <= last < frame count; shown on frames first..last)
//     images      str url, rect                  (the image is drawn stretched over the rect)
//     text fields str name, rect, str text, str font name, f32 size (pixels, (0, kMaxFontSize]),
//                 u32 colour, u8 alignment (0 left, 1 right, 2 centre, 3 justify),
//                 u8 flags (kTextMultiline | kTextWordWrap | kTextMarkup | kTextHidden)
//     variables   str name, value
//     buttons     str name, rect, str label (the name of the text field that shows the button's
//                 label, or empty), str call (the external call a click makes),
//                 u8 argument count (<= kMaxButtonArgs), values
//     fonts       str family, u8 style (bit 0 bold, bit 1 italic), u32 size, size bytes of a
//                 TrueType/OpenType file. A movie with fonts is a font movie: IKit::AddFontsFrom
//                 puts them into a font library.
//   str:   u16 byte length, UTF-8 bytes (no terminator)
//   rect:  f32 left, top, right, bottom in stage pixels; finite, |v| <= kMaxCoordinate,
//          left <= right, top <= bottom
//   value: u8 kind (0 number: f64, finite; 1 string: str; 2 bool: u8 0 or 1)
//
// Names (text fields, variables, buttons) are 1..kMaxNameLength bytes of letters, digits and "_",
// unique within the movie across all three kinds. Anything else (a count or length past its cap,
// a value out of range, bytes left over or missing) refuses the whole file with a reason.
//
// Drawing order: rectangles, images, then text fields, each in file order. Buttons draw nothing
// of their own: their label is a text field.
//
// Text: a text field's text is translated once when an instance is made (ITranslator: a text
// starting "#KEY" names a translation). The text is then the variable "<name>.text"; the field's
// visibility is "<name>.visible" (bool).
//
// Functions a movie instance answers through IMovie::Invoke:
//   "gotoFrame" (number frame)        jumps to a frame (clamped to the last)
//   "setVisible" (string name, bool)   shows or hides a text field, button or the rectangle or
//                                      image numbered "rect<i>" / "image<i>" (file order from 0)
//   "setText" (string name, string)    sets a text field's text
//   "click" (string name)              clicks a button as the mouse would
//   "getFrame" ()                      the current frame as a number
// A button's click calls IExternalInterface::Callback with its call name and arguments.
#include <cstdint>
#include <string>
#include <vector>

namespace uikit::movie {

inline constexpr char kMovieMagic[4] = {'Q', 'V', 'M', 'V'};
inline constexpr uint16_t kMovieVersion = 1;
inline constexpr uint32_t kHeaderSize = 28;

inline constexpr uint32_t kMaxStageSize = 16384;
inline constexpr float kMaxFrameRate = 1000.0f;
inline constexpr uint32_t kMaxFrames = 1u << 20;
inline constexpr uint32_t kMaxSceneSize = 64u << 20;
inline constexpr float kMaxCoordinate = 65536.0f;
inline constexpr float kMaxFontSize = 512.0f;

inline constexpr uint32_t kMaxRectangles = 1024;
inline constexpr uint32_t kMaxImages = 256;
inline constexpr uint32_t kMaxTextFields = 256;
inline constexpr uint32_t kMaxVariables = 256;
inline constexpr uint32_t kMaxButtons = 64;
inline constexpr uint32_t kMaxFonts = 16;
inline constexpr uint32_t kMaxButtonArgs = 4;

inline constexpr uint32_t kMaxNameLength = 64;
inline constexpr uint32_t kMaxUrlLength = 260;
inline constexpr uint32_t kMaxTextLength = 4096;
inline constexpr uint32_t kMaxFontBytes = 16u << 20;

inline constexpr uint8_t kTextMultiline = 0x1;
inline constexpr uint8_t kTextWordWrap = 0x2;
inline constexpr uint8_t kTextMarkup = 0x4;
inline constexpr uint8_t kTextHidden = 0x8;
inline constexpr uint8_t kTextFlagsMask = 0xF;

struct SRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  bool operator==(const SRect&) const = default;
};

enum class EMovieValueKind : uint8_t { Number = 0, String = 1, Bool = 2 };

struct SMovieValue {
  EMovieValueKind kind = EMovieValueKind::Number;
  double number = 0.0;
  std::string text;
  bool flag = false;
  bool operator==(const SMovieValue&) const = default;
};

struct SRectangleDesc {
  uint32_t color = 0xFFFFFFFFu;
  SRect rect;
  uint32_t firstFrame = 0;
  uint32_t lastFrame = 0;
  bool operator==(const SRectangleDesc&) const = default;
};

struct SImageDesc {
  std::string url;
  SRect rect;
  bool operator==(const SImageDesc&) const = default;
};

struct STextFieldDesc {
  std::string name;
  SRect rect;
  std::string text;  // UTF-8
  std::string fontName;
  float fontSize = 12.0f;
  uint32_t color = 0xFF000000u;
  uint8_t alignment = 0;
  uint8_t flags = 0;
  bool operator==(const STextFieldDesc&) const = default;
};

struct SVariableDesc {
  std::string name;
  SMovieValue value;
  bool operator==(const SVariableDesc&) const = default;
};

struct SButtonDesc {
  std::string name;
  SRect rect;
  std::string label;  // a text field's name, or empty
  std::string call;
  std::vector<SMovieValue> args;
  bool operator==(const SButtonDesc&) const = default;
};

struct SFontDesc {
  std::string family;
  uint8_t style = 0;  // kFontBold | kFontItalic
  std::vector<uint8_t> bytes;
  bool operator==(const SFontDesc&) const = default;
};

struct SMovieHeader {
  uint32_t stageWidth = 0;
  uint32_t stageHeight = 0;
  float frameRate = 0.0f;
  uint32_t frameCount = 0;
  bool operator==(const SMovieHeader&) const = default;
};

struct SMovieDesc {
  SMovieHeader header;
  std::vector<SRectangleDesc> rectangles;
  std::vector<SImageDesc> images;
  std::vector<STextFieldDesc> textFields;
  std::vector<SVariableDesc> variables;
  std::vector<SButtonDesc> buttons;
  std::vector<SFontDesc> fonts;
  bool operator==(const SMovieDesc&) const = default;
};

}  // namespace uikit::movie
